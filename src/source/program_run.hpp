// A program launched and watched by vorda-watch: started with an events file named in its
// environment, polled for its exit and its new events, stopped on request, cleaned up on release.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "source/file_follower.hpp"
#include "source/output_store.hpp"
#include "source/owned_file.hpp"
#include "state/event.hpp"
#include "state/event_decoder.hpp"
#include "state/open_work.hpp"
#include "state/skipped_lines.hpp"
#include "sys/error.hpp"

namespace vw {

// What the command line says about the launch.
struct ProgramLaunch {
    std::vector<std::string> program;        // argument vector; the first word is the executable
    std::optional<std::string> save_events;  // keep the events in this file (emptied at start)
    bool capture = false;                    // ask for whole inputs and replies (VORDA_EVENTS_CAPTURE=1)
    // True under --plain and whenever standard output is not a terminal: the program then shares
    // vorda-watch's three streams and its foreground process group. Otherwise its standard input
    // is /dev/null, its output is captured into the OutputStore, and it leads its own process
    // group so that a stop reaches everything it started.
    bool inherit_streams = false;
};

// The exit is learnt with waitpid on the child alone: SIGCHLD must not be ignored in this process,
// or the child would be reaped behind our back and its id could be reused before a stop.
class ProgramRun {
public:
    // Creates the events file and starts the program. Errors: "can't write the events file {path}"
    // (nothing was started) and "can't start {executable}" (the temporary events file is removed
    // again); the system's error is the cause.
    static Result<ProgramRun> start(const ProgramLaunch& launch);

    // Release (the destructor) deletes the events file unless it is kept. It does not stop or
    // wait for the program: the displays do that before the run is released.
    ProgramRun(ProgramRun&&) noexcept = default;
    ProgramRun& operator=(ProgramRun&&) noexcept = default;

    // The exit check first, then the new lines of the events file, decoded; lines that do not
    // decode are dropped. The poll that first sees the exit also reads every event written before it.
    // Once the exit has been seen, every call and agent run still open gets a made-up failed end
    // (error "stopped without finishing: the program exited") at the time the exit was seen,
    // `wall_now` of that poll (seconds since the Unix epoch).
    // At most one slice of the file (`limit`); more() then says that the rest is ready. The ends
    // are made up once the file has been read to its end after the exit was seen.
    std::vector<Event> poll(double wall_now, ReadLimit limit = {});
    // Every event ready now, however many slices that takes.
    std::vector<Event> poll();

    // Whether the last poll stopped at its slice.
    bool more() const { return follower_ && follower_->more(); }
    // The exit has been seen and the events file read to its end after it: nothing is to come.
    bool finished_reading() const { return finished_reading_; }
    // Bytes of the events file taken in, of its known length.
    Progress read_progress() const;

    // Tests without waiting whether the program has exited, recording its exit code once seen.
    // Errors are ignored: the test is simply repeated later.
    std::optional<int32_t> check_exit();

    // Stops the program now: with stop_count() of 0 or 1 it is asked to stop (SIGINT), later it is
    // killed (SIGKILL); a captured program's whole process group gets the signal. A program whose
    // exit has been seen is never signalled again (its id may belong to another process by now).
    // The caller raises the stop count before each request. The error is for logging only.
    Status stop();

    // Waits without limit for the program to exit and returns its exit code (128 + N for a
    // program ended by signal N).
    Result<int32_t> wait();

    // check_exit, with the wall clock (seconds since the Unix epoch) read by the caller.
    std::optional<int32_t> check_exit_at(double wall_now);

    // Set once the exit has been seen; never changes afterwards.
    std::optional<int32_t> exit_code() const { return exit_code_; }
    // The wall clock when the exit was first seen.
    std::optional<double> exit_seen_at() const {
        return exit_code_ ? std::optional<double>(exit_seen_at_) : std::nullopt;
    }

    uint8_t stop_count() const { return stop_count_; }
    void set_stop_count(uint8_t count) { stop_count_ = count; }

    // The argument vector joined with single spaces (raw bytes: clean it before showing it).
    const std::string& label() const { return label_; }
    // The absolute path of the events file the program writes.
    const std::string& events_path() const { return events_file_.path(); }
    bool keeps_events_file() const { return events_file_.kept(); }
    // Whether output is captured (false when the streams are inherited).
    bool captures_output() const { return captures_output_; }
    // The captured output; stays empty when the streams are inherited. The output reader holds a
    // reference to the store until it has stored the last line of both pipes, so a use count of 1
    // means it has finished.
    const std::shared_ptr<OutputStore>& output() const { return output_; }
    pid_t pid() const { return child_.get(); }

    // The lines of the events file that were not events.
    SkippedLines& skipped_lines() { return skipped_; }
    const SkippedLines& skipped_lines() const { return skipped_; }

private:
    ProgramRun() = default;
    // The exit code and when it was seen, however it was learnt (a poll, a check, a wait): the
    // ends made up for what the program left open are timed by it.
    void record_exit(int32_t code, double wall_now);

    ChildId child_;
    OwnedFile events_file_;  // declared before the follower, so it is deleted after it closes
    std::optional<FileFollower> follower_;
    EventDecoder decoder_;
    SkippedLines skipped_;
    OpenWork open_;  // calls and runs started and not yet ended
    std::optional<int32_t> exit_code_;
    double exit_seen_at_ = 0;  // wall clock when the exit was first seen
    bool finished_reading_ = false;
    std::shared_ptr<OutputStore> output_;
    std::string label_;
    bool captures_output_ = false;
    uint8_t stop_count_ = 0;
};

}  // namespace vw
