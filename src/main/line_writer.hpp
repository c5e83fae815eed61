// Buffered writing of plain lines to a file descriptor, telling a closed reader (EPIPE) apart from
// other write errors.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vw {

class LineWriter {
public:
    explicit LineWriter(int fd) : fd_(fd) {}
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;
    ~LineWriter() { flush(); }

    // Appends `text` and a newline; writes out when the buffer is large. Nothing is kept once the
    // reader has gone.
    void line(std::string_view text);
    void line(std::string_view prefix, std::string_view text);

    // Appends `bytes` as they are.
    void text(std::string_view bytes);

    // Writes out everything buffered.
    void flush();

    // The reader of the descriptor has gone (EPIPE): the run should end.
    bool closed() const { return closed_; }

    // The errno of a write that failed otherwise (a full disk, an I/O error); nothing more is
    // written after it.
    std::optional<int> error() const { return error_; }

    // Closed or failed: nothing written from now on arrives.
    bool broken() const { return closed_ || error_.has_value(); }

    // Looks, without writing, whether the reader of a pipe or socket has gone, so that a run
    // with nothing to print still ends when its reader does. Returns closed().
    bool check_reader();

private:
    void write_out(std::string_view bytes);

    int fd_;
    std::string buffer_;
    bool closed_ = false;
    std::optional<int> error_;
};

}  // namespace vw
