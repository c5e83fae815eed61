// Follows one file that another process appends text lines to, by byte offset: each poll hands
// on the complete lines that arrived since the previous one, a bounded slice at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "source/line_buffer.hpp"

namespace vw {

// How much one poll may take in: a backlog of hundreds of megabytes is taken in slices, so that
// the loops draw and answer keys between them and memory follows the slice, not the backlog.
struct ReadLimit {
    std::size_t bytes = std::size_t{2} << 20;          // new bytes read from the file
    std::size_t lines = static_cast<std::size_t>(-1);  // lines handed on

    static constexpr ReadLimit unlimited() { return {static_cast<std::size_t>(-1), static_cast<std::size_t>(-1)}; }
};

// How far a backlog has been taken in: bytes of a file, or events of a replay.
struct Progress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

class FileFollower {
public:
    // No file access happens here; the file need not exist yet.
    explicit FileFollower(std::string path) : path_(std::move(path)) {}

    // Hands the new complete lines to `each` in file order, without their line ends: invalid
    // UTF-8 shown as U+FFFD, trailing carriage returns removed, lines of white space only left
    // out. At most `limit.lines` lines, from at most `limit.bytes` bytes read by this poll (a line
    // longer than that takes several polls); more() then says to poll again at once. Nothing
    // happens when nothing is new or the file could not be read this time (the next poll tries
    // the same bytes again). No handle is kept between polls; a poll that finds nothing new costs
    // one stat. Returns the number of lines handed on.
    std::size_t poll_each(const LineSink& each, ReadLimit limit = {});

    // Every new line at once, as texts (for tests and small files).
    std::vector<std::string> poll();

    // During a call of the sink: the number of the line handed on in the file, from 1, lines of
    // white space counted, counting again from 1 after a truncation.
    std::uint64_t line_number() const { return lines_.line_number(); }

    // Whether the last poll stopped at its limit: lines or bytes are waiting to be taken in now.
    bool more() const { return more_; }

    const std::string& path() const { return path_; }
    // Bytes of the file read so far (handed on, dropped, or held).
    uint64_t offset() const { return offset_; }
    // Bytes of the file handed on or dropped as white space: where the next line starts.
    uint64_t taken() const { return offset_ - lines_.held().size(); }
    // The file's length as the last poll that opened it saw it.
    uint64_t known_length() const { return known_length_; }
    // Bytes taken of the length known (never less than those taken).
    Progress progress() const { return Progress{taken(), std::max(known_length_, taken())}; }
    // The bytes read but not handed on yet: the start of a line whose newline has not arrived,
    // after any complete lines a limit held back.
    std::string_view pending() const { return lines_.held(); }
    // Bytes of memory held between polls: nothing when no bytes are held.
    size_t buffer_capacity() const { return lines_.capacity(); }

private:
    std::string path_;
    LineBuffer lines_;
    uint64_t offset_ = 0;
    uint64_t known_length_ = 0;
    bool more_ = false;
};

}  // namespace vw
