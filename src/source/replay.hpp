// Plays a recording back: the events of an events file or of one session record, handed out in
// time order as a replay clock, running at a chosen speed from the first poll, passes their times.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source/line_window.hpp"
#include "source/recording_bytes.hpp"
#include "source/recording_scan.hpp"
#include "state/event.hpp"
#include "state/event_decoder.hpp"
#include "state/skipped_lines.hpp"
#include "state/watch_state.hpp"
#include "sys/error.hpp"

namespace vw {

class ReplayLoad;  // source/replay_load.hpp

class Replay {
public:
    using Clock = std::chrono::steady_clock;

    // The front event's time and the monotonic instant of the first poll.
    struct Anchor {
        double t = 0;
        Clock::time_point instant;
    };

    std::uint64_t remaining = 0;   // events not yet handed out
    std::uint64_t total = 0;       // events loaded
    double speed = 1;              // event seconds per wall second; 0 or less plays all at once
    double clock = 0;              // event seconds: the replay's current time
    std::optional<Anchor> anchor;  // set at the first poll
    std::optional<double> until;   // a fixed clock (the screen dump's --at)
    SkippedLines skipped;          // lines of an events file that were not events
    // Set while the recording is read on a thread of its own (start_replay_load): until the poll
    // that takes the loaded replay over, the fields above are those of an empty replay.
    std::unique_ptr<ReplayLoad> load;

    Replay();
    Replay(Replay&&) noexcept;
    Replay& operator=(Replay&&) noexcept;
    ~Replay();

private:
    bool from_lines_ = false;  // events-file events (`lines_`) rather than decoded ones
    // The events file while `lines_` is used: each line is read again and decoded when it is
    // handed out, as a million events as decoded records would take several times the file's size.
    std::unique_ptr<RecordingBytes> bytes_;
    std::vector<RecordingLine> lines_;    // events-file events in play order
    std::vector<Event> events_;           // session-record events in play order (decoded once: the
                                          // decoder's state runs from line to line)
    std::size_t next_ = 0;                // index of the front event in whichever list is used
    EventDecoder decoder_;                // reused from line to line
    std::unique_ptr<LineWindow> window_;  // reads the lines decoded here
    // Decodes the events-file lines ahead, in play order, on a thread of its own, so that
    // decoding and applying share two cores; started by the first hand-out of a long recording.
    struct Prefetch;
    std::unique_ptr<Prefetch> prefetch_;
    // Appends the events of the lines [next_, next_ + count), decoded here or taken from the prefetch.
    void hand_out_lines(std::size_t count, std::vector<Event>& out);

    double t_at(std::size_t index) const;
    // Appends the events [next_, next_ + count) to `out` and moves the front past them.
    void hand_out(std::size_t count, std::vector<Event>& out);
    // Ends the play: the recording could not be read back as it was scanned.
    void fail(const Error& cause);
    std::string shown_;             // the recording's path, for the error
    std::optional<Error> failure_;  // "can't read {path}" with the cause, once it could not

    friend Result<Replay> load_replay(std::unique_ptr<RecordingBytes> bytes, const std::filesystem::path& path,
                                      double speed, const std::function<bool()>& stop_requested,
                                      std::atomic<std::uint64_t>* scanned);
    friend std::vector<Event> replay_poll(Replay& replay, Replay::Clock::time_point now, std::size_t max_events);
    friend void give_back_events(Replay& replay, std::vector<Event>& events);
    friend void give_back_calls(Replay& replay, std::vector<CallRecord>&& calls);
    friend const Error* replay_play_error(const Replay& replay);
};

// Scans the whole file for its event lines or, when no line is an event line, reads it as a
// session record. Errors: "can't read {path}" (cause: the system's error, or invalid UTF-8) and
// "{path} has no vorda events or session records". A named pipe is read to its end; while it
// waits for a writer or for data it asks `stop_requested` every 100 ms whether to give up.
Result<Replay> load_replay(const std::filesystem::path& path, double speed,
                           const std::function<bool()>& stop_requested = {});

// The opening step of load_replay, with its errors ("can't read {path}", the system's error). A
// named pipe is opened without waiting: the rest of the load reads it.
Result<std::unique_ptr<RecordingBytes>> open_recording(const std::filesystem::path& path);

// The rest of load_replay, over the opened `bytes` (a named pipe read first); `scanned`, when
// given, counts the bytes scanned so far.
Result<Replay> load_replay(std::unique_ptr<RecordingBytes> bytes, const std::filesystem::path& path, double speed,
                           const std::function<bool()>& stop_requested = {},
                           std::atomic<std::uint64_t>* scanned = nullptr);

// The events whose time has come on the replay clock at monotonic instant `now`, in order (none
// while the recording is still being loaded: the first poll after the load anchors the clock). With
// `max_events`, at most that many: the rest of those due stay at the front for the next poll (a
// caller that plays a long recording at once can take it in slices instead of all in memory).
std::vector<Event> replay_poll(Replay& replay, Replay::Clock::time_point now,
                               std::size_t max_events = static_cast<std::size_t>(-1));

// Takes back the vector of events of a poll once they have been applied (moved from or not), so
// that the thread that decoded them frees their texts and decodes into the vector again: freeing
// on the other thread cost both threads time. It may leave `events` as it is.
void give_back_events(Replay& replay, std::vector<Event>& events);

// Takes the contents of calls compacted away, to be freed by the thread that decoded their texts.
void give_back_calls(Replay& replay, std::vector<CallRecord>&& calls);

// The error that ended the play early: the recording changed after it was scanned ("can't read
// {path}", cause RecordingBytes::changed_error), or could not be read again. Null otherwise; the
// replay then has nothing left to play.
const Error* replay_play_error(const Replay& replay);

// The replay's speed as played: a speed that is not a finite number plays everything at once,
// as 0 does (the clock formula would otherwise never pass any event).
bool plays_all_at_once(double speed);

}  // namespace vw
