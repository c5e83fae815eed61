#include "text/folded_search.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <limits>

#include "text/utf8.hpp"

namespace vw {

namespace {

constexpr unsigned char ascii_lower(unsigned char b) {
    return b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b - 'A' + 'a') : b;
}

char32_t lower(char32_t c) {
    if (c < 0x80) return ascii_lower(static_cast<unsigned char>(c));
    return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
}

}  // namespace

FoldedSearch::FoldedSearch(std::string_view needle) {
    for (std::size_t pos = 0; pos < needle.size();) {
        const char32_t c = lower(decode_utf8(needle, pos));
        folded_.push_back(c);
        if (c >= 0x80) ascii_ = false;
    }
    if (!ascii_ || folded_.empty()) return;
    for (const char32_t c : folded_) bytes_.push_back(static_cast<char>(c));
    // Shifts are capped at what a byte holds: a shift shorter than the longest safe one is still
    // safe, so a long needle only searches a little slower. Every shift is at least 1.
    const std::size_t m = bytes_.size();
    constexpr std::size_t cap = std::numeric_limits<std::uint8_t>::max();
    shift_.fill(static_cast<std::uint8_t>(std::min(m, cap)));
    for (std::size_t i = 0; i + 1 < m; ++i) {
        const auto s = static_cast<std::uint8_t>(std::min(m - 1 - i, cap));
        const auto b = static_cast<unsigned char>(bytes_[i]);
        shift_[b] = s;
        if (b >= 'a' && b <= 'z') shift_[static_cast<unsigned char>(b - 'a' + 'A')] = s;
    }
}

bool FoldedSearch::found_in(std::string_view text) const {
    if (folded_.empty()) return true;
    return ascii_ ? found_ascii(text) : found_unicode(text);
}

// Horspool over bytes: an ASCII needle can only match ASCII bytes, so UTF-8 needs no decoding.
bool FoldedSearch::found_ascii(std::string_view text) const {
    const std::size_t m = bytes_.size();
    if (text.size() < m) return false;
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data());
    const unsigned char last = p[m - 1];
    const std::size_t end = text.size() - m;
    for (std::size_t at = 0; at <= end;) {
        const unsigned char b = t[at + m - 1];
        if (ascii_lower(b) == last) {
            std::size_t i = m - 1;
            while (i > 0 && ascii_lower(t[at + i - 1]) == p[i - 1]) --i;
            if (i == 0) return true;
        }
        at += shift_[b];
    }
    return false;
}

bool FoldedSearch::found_unicode(std::string_view text) const {
    for (std::size_t start = 0; start < text.size();) {
        std::size_t pos = start;
        std::size_t i = 0;
        while (i < folded_.size() && pos < text.size() && lower(decode_utf8(text, pos)) == folded_[i]) ++i;
        if (i == folded_.size()) return true;
        decode_utf8(text, start);  // on to the next code point
    }
    return false;
}

}  // namespace vw
