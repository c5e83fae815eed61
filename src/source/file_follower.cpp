// Follows one growing file by byte offset.
#include "source/file_follower.hpp"

#include <fcntl.h>

#include <cstring>
#include <string_view>

#include "fmt/utf8.hpp"
#include "source/posix.hpp"

namespace vw {

namespace {

// Room past the expected length, so that one read normally reaches the end of the file even when
// the writer has appended a little since the size was taken.
constexpr size_t kReadSlack = 64 * 1024;

// A buffer this much larger than the partial line it still holds is given back.
constexpr size_t kShrinkAbove = 1024 * 1024;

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
void deliver(std::string_view raw, std::vector<std::string>& out) {
    while (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (only_white_space(raw)) return;
    out.push_back(to_valid_utf8(raw));
}

}  // namespace

std::vector<std::string> FileFollower::poll() {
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
        pending_.clear();
        offset_ = 0;
    }
    if (length == offset_) return lines;

    // Read straight onto the end of `pending`; a failed read cuts it back, leaving no trace.
    const size_t kept = pending_.size();
    const uint64_t expected = length - offset_;
    size_t filled = 0;
    pending_.resize(kept + static_cast<size_t>(expected) + kReadSlack);
    for (;;) {
        const size_t room = pending_.size() - kept - filled;
        const auto got = posix::read_at(fd->get(), pending_.data() + kept + filled, room, offset_ + filled);
        if (!got.ok()) {
            pending_.resize(kept);
            return lines;
        }
        filled += *got;
        if (*got < room) break;  // a short read of a regular file is its current end
        pending_.resize(pending_.size() * 2);
    }
    pending_.resize(kept + filled);
    offset_ += filled;

    // `pending` held no newline before this read, so the search starts at the new bytes.
    size_t start = 0;
    size_t search = kept;
    while (search < pending_.size()) {
        const void* nl = std::memchr(pending_.data() + search, '\n', pending_.size() - search);
        if (nl == nullptr) break;
        const size_t at = static_cast<size_t>(static_cast<const char*>(nl) - pending_.data());
        deliver(std::string_view(pending_).substr(start, at - start), lines);
        start = search = at + 1;
    }
    pending_.erase(0, start);
    if (pending_.capacity() > kShrinkAbove && pending_.size() < pending_.capacity() / 4) {
        pending_.shrink_to_fit();
    }
    return lines;
}

}  // namespace vw
