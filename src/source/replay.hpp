// Plays a recording back: the events of an events file or of one session record, handed out in
// time order as the replay clock, running at a chosen speed from the first poll, passes their
// times. Composed of the loaded recording, the decoding of its lines ahead and the clock; the
// dashboard's recording is loaded on a thread of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "source/batch_queue.hpp"
#include "source/file_follower.hpp"
#include "source/loaded_recording.hpp"
#include "source/recycling.hpp"
#include "source/replay_clock.hpp"
#include "source/replay_load.hpp"
#include "source/replay_prefetch.hpp"
#include "state/event.hpp"
#include "state/skipped_lines.hpp"
#include "sys/error.hpp"

namespace vw {

class Replay {
public:
    using Clock = ReplayClock::Clock;

    // Nothing to play.
    Replay();
    // Plays `recording` at `speed` (event seconds per wall second; 0 or less plays all at once).
    Replay(LoadedRecording recording, double speed);
    // Plays what `load` loads, once a poll finds it loaded; until then it is an empty replay.
    Replay(std::unique_ptr<ReplayLoad> load, double speed);
    Replay(Replay&&) noexcept;
    Replay& operator=(Replay&&) noexcept;
    ~Replay();

    // The events whose time has come on the replay clock at monotonic instant `now`, in order (none
    // while the recording is still being loaded: the first poll after the load anchors the clock).
    // At most `max_events`: the rest of those due stay at the front for the next poll (a caller
    // that plays a long recording at once can take it in slices instead of all in memory).
    std::vector<Event> poll(Clock::time_point now, std::size_t max_events = static_cast<std::size_t>(-1));

    // Events a poll takes at most to take a whole decoded batch at once.
    std::size_t slice_events() const { return recording_.has_lines() ? prefetch_.batch() : batch_lines; }

    std::uint64_t remaining() const { return remaining_; }  // events not yet handed out
    std::uint64_t total() const { return total_; }          // events loaded

    // The replay's current time, in event seconds: its first event's before the first poll, the
    // last one handed out once everything is (or when all plays at once), else the poll's.
    double clock() const { return clock_.now(); }
    double speed() const { return clock_.speed(); }
    void set_speed(double speed) { clock_.set_speed(speed); }
    // A fixed clock (the screen dump's --at), whatever the instant of the poll.
    std::optional<double> until() const { return clock_.fixed_at(); }
    void fix_clock_at(double t) { clock_.fix_at(t); }

    // Lines of an events file that were not events.
    SkippedLines& skipped() { return recording_.skipped(); }
    const SkippedLines& skipped() const { return recording_.skipped(); }

    // The error that ended the play early: the recording changed after it was scanned ("can't
    // read {path}", cause RecordingBytes::changed_error), or could not be read again. Null
    // otherwise; the replay then has nothing left to play.
    const Error* play_error() const { return failure_ ? &*failure_ : nullptr; }

    // Whether the recording is still loading in the background (its load not yet taken over).
    bool loading() const { return load_ != nullptr; }
    // Takes the loaded recording over once its load has finished well, from then on playing as
    // one loaded at once would: true when the replay is loaded (now or before). False while it
    // loads, or when the load failed (the error stays to be read).
    bool take_loaded();
    // The error that ended the load, once it has; null while it loads and after.
    const Error* load_error() const;
    // How much of the recording has been scanned while it loads; none once it is loaded.
    std::optional<Progress> load_progress() const;
    // Asks the load to stop at its next block: it then fails with "interrupted".
    void stop_loading();

    // Where the events of the last poll are handed back once used: the recycling of the thread
    // that decoded them; null when some were decoded on the polling thread.
    std::shared_ptr<Recycling> recycling_of_last_poll() const;
    // Where calls compacted away are handed, to be freed by the thread that decoded their texts.
    const std::shared_ptr<Recycling>& recycling() const { return recycling_; }

private:
    // Takes `recording` in, its clock resting on its first event.
    void adopt(LoadedRecording recording);
    // Appends the events [next_, next_ + count) to `out` and moves the front past them.
    void hand_out(std::size_t count, std::vector<Event>& out);

    // Shared with the decoding thread, the polls' events and the state; the same for the whole
    // play, through its load too.
    std::shared_ptr<Recycling> recycling_;
    LoadedRecording recording_;
    ReplayPrefetch prefetch_;  // over recording_'s lines, declared after it
    ReplayClock clock_;
    std::unique_ptr<ReplayLoad> load_;  // while the recording loads on a thread of its own
    std::uint64_t total_ = 0;
    std::uint64_t remaining_ = 0;
    std::size_t next_ = 0;          // index of the front event in play order
    std::optional<Error> failure_;  // "can't read {path}" with the cause, once it could not
};

// Opens and loads the recording at `path` here (see open_recording and LoadedRecording::load)
// and plays it at `speed`. A named pipe is read to its end; while it waits for a writer or for
// data it asks `stop_requested` every 100 ms whether to give up.
Result<Replay> load_replay(const std::filesystem::path& path, double speed,
                           const std::function<bool()>& stop_requested = {});

// Opens the recording at `path` here, with open_recording's errors, and loads the rest in the
// background (a named pipe is read there too, so that the display starts at once): the replay,
// at `speed`, hands out nothing until the poll that takes the load over.
Result<Replay> start_replay_load(const std::filesystem::path& path, double speed);

}  // namespace vw
