// Loading a recording on a thread of its own.
#include "source/replay_load.hpp"

#include "source/agents_name.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

namespace vw {

ReplayLoad::ReplayLoad(std::unique_ptr<RecordingBytes> bytes, std::filesystem::path path,
                       std::function<bool()> stop_requested)
    : bytes_(std::move(bytes)),
      path_(std::move(path)),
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
        result_ = LoadedRecording::load(std::move(bytes_), path_, stop, &scanned_);
    }
    finished_.store(true, std::memory_order_release);
}

Progress ReplayLoad::progress() const {
    // The scan counts whole lines; a file that grew since it was opened may count more.
    const std::uint64_t size = size_.load(std::memory_order_relaxed);
    return Progress{std::min(scanned_.load(std::memory_order_relaxed), size), size};
}

Result<LoadedRecording>* ReplayLoad::result() {
    return finished_.load(std::memory_order_acquire) ? &*result_ : nullptr;
}

const Result<LoadedRecording>* ReplayLoad::result() const {
    return finished_.load(std::memory_order_acquire) ? &*result_ : nullptr;
}

}  // namespace vw
