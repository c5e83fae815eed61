// UTF-8 decoding and encoding: ill-formed input reads as U+FFFD, one per maximal subpart
// (the W3C/Unicode "best practice" rule), so every text we show is valid UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vw {

inline constexpr char32_t replacement_char = U'\uFFFD';

namespace detail {
char32_t decode_utf8_multibyte(std::string_view s, size_t& pos);
}

// Reads one code point at byte `pos` (which must be < s.size()) and advances `pos` past it.
// An ill-formed sequence gives U+FFFD and `pos` moves past its maximal subpart (at least one byte).
inline char32_t decode_utf8(std::string_view s, size_t& pos) {
    const auto b = static_cast<unsigned char>(s[pos]);
    if (b < 0x80) {
        ++pos;
        return b;
    }
    return detail::decode_utf8_multibyte(s, pos);
}

// True when every byte of the text is ASCII (below 0x80): its bytes are its characters.
bool is_ascii(std::string_view s);
// The end of the run of printable ASCII (0x20..0x7E) that starts at `from`, at most `end`: most
// texts are all printable ASCII, and eight bytes are judged at once.
size_t printable_ascii_end(std::string_view s, size_t from, size_t end);

// True when the whole text is well-formed UTF-8 (no surrogates, overlongs or values above U+10FFFF).
bool is_valid_utf8(std::string_view s);

// The text with every maximal ill-formed subpart replaced by one U+FFFD; valid input is copied as is.
std::string to_valid_utf8(std::string_view s);

// Appends the UTF-8 form of `c`; a surrogate or a value above U+10FFFF appends U+FFFD.
void append_utf8(std::string& out, char32_t c);

// The longest start of `s` of at most `max_bytes` bytes that ends between two characters: a cut
// that never splits a multi-byte sequence (for names that must fit a byte limit).
std::string_view utf8_prefix(std::string_view s, size_t max_bytes);

// The Unicode White_Space property (all 25 code points).
bool is_white_space(char32_t c);

}  // namespace vw
