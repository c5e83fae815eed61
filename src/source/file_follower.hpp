// Follows one file that another process appends text lines to, by byte offset: each poll hands
// back the complete lines that arrived since the previous one.
#pragma once

#include <cstdint>
#include <string>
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

    const std::string& path() const { return path_; }
    // Bytes of the file consumed so far (delivered, dropped, or waiting in `pending`).
    uint64_t offset() const { return offset_; }
    // The start of a line whose newline has not arrived yet.
    const std::string& pending() const { return pending_; }

private:
    std::string path_;
    std::string pending_;
    uint64_t offset_ = 0;
};

}  // namespace vw
