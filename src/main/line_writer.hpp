// Buffered writing of plain lines to a file descriptor, telling a closed reader (EPIPE) apart from
// other write errors, which are not reported.
#pragma once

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

    // Writes out everything buffered.
    void flush();

    // The reader of the descriptor has gone (EPIPE): the run should end.
    bool closed() const { return closed_; }

    // Looks, without writing, whether the reader of a pipe or socket has gone, so that a run
    // with nothing to print still ends when its reader does. Returns closed().
    bool check_reader();

private:
    void write_out(std::string_view bytes);

    int fd_;
    std::string buffer_;
    bool closed_ = false;
};

}  // namespace vw
