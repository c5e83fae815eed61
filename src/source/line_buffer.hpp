// Bytes read from a file or a pipe, cut into lines that are handed on as views into the buffer:
// no text per line is made unless its UTF-8 has to be mended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vw {

// Receives each line handed on; the view is valid only during the call.
using LineSink = std::function<void(std::string_view)>;

class LineBuffer {
public:
    // Room for at least `room` more bytes after the held ones (which may move): read into
    // write_at(), up to room() bytes, then commit() what was read.
    void reserve(size_t room);
    char* write_at() { return buffer_.get() + begin_ + held_; }
    size_t room() const { return capacity_ - begin_ - held_; }
    void commit(size_t bytes) { held_ += bytes; }

    // Hands on complete lines, without their line ends, until `max` have been handed: invalid
    // UTF-8 shown as U+FFFD, trailing carriage returns removed, lines of white space only
    // dropped (not counted). Returns how many were handed on.
    size_t hand_on(size_t max, const LineSink& each);
    // Whether a complete line is held.
    bool holds_line() const;
    // Hands on what is held as a last line, though no newline ended it (the end of a pipe).
    size_t hand_on_rest(const LineSink& each);

    // The number of the line being handed on, or of the last one taken: lines are counted from 1,
    // dropped ones included, and again from 1 after clear().
    std::uint64_t line_number() const { return line_number_; }

    // Bytes read and not handed on: a partial line after any complete ones a limit held back.
    std::string_view held() const { return {buffer_.get() + begin_, held_}; }
    size_t capacity() const { return capacity_; }

    // Forgets every held byte and the line count (a truncated file).
    void clear();
    // Gives memory back between reads: followers of an agents directory are mostly idle, so none
    // may sit on a read-sized buffer.
    void release_spare();

private:
    void deliver(std::string_view raw, const LineSink& each, size_t& count);

    // Allocated without being cleared: bytes [begin_, begin_ + held_) are held.
    std::unique_ptr<char[]> buffer_;
    size_t capacity_ = 0;
    size_t begin_ = 0;
    size_t held_ = 0;
    size_t searched_ = 0;  // held bytes from begin_ known to hold no newline
    std::uint64_t line_number_ = 0;
    std::string fixed_;    // a line whose invalid UTF-8 was replaced, while it is handed on
};

}  // namespace vw
