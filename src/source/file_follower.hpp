// Follows one file that another process appends text lines to, by byte offset: each poll hands
// back the complete lines that arrived since the previous one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vw {

class FileFollower {
public:
    // No file access happens here; the file need not exist yet.
    explicit FileFollower(std::string path) : path_(std::move(path)) {}

    // The new complete lines in file order, without their line ends: invalid UTF-8 shown as
    // U+FFFD, trailing carriage returns removed, lines of white space only left out. Empty when
    // nothing is new or the file could not be read this time (then nothing changes and the next
    // poll tries the same bytes again). No handle is kept between polls; a poll that finds
    // nothing new costs one stat.
    std::vector<std::string> poll();
    // The same, with each line's number in the file (from 1, blank lines counted, counting again
    // from 1 after a truncation) in `numbers`, which is replaced.
    std::vector<std::string> poll(std::vector<std::uint64_t>& numbers);

    const std::string& path() const { return path_; }
    // Bytes of the file consumed so far (delivered, dropped, or waiting in `pending`).
    uint64_t offset() const { return offset_; }
    // The start of a line whose newline has not arrived yet.
    std::string_view pending() const { return {buffer_.get(), held_}; }
    // Bytes of memory held between polls: the pending partial line, nothing when there is none.
    size_t buffer_capacity() const { return capacity_; }

private:
    // Makes room for `room` more bytes after the pending ones, keeping those.
    void reserve_after_pending(size_t room);
    // Gives memory back once a poll is over: an agents directory keeps thousands of followers
    // that are mostly idle, so none may sit on a read-sized buffer.
    void release_spare();
    std::vector<std::string> poll_lines(std::vector<std::uint64_t>* numbers);

    std::string path_;
    // The read buffer, allocated without being cleared: its first `held_` bytes are `pending`.
    std::unique_ptr<char[]> buffer_;
    size_t capacity_ = 0;
    size_t held_ = 0;
    uint64_t offset_ = 0;
    uint64_t lines_ = 0;  // complete lines consumed, blank ones included
};

}  // namespace vw
