// UTF-8 decoding by the table of well-formed byte sequences; see utf8.hpp.
#include "text/utf8.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

namespace vw {

namespace {

// Finds where each UTF-8 sequence ends and whether it is well-formed; decoding, checking and
// repairing share this one scanner, so they agree on where an ill-formed part stops. The checking
// and repairing loops skip ASCII runs first and hand the scanner only positions whose byte is 0x80
// or above. A scanned length of 0 means ill-formed; the decoder and the repair loop then advance
// by the bad length, which is at least 1, so they cannot stall. Encoding stands apart and replaces
// the values the scanner would reject.
inline bool in(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

// Validates a multi-byte sequence at `pos` (lead byte >= 0x80). Returns its length when it is
// well-formed and stores the code point; otherwise returns 0 and stores the length of the
// maximal subpart (at least 1) in `bad_len`.
inline size_t scan_multibyte(const unsigned char* p, size_t avail, char32_t& cp, size_t& bad_len) {
    const unsigned char b0 = p[0];
    size_t need;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (in(b0, 0xC2, 0xDF)) {
        need = 2;
    } else if (b0 == 0xE0) {
        need = 3;
        lo = 0xA0;
    } else if (in(b0, 0xE1, 0xEC) || b0 == 0xEE || b0 == 0xEF) {
        need = 3;
    } else if (b0 == 0xED) {
        need = 3;
        hi = 0x9F;  // no surrogates
    } else if (b0 == 0xF0) {
        need = 4;
        lo = 0x90;  // no overlongs
    } else if (in(b0, 0xF1, 0xF3)) {
        need = 4;
    } else if (b0 == 0xF4) {
        need = 4;
        hi = 0x8F;  // nothing above U+10FFFF
    } else {
        bad_len = 1;  // a continuation byte, C0, C1 or F5..FF can start nothing
        return 0;
    }
    // The length test comes first, so p[1] is not read past the end. E0 80 fails here with a bad
    // length of 1; the 80 is then scanned on its own and gives a second U+FFFD.
    if (avail < 2 || !in(p[1], lo, hi)) {
        bad_len = 1;
        return 0;
    }
    for (size_t i = 2; i < need; ++i) {
        if (i >= avail || !in(p[i], 0x80, 0xBF)) {
            // The i bytes before this one fitted, so they form one bad part: F0 9F 98 at the end
            // of the text gives 3. The byte at i is left out because it may start the next
            // character.
            bad_len = i;
            return 0;
        }
    }
    switch (need) {
        case 2: cp = (char32_t(b0 & 0x1F) << 6) | (p[1] & 0x3F); break;
        // For example E2 82 AC gives 0x2000 | 0x80 | 0x2C = U+20AC.
        case 3: cp = (char32_t(b0 & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F); break;
        default:
            cp = (char32_t(b0 & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
                 (p[3] & 0x3F);
            break;
    }
    return need;
}

// Length of the leading run of ASCII bytes, eight at a time.
inline size_t ascii_prefix(const unsigned char* p, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        // memcpy because p + i need not be aligned for a uint64_t. Byte order does not matter: the
        // mask tests the top bit of all eight bytes, and the loop below finds the exact byte.
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ull) break;
    }
    while (i < n && p[i] < 0x80) ++i;
    return i;
}

}  // namespace

namespace detail {

// Needs pos < s.size() and a byte of 0x80 or above there; an ASCII byte would fall into the
// scanner's last branch and read as U+FFFD.
char32_t decode_utf8_multibyte(std::string_view s, size_t& pos) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
    char32_t cp = 0;
    size_t bad = 0;
    const size_t len = scan_multibyte(p, s.size() - pos, cp, bad);
    if (len == 0) {
        pos += bad;
        return replacement_char;
    }
    pos += len;
    return cp;
}

}  // namespace detail

namespace {

// The place of the first byte out of printable ASCII (0x20..0x7E) among the eight at `p`; 8 when
// all are printable. Each byte's high bit says whether it is out: set in the byte itself (0x80 and
// above), reached by its low bits plus one (DEL), or not reached by its low bits plus 0x60 (below a
// space). No sum carries into the next byte.
size_t first_out_of_eight(const char* p) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    std::uint64_t x = 0;
    std::memcpy(&x, p, 8);
    const std::uint64_t low = x & ~highs;
    const std::uint64_t out = (x | (low + ones) | ~(low + 0x60 * ones)) & highs;
    if (out == 0) return 8;
    const int bit = std::endian::native == std::endian::little ? std::countr_zero(out) : std::countl_zero(out);
    return static_cast<size_t>(bit / 8);
}

}  // namespace

size_t printable_ascii_end(std::string_view s, size_t i, size_t end) {
    if (end - i >= 8) {
        for (; end - i >= 8; i += 8) {
            const size_t at = first_out_of_eight(s.data() + i);
            if (at < 8) return i + at;
        }
        // The last few bytes as the last eight, those before them known printable.
        return i == end ? end : end - 8 + first_out_of_eight(s.data() + end - 8);
    }
    while (i < end) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x20 || b >= 0x7F) break;
        ++i;
    }
    return i;
}

bool is_ascii(std::string_view s) {
    return ascii_prefix(reinterpret_cast<const unsigned char*>(s.data()), s.size()) == s.size();
}

bool is_valid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        i += ascii_prefix(p + i, n - i);
        // A text that ends in ASCII stops here, before the scanner would read p[n].
        if (i >= n) break;
        char32_t cp;
        size_t bad;
        const size_t len = scan_multibyte(p + i, n - i, cp, bad);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string to_valid_utf8(std::string_view s) {
    if (is_valid_utf8(s)) return std::string(s);
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    std::string out;
    // Only a first guess: a bad part of one byte becomes three bytes, so the result can outgrow it
    // and the string then reallocates.
    out.reserve(n + 8);
    size_t i = 0;
    while (i < n) {
        const size_t run = ascii_prefix(p + i, n - i);
        out.append(s.data() + i, run);
        i += run;
        if (i >= n) break;
        char32_t cp;
        size_t bad = 0;
        const size_t len = scan_multibyte(p + i, n - i, cp, bad);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            i += bad;
        } else {
            out.append(s.data() + i, len);
            i += len;
        }
    }
    return out;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        const char b[2] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        out.append(b, 2);
    } else if (c < 0x10000) {
        // U+D800 would come out as ED A0 80, which the scanner rejects. The replacement also takes
        // three bytes, so this branch still fits it.
        if (c >= 0xD800 && c <= 0xDFFF) c = replacement_char;
        const char b[3] = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                           static_cast<char>(0x80 | (c & 0x3F))};
        out.append(b, 3);
    } else if (c <= 0x10FFFF) {
        const char b[4] = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                           static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        out.append(b, 4);
    } else {
        out += "\xEF\xBF\xBD";
    }
}

std::string_view utf8_prefix(std::string_view s, size_t max_bytes) {
    if (s.size() <= max_bytes) return s;
    size_t end = max_bytes;
    // Back over continuation bytes to the start of the character the limit falls in.
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    return s.substr(0, end);
}

bool is_white_space(char32_t c) {
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0x85) return false;
    switch (c) {
        case 0x0085:
        case 0x00A0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000: return true;
        default: return c >= 0x2000 && c <= 0x200A;
    }
}

}  // namespace vw
