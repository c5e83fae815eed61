// Follows one growing file by byte offset.
#include "source/file_follower.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cstdint>

#include "sys/posix.hpp"

namespace vw {

namespace {

// Room past the expected length, so that one read normally reaches the end of the file even when
// the writer has appended a little since the size was taken.
constexpr size_t read_slack = 64 * 1024;

}  // namespace

std::size_t FileFollower::poll_each(const LineSink& each, ReadLimit limit) {
    const size_t max_lines = std::max<size_t>(limit.lines, 1);
    const size_t max_bytes = std::max<size_t>(limit.bytes, 1);
    more_ = false;

    // Lines a limit held back go first, without reading.
    size_t count = lines_.hand_on(max_lines, each);
    if (count == max_lines) {
        more_ = lines_.holds_line() || offset_ < known_length_;
        return count;
    }

    // The cheap check first: nothing new costs one stat and no open. An unreadable or missing
    // file leaves everything as it is, exactly as a failed open would.
    const auto quick = posix::path_size(path_);
    if (!quick.ok() || *quick == offset_) {
        lines_.release_spare();
        return count;
    }

    auto fd = posix::open_file(path_, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (!fd.ok()) {
        lines_.release_spare();
        return count;
    }
    const auto size = posix::file_size(fd->get());
    const uint64_t length = size.ok() ? *size : 0;
    known_length_ = length;

    if (length < offset_) {
        // Truncated, or replaced by a shorter file: start again from its first byte.
        lines_.clear();
        offset_ = 0;
    }
    if (length == offset_) {
        lines_.release_spare();
        return count;
    }

    // Read straight onto the end of the held bytes; a failed read leaves them as they were.
    const uint64_t expected = length - offset_;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(expected + read_slack, max_bytes));
    size_t filled = 0;
    lines_.reserve(want);
    for (;;) {
        const size_t room = std::min(lines_.room(), max_bytes - filled);
        const auto got = posix::read_at(fd->get(), lines_.write_at(), room, offset_);
        if (!got.ok()) {
            lines_.release_spare();
            return count;
        }
        lines_.commit(*got);
        offset_ += *got;
        filled += *got;
        if (*got < room || filled >= max_bytes) break;  // a short read of a regular file is its end
        lines_.reserve(read_slack);
    }
    known_length_ = std::max(known_length_, offset_);

    count += lines_.hand_on(max_lines - count, each);
    more_ = lines_.holds_line() || offset_ < known_length_ || filled >= max_bytes;
    if (!more_) lines_.release_spare();
    return count;
}

std::vector<std::string> FileFollower::poll() {
    std::vector<std::string> lines;
    do {
        poll_each([&](std::string_view line) { lines.emplace_back(line); }, ReadLimit::unlimited());
    } while (more_);
    return lines;
}

}  // namespace vw
