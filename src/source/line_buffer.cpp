// Cutting read bytes into lines.
#include "source/line_buffer.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "state/bulk_utf8.hpp"
#include "text/utf8.hpp"

namespace vw {

namespace {

// Held bytes may sit in a buffer up to this size (or four times their own length); a larger
// buffer is cut down to them.
constexpr size_t keep_spare = 4 * 1024;

// A line at least this long has its memory given back as soon as it has been parsed.
constexpr size_t give_back_bytes = size_t{1} << 20;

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

}  // namespace

void LineBuffer::reserve(size_t room) {
    if (begin_ > 0) {
        // Held bytes move to the start: lines handed on before are gone by now.
        if (held_ > 0) std::memmove(buffer_.get(), buffer_.get() + begin_, held_);
        begin_ = 0;
    }
    const size_t need = held_ + room + min_slack;
    if (need <= capacity_) return;
    // At least doubling: a very long line that grows a little at each read is not copied whole
    // every time. Not cleared: every byte past the held ones is written by a read before use.
    const size_t grown = std::max(need, capacity_ <= SIZE_MAX / 2 ? capacity_ * 2 : need);
    std::unique_ptr<char[]> bigger(new char[grown]);
    if (held_ > 0) std::memcpy(bigger.get(), buffer_.get(), held_);
    buffer_ = std::move(bigger);
    capacity_ = grown;
}

// Trailing CR bytes are stripped before decoding: a CR is never part of an ill-formed sequence,
// so this is the same as stripping trailing U+000D from the decoded text. Ill-formed bytes decode
// to U+FFFD, which is not white space, so the white-space test on the raw bytes also matches the
// decoded text.
void LineBuffer::deliver(std::string_view raw, bool valid, const LineSink& each, size_t& count) {
    ++line_number_;
    while (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (only_white_space(raw)) return;
    ++count;
    if (valid || is_bulk_utf8(raw)) {
        const auto end = static_cast<size_t>(raw.data() + raw.size() - buffer_.get());
        each(HandedLine{raw, capacity_ - end, this});
        return;
    }
    fixed_ = to_valid_utf8(raw);
    // The raw bytes are not needed once mended; the spaces after the mended text are its slack.
    if (raw.size() >= give_back_bytes) drop_handed_bytes();
    const size_t length = fixed_.size();
    fixed_.append(min_slack, ' ');
    each(HandedLine{std::string_view(fixed_).substr(0, length), min_slack, this});
    std::string().swap(fixed_);
}

void HandedLine::give_back() const {
    if (from != nullptr && text.size() >= give_back_bytes) from->give_back_handed();
}

void LineBuffer::give_back_handed() {
    std::string().swap(fixed_);
    drop_handed_bytes();
}

void LineBuffer::drop_handed_bytes() {
    if (begin_ == 0) return;
    if (held_ == 0) {
        buffer_.reset();
        capacity_ = 0;
        begin_ = 0;
        return;
    }
    std::unique_ptr<char[]> fitted(new char[held_ + min_slack]);
    std::memcpy(fitted.get(), buffer_.get() + begin_, held_);
    buffer_ = std::move(fitted);
    capacity_ = held_ + min_slack;
    begin_ = 0;
}

void LineBuffer::check_ahead() {
    if (checked_ahead_ >= held_) return;
    const char* from = buffer_.get() + begin_ + checked_ahead_;
    const void* last = ::memrchr(from, '\n', held_ - checked_ahead_);
    if (last == nullptr) return;
    const auto upto = static_cast<size_t>(static_cast<const char*>(last) - (buffer_.get() + begin_)) + 1;
    // A newline never splits a character, so the lines checked together are each valid when all are.
    if (valid_ahead_ == checked_ahead_ && is_bulk_utf8({from, upto - checked_ahead_})) valid_ahead_ = upto;
    checked_ahead_ = upto;
}

size_t LineBuffer::hand_on(size_t max, const LineSink& each) {
    size_t count = 0;
    check_ahead();
    while (count < max && searched_ < held_) {
        // Read anew for each line: giving a line back may have moved the held bytes.
        const char* base = buffer_.get();
        const char* from = base + begin_ + searched_;
        const void* nl = std::memchr(from, '\n', held_ - searched_);
        if (nl == nullptr) {
            searched_ = held_;
            break;
        }
        const size_t length = static_cast<size_t>(static_cast<const char*>(nl) - (base + begin_));
        const std::string_view raw(base + begin_, length);
        const bool valid = length < valid_ahead_;
        begin_ += length + 1;
        held_ -= length + 1;
        searched_ = 0;
        valid_ahead_ -= std::min(valid_ahead_, length + 1);
        checked_ahead_ -= std::min(checked_ahead_, length + 1);
        deliver(raw, valid, each, count);
    }
    if (held_ == 0) begin_ = 0;
    return count;
}

bool LineBuffer::holds_line() const {
    return searched_ < held_ && std::memchr(buffer_.get() + begin_ + searched_, '\n', held_ - searched_) != nullptr;
}

size_t LineBuffer::hand_on_rest(const LineSink& each) {
    size_t count = hand_on(static_cast<size_t>(-1), each);
    if (held_ > 0) {
        const std::string_view raw(buffer_.get() + begin_, held_);
        // Handed on: the bytes stay in the buffer until the next reserve, or until given back.
        begin_ += held_;
        held_ = 0;
        searched_ = 0;
        valid_ahead_ = checked_ahead_ = 0;
        deliver(raw, false, each, count);
        begin_ = 0;
    }
    return count;
}

void LineBuffer::clear() {
    begin_ = 0;
    held_ = 0;
    searched_ = 0;
    valid_ahead_ = checked_ahead_ = 0;
    line_number_ = 0;
}

void LineBuffer::release_spare() {
    if (held_ == 0) {
        buffer_.reset();
        capacity_ = 0;
        begin_ = 0;
        searched_ = 0;
    } else if (capacity_ > keep_spare && held_ < capacity_ / 4) {
        std::unique_ptr<char[]> fitted(new char[held_]);
        std::memcpy(fitted.get(), buffer_.get() + begin_, held_);
        buffer_ = std::move(fitted);
        capacity_ = held_;
        begin_ = 0;
    }
}

}  // namespace vw
