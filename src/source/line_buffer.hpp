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

class LineBuffer;

// One line handed on, valid only during the call that receives it.
struct HandedLine {
    std::string_view text;
    // Readable bytes after `text` in its buffer: with enough of them a parser that reads past a
    // text's end in blocks can read the line where it lies.
    size_t slack = 0;
    LineBuffer* from = nullptr;

    operator std::string_view() const { return text; }
    // Says that the line's bytes are no longer needed (it has been parsed): a huge line's memory
    // is given back at once rather than after the poll.
    void give_back() const;
};

// Receives each line handed on.
using LineSink = std::function<void(const HandedLine&)>;

class LineBuffer {
public:
    // Readable bytes kept after the held ones, so that a complete line has at least this slack.
    static constexpr size_t min_slack = 64;

    // Room for at least `room` more bytes after the held ones (which may move), min_slack more
    // kept after them: read into write_at(), up to room() bytes, then commit() what was read.
    void reserve(size_t room);
    char* write_at() { return buffer_.get() + begin_ + held_; }
    size_t room() const {
        const size_t used = begin_ + held_ + min_slack;
        return capacity_ > used ? capacity_ - used : 0;
    }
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

    // The lines handed on, the one being handed on too, are no longer needed: its mended copy
    // goes, and the held bytes move to a buffer of their own size, the large one freed.
    void give_back_handed();

private:
    // `valid` says that the raw bytes are known to be valid UTF-8.
    void deliver(std::string_view raw, bool valid, const LineSink& each, size_t& count);
    // Checks the held complete lines from begin_ + valid_ahead_ on for valid UTF-8 in one go: a
    // check per short line costs more than the check itself.
    void check_ahead();
    // Frees the bytes before the held ones: the held bytes move to a buffer of their own size.
    void drop_handed_bytes();

    // Allocated without being cleared: bytes [begin_, begin_ + held_) are held.
    std::unique_ptr<char[]> buffer_;
    size_t capacity_ = 0;
    size_t begin_ = 0;
    size_t held_ = 0;
    size_t searched_ = 0;       // held bytes from begin_ known to hold no newline
    size_t valid_ahead_ = 0;    // held bytes from begin_ known to be valid UTF-8
    size_t checked_ahead_ = 0;  // held bytes from begin_ checked for it, valid or not
    std::uint64_t line_number_ = 0;
    std::string fixed_;  // a line whose invalid UTF-8 was replaced, while it is handed on
};

}  // namespace vw
