// Buffered writing of plain lines to a file descriptor, telling a closed reader (EPIPE) apart from
// other write errors, and never held for good by a reader that stops reading (a stopped terminal,
// a pipe whose reader hangs): the caller says when to stop waiting.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "sys/posix.hpp"

namespace vw {

class LineWriter {
public:
    // `give_up`, asked while a write waits for room (every tenth of a second), ends the waiting
    // when it says so (a stop signal has come): what is left is dropped. None: wait for as long
    // as the reader takes.
    explicit LineWriter(int fd, std::function<bool()> give_up = {}) : fd_(fd), give_up_(std::move(give_up)) {}
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;
    ~LineWriter();

    // Appends `text` and a newline; writes out when the buffer is large. Nothing is kept once the
    // reader has gone.
    void line(std::string_view text);
    void line(std::string_view prefix, std::string_view text);

    // Appends `bytes` as they are.
    void text(std::string_view bytes);

    // The buffer itself, for a line made in place (its end being end_line), so that a line is
    // not copied on its way out; flush() writes out and empties it. What is appended here once
    // the writer is broken is dropped.
    std::string& buffer() { return buffer_; }
    // Ends the line made in buffer() with a newline; writes out when the buffer is large.
    void end_line();

    // Writes out everything buffered.
    void flush();

    // The reader of the descriptor has gone (EPIPE): the run should end.
    bool closed() const { return closed_; }

    // The errno of a write that failed otherwise (a full disk, an I/O error); nothing more is
    // written after it.
    std::optional<int> error() const { return error_; }

    // The writing was given up on: the reader did not read before give_up said so.
    bool abandoned() const { return abandoned_; }

    // Closed, failed or given up on: nothing written from now on arrives.
    bool broken() const { return closed_ || error_.has_value() || abandoned_; }

    // Looks, without writing, whether the reader of a pipe or socket has gone, so that a run
    // with nothing to print still ends when its reader does. Returns closed().
    bool check_reader();

private:
    void write_out(std::string_view bytes);
    int write_fd();

    int fd_;
    std::function<bool()> give_up_;
    // A descriptor of our own on the same pipe or terminal, non-blocking, so that waiting for
    // room can end; none while none was opened (a file, a socket, no /proc).
    posix::UniqueFd own_fd_;
    bool own_fd_tried_ = false;
    bool socket_ = false;  // written with sends that do not wait
    bool abandoned_ = false;
    std::string buffer_;
    bool closed_ = false;
    std::optional<int> error_;
};

}  // namespace vw
