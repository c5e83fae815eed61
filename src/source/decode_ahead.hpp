// Catching up on a big backlog of an events file with both cores: the file's follower reads and
// decodes on a thread of its own, batch after batch, while the caller applies the batches before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "source/file_follower.hpp"
#include "state/event.hpp"
#include "state/skipped_lines.hpp"

namespace vw {

class DecodeAhead {
public:
    // Moves `follower` to a new thread, which polls it until it has nothing more ready, decoding
    // every line as EventDecoder::parse_event_line does. Null, with `follower` left as it was,
    // when no thread can be had.
    static std::unique_ptr<DecodeAhead> start(FileFollower& follower);

    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;
    // Stops the thread, dropping what it decoded and had not handed out.
    ~DecodeAhead();

    // Appends up to `max` (at least one) of the next decoded events to `out`, in file order, and
    // adds the lines skipped before them to `skipped`; waits for a batch when none is ready.
    // Nothing once finished().
    void take(std::size_t max, std::vector<Event>& out, SkippedLines& skipped);

    // Whether every line the follower handed on has been taken: the follower can come back.
    bool finished() const { return finished_; }

    // Bytes taken in of the file's known length, as of the last batch taken from.
    Progress progress() const { return progress_; }

    // Once finished(): joins the thread and moves the follower back into `follower`.
    void give_back(FileFollower& follower);

private:
    struct Shared;
    DecodeAhead() = default;

    std::unique_ptr<Shared> shared_;
    bool finished_ = false;
    Progress progress_;
};

}  // namespace vw
