// The launched program's captured output: the last lines of its standard output and standard
// error, shared under one lock by the output reader thread and the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace vw {

enum class OutputStream : std::uint8_t { Stdout, Stderr };

// One line of output, without its line end, valid UTF-8.
struct OutputLine {
    OutputStream stream = OutputStream::Stdout;
    std::string text;
};

class OutputStore {
public:
    // The most lines kept; beyond it the oldest go and are only counted.
    static constexpr size_t max_lines = 20000;
    // The most bytes kept of one line: a program that prints one endless line (a progress bar
    // redrawn with carriage returns) must not grow the store without end.
    static constexpr size_t max_line_bytes = 64 * 1024;

    // Appends at the back, dropping the oldest line when the store would exceed the limit.
    void append(OutputStream stream, std::string text);

    // Calls f(lines, dropped) with the lock held: for one frame of drawing, or to copy the lines.
    // f must not call back into this store.
    template <typename F>
    void read(F&& f) const {
        std::lock_guard<std::mutex> lock(mutex_);
        f(static_cast<const std::deque<OutputLine>&>(lines_), dropped_);
    }

    // A copy of the lines and the dropped count, taken together under the lock.
    struct Snapshot {
        std::deque<OutputLine> lines;
        uint64_t dropped = 0;
    };
    Snapshot snapshot() const;
    // The lines and the dropped count, moved out (the store is left empty): the end of a run
    // prints them once, without a second copy.
    Snapshot take();

    // Counts bytes cut from the end of over-long lines.
    void count_cut(uint64_t bytes);
    uint64_t cut_bytes() const;

private:
    mutable std::mutex mutex_;
    std::deque<OutputLine> lines_;  // oldest first
    uint64_t dropped_ = 0;          // how many of the oldest lines were discarded
    uint64_t cut_bytes_ = 0;        // bytes beyond max_line_bytes, dropped from their lines
};

}  // namespace vw
