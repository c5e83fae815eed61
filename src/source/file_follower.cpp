// Follows one growing file by byte offset.
#include "source/file_follower.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "source/posix.hpp"
#include "text/utf8.hpp"

namespace vw {

namespace {

// Room past the expected length, so that one read normally reaches the end of the file even when
// the writer has appended a little since the size was taken.
constexpr size_t kReadSlack = 64 * 1024;

// A partial line kept between polls may sit in a buffer up to this size (or four times its own
// length); a larger buffer is cut down to the line.
constexpr size_t kKeepSpare = 4 * 1024;

bool is_ascii_white_space(unsigned char b) { return b == ' ' || (b >= '\t' && b <= '\r'); }

// Whether the text is nothing but Unicode White_Space (an empty text counts).
bool only_white_space(std::string_view s) {
    size_t pos = 0;
    while (pos < s.size()) {
        const auto b = static_cast<unsigned char>(s[pos]);
        if (b < 0x80) {
            if (!is_ascii_white_space(b)) return false;
            ++pos;
            continue;
        }
        if (!is_white_space(decode_utf8(s, pos))) return false;
    }
    return true;
}

// Turns one raw line (without its newline) into its delivered text, or drops it. Trailing CR bytes
// are stripped before decoding: a CR is never part of an ill-formed sequence, so this is the same
// as stripping trailing U+000D from the decoded text. Ill-formed bytes decode to U+FFFD, which is
// not white space, so the white-space test on the raw bytes also matches the decoded text.
bool deliver(std::string_view raw, std::vector<std::string>& out) {
    while (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (only_white_space(raw)) return false;
    out.push_back(to_valid_utf8(raw));
    return true;
}

}  // namespace

void FileFollower::reserve_after_pending(size_t room) {
    const size_t need = held_ + room;
    if (need <= capacity_) return;
    // At least doubling: a very long line that grows a little at each poll is not copied whole
    // every time. Not cleared: every byte past `held_` is written by a read before it is looked at.
    const size_t grown = std::max(need, capacity_ <= SIZE_MAX / 2 ? capacity_ * 2 : need);
    std::unique_ptr<char[]> bigger(new char[grown]);
    if (held_ > 0) std::memcpy(bigger.get(), buffer_.get(), held_);
    buffer_ = std::move(bigger);
    capacity_ = grown;
}

void FileFollower::release_spare() {
    if (held_ == 0) {
        buffer_.reset();
        capacity_ = 0;
    } else if (capacity_ > kKeepSpare && held_ < capacity_ / 4) {
        std::unique_ptr<char[]> fitted(new char[held_]);
        std::memcpy(fitted.get(), buffer_.get(), held_);
        buffer_ = std::move(fitted);
        capacity_ = held_;
    }
}

std::vector<std::string> FileFollower::poll() { return poll_lines(nullptr); }

std::vector<std::string> FileFollower::poll(std::vector<std::uint64_t>& numbers) {
    numbers.clear();
    return poll_lines(&numbers);
}

std::vector<std::string> FileFollower::poll_lines(std::vector<std::uint64_t>* numbers) {
    std::vector<std::string> lines;

    // The cheap check first: nothing new costs one stat and no open. An unreadable or missing
    // file leaves everything as it is, exactly as a failed open would.
    const auto quick = posix::path_size(path_);
    if (!quick.ok() || *quick == offset_) return lines;

    auto fd = posix::open_file(path_, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (!fd.ok()) return lines;
    const auto size = posix::file_size(fd->get());
    const uint64_t length = size.ok() ? *size : 0;

    if (length < offset_) {
        // Truncated, or replaced by a shorter file: start again from its first byte.
        held_ = 0;
        offset_ = 0;
        lines_ = 0;
    }
    if (length == offset_) {
        release_spare();
        return lines;
    }

    // Read straight onto the end of the pending bytes; a failed read leaves them as they were.
    const uint64_t expected = length - offset_;
    if (expected > SIZE_MAX - held_ - kReadSlack) return lines;
    size_t filled = 0;
    reserve_after_pending(static_cast<size_t>(expected) + kReadSlack);
    for (;;) {
        const size_t room = capacity_ - held_ - filled;
        const auto got = posix::read_at(fd->get(), buffer_.get() + held_ + filled, room, offset_ + filled);
        if (!got.ok()) {
            release_spare();
            return lines;
        }
        filled += *got;
        if (*got < room) break;  // a short read of a regular file is its current end
        reserve_after_pending(filled + kReadSlack);
    }
    offset_ += filled;

    // The pending bytes held no newline before this read, so the search starts at the new bytes.
    const std::string_view text(buffer_.get(), held_ + filled);
    size_t start = 0;
    size_t search = held_;
    while (search < text.size()) {
        const void* nl = std::memchr(text.data() + search, '\n', text.size() - search);
        if (nl == nullptr) break;
        const size_t at = static_cast<size_t>(static_cast<const char*>(nl) - text.data());
        ++lines_;
        if (deliver(text.substr(start, at - start), lines) && numbers != nullptr) numbers->push_back(lines_);
        start = search = at + 1;
    }
    held_ = text.size() - start;
    if (held_ > 0 && start > 0) std::memmove(buffer_.get(), buffer_.get() + start, held_);
    release_spare();
    return lines;
}

}  // namespace vw
