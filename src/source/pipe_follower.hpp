// Reads event lines from a pipe (standard input, a named pipe) without ever blocking the loop:
// each poll takes what has arrived; the end of the input ends it. A pipe has no length, no
// truncation and no replacement.
#pragma once

#include <cstddef>
#include <cstdint>

#include "source/file_follower.hpp"
#include "source/line_buffer.hpp"
#include "sys/error.hpp"
#include "sys/posix.hpp"

namespace vw {

class PipeFollower {
public:
    // Takes over `fd`; standard input is only borrowed: it is read, never closed or changed.
    explicit PipeFollower(posix::UniqueFd fd) : fd_(std::move(fd)), read_fd_(fd_.get()) {}
    static PipeFollower standard_input() { return PipeFollower(0); }

    // Opens a named pipe for reading without waiting for a writer. Error: the system's.
    static Result<PipeFollower> open(const std::string& path);

    // Hands the lines that have arrived to `each`, as FileFollower::poll_each does; at the end of
    // the input, a last line without a newline too. Returns the number of lines handed on.
    std::size_t poll_each(const LineSink& each, ReadLimit limit = {});

    // Whether the last poll stopped at its limit with more ready.
    bool more() const { return more_; }
    // During a call of the sink: the number of the line handed on, from 1, lines of white space
    // counted.
    std::uint64_t line_number() const { return lines_.line_number(); }
    // The writers have gone and every line has been handed on.
    bool ended() const { return ended_; }
    // Whether it reads standard input.
    bool reads_standard_input() const { return !fd_.valid(); }
    // The descriptor whose readiness to be read means a poll would take more in, until the input
    // has ended; -1 after. A loop waits on it rather than for a fixed time, so that a pipe is read
    // as fast as it fills: its buffer holds only 64 KiB.
    int wake_fd() const { return at_end_ ? -1 : read_fd_; }
    // Bytes handed on so far.
    std::uint64_t taken() const { return read_ - lines_.held().size(); }

private:
    explicit PipeFollower(int borrowed) : read_fd_(borrowed) {}

    posix::UniqueFd fd_;  // invalid when the descriptor is borrowed
    int read_fd_ = -1;
    LineBuffer lines_;
    std::uint64_t read_ = 0;
    bool at_end_ = false;  // the input has ended; held bytes may remain
    bool ended_ = false;
    bool more_ = false;
};

}  // namespace vw
