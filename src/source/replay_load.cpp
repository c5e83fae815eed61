// Loading a recording on a thread of its own.
#include "source/replay_load.hpp"

#include "source/agents_name.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

namespace vw {

ReplayLoad::ReplayLoad(std::unique_ptr<RecordingBytes> bytes, std::filesystem::path path, double speed,
                       std::function<bool()> stop_requested)
    : bytes_(std::move(bytes)),
      path_(std::move(path)),
      speed_(speed),
      stop_requested_(std::move(stop_requested)),
      size_(bytes_->size_hint()) {
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        run();  // no thread to be had: loaded here
    }
}

ReplayLoad::~ReplayLoad() {
    stop();
    if (thread_.joinable()) thread_.join();
}

void ReplayLoad::run() {
    const std::function<bool()> stop = [this] {
        return stop_.load(std::memory_order_relaxed) || (stop_requested_ && stop_requested_());
    };
    // A named pipe is read here, while the display already runs: its length is known after.
    if (Status piped = bytes_->read_pipe(stop); !piped) {
        result_ = Error("can't read " + path_text(path_), piped.error().message);
    } else {
        size_.store(bytes_->size_hint(), std::memory_order_relaxed);
        result_ = load_replay(std::move(bytes_), path_, speed_, stop, &scanned_);
    }
    finished_.store(true, std::memory_order_release);
}

Progress ReplayLoad::progress() const {
    // The scan counts whole lines; a file that grew since it was opened may count more.
    const std::uint64_t size = size_.load(std::memory_order_relaxed);
    return Progress{std::min(scanned_.load(std::memory_order_relaxed), size), size};
}

Result<Replay>* ReplayLoad::result() { return finished_.load(std::memory_order_acquire) ? &*result_ : nullptr; }

const Result<Replay>* ReplayLoad::result() const {
    return finished_.load(std::memory_order_acquire) ? &*result_ : nullptr;
}

Result<Replay> start_replay_load(const std::filesystem::path& path, double speed) {
    Result<std::unique_ptr<RecordingBytes>> bytes = open_recording(path);
    if (!bytes) return bytes.error();
    Replay replay;
    replay.speed = speed;
    replay.load = std::make_unique<ReplayLoad>(std::move(*bytes), path, speed);
    return replay;
}

bool take_loaded(Replay& replay) {
    if (!replay.load) return true;
    Result<Replay>* done = replay.load->result();
    if (done == nullptr || !*done) return false;
    Replay loaded = std::move(**done);
    // The load, its thread finished, goes with the empty replay's fields.
    replay = std::move(loaded);
    return true;
}

const Error* replay_load_error(const Replay& replay) {
    const Result<Replay>* done = replay.load ? replay.load->result() : nullptr;
    return done != nullptr && !*done ? &done->error() : nullptr;
}

std::optional<Progress> replay_load_progress(const Replay& replay) {
    if (!replay.load) return std::nullopt;
    return replay.load->progress();
}

}  // namespace vw
