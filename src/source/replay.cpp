// A replay: the loaded recording handed out as its clock passes the events' times.
#include "source/replay.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace vw {

Replay::Replay() : recycling_(std::make_shared<Recycling>()) {}

Replay::Replay(LoadedRecording recording, double speed) : Replay() {
    clock_.set_speed(speed);
    adopt(std::move(recording));
}

Replay::Replay(std::unique_ptr<ReplayLoad> load, double speed) : Replay() {
    clock_.set_speed(speed);
    load_ = std::move(load);
}

Replay::Replay(Replay&&) noexcept = default;

Replay& Replay::operator=(Replay&& other) noexcept {
    if (this == &other) return *this;
    // The decoding thread reads the recording: it stops before the recording goes.
    prefetch_ = ReplayPrefetch();
    load_.reset();
    recycling_ = std::move(other.recycling_);
    recording_ = std::move(other.recording_);
    prefetch_ = std::move(other.prefetch_);
    clock_ = other.clock_;
    load_ = std::move(other.load_);
    total_ = other.total_;
    remaining_ = other.remaining_;
    next_ = other.next_;
    failure_ = std::move(other.failure_);
    return *this;
}

Replay::~Replay() = default;

void Replay::adopt(LoadedRecording recording) {
    recording_ = std::move(recording);
    if (recording_.has_lines()) prefetch_ = ReplayPrefetch(recording_.bytes(), recording_.lines(), recycling_);
    total_ = remaining_ = recording_.size();
    next_ = 0;
    if (total_ > 0) clock_.rest_at(recording_.t_at(0));
}

bool Replay::take_loaded() {
    if (!load_) return true;
    Result<LoadedRecording>* done = load_->result();
    if (done == nullptr || !*done) return false;
    adopt(std::move(**done));
    // The load, its thread finished, is done with.
    load_.reset();
    return true;
}

const Error* Replay::load_error() const {
    const Result<LoadedRecording>* done = load_ ? load_->result() : nullptr;
    return done != nullptr && !*done ? &done->error() : nullptr;
}

std::optional<Progress> Replay::load_progress() const {
    if (!load_) return std::nullopt;
    return load_->progress();
}

void Replay::stop_loading() {
    if (load_) load_->stop();
}

std::shared_ptr<Recycling> Replay::recycling_of_last_poll() const {
    return prefetch_.last_taken_ahead() ? recycling_ : nullptr;
}

void Replay::hand_out(std::size_t count, std::vector<Event>& out) {
    if (recording_.has_lines()) {
        if (Status taken = prefetch_.take(count, out); !taken) {
            failure_ = taken.error().wrap("can't read " + recording_.shown());
        }
    } else {
        recording_.move_events(next_, count, out);
    }
    next_ += count;
    remaining_ -= count;
    // A recording that can no longer be read as it was scanned plays nothing more.
    if (failure_) remaining_ = 0;
    if (remaining_ == 0) {
        // A finished replay keeps only its counts and clock.
        prefetch_ = ReplayPrefetch();
        recording_.release();
    }
}

std::vector<Event> Replay::poll(Clock::time_point now, std::size_t max_events) {
    std::vector<Event> out;
    if (load_ && !take_loaded()) return out;
    if (remaining_ == 0) return out;

    const double clock = clock_.advance(recording_.t_at(next_), now);

    // The events due: `<=` is false for a NaN time, so such an event, and everything after it,
    // stays.
    const std::size_t limit = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, max_events));
    std::size_t due = 0;
    if (clock == std::numeric_limits<double>::infinity() && !std::isnan(recording_.t_at(next_)) &&
        !std::isnan(recording_.t_at(next_ + limit - 1))) {
        // In the total order negative NaNs come first and positive ones last: when the first and
        // the last are numbers, all between them are.
        due = limit;
    } else {
        while (due < limit && recording_.t_at(next_ + due) <= clock) ++due;
    }
    if (due == 0) return out;
    const double last_t = recording_.t_at(next_ + due - 1);
    hand_out(due, out);
    if (!clock_.fixed_at() && (remaining_ == 0 || clock_.all_at_once())) clock_.rest_at(last_t);
    return out;
}

Result<Replay> load_replay(const std::filesystem::path& path, double speed,
                           const std::function<bool()>& stop_requested) {
    Result<std::unique_ptr<RecordingBytes>> bytes = open_recording(path);
    if (!bytes) return bytes.error();
    Result<LoadedRecording> loaded = LoadedRecording::load(std::move(*bytes), path, stop_requested);
    if (!loaded) return loaded.error();
    return Replay(std::move(*loaded), speed);
}

Result<Replay> start_replay_load(const std::filesystem::path& path, double speed) {
    Result<std::unique_ptr<RecordingBytes>> bytes = open_recording(path);
    if (!bytes) return bytes.error();
    return Replay(std::make_unique<ReplayLoad>(std::move(*bytes), path), speed);
}

}  // namespace vw
