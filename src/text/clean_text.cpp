// The cleaning rule for text from the watched program; see clean_text.hpp.
#include "text/clean_text.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "text/utf8.hpp"

namespace vw {

std::string clean_text(std::string_view s) {
    std::string out;
    append_clean_text(out, s);
    return out;
}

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

// The end of the run of printable ASCII that starts at `i`, at most `end`. Most texts are all
// printable ASCII: eight bytes are judged at once.
size_t printable_run_end(std::string_view s, size_t i, size_t end) {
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

// Cleans from `i` until `out` reaches `limit` bytes or `s` ends; returns where it stopped, always
// between two of the pieces below (a character, an escape sequence) or inside a run of printable
// ASCII, where a later call can go on as if it had not stopped.
size_t clean_until(std::string& out, std::string_view s, size_t i, size_t limit) {
    const size_t n = s.size();
    while (i < n && out.size() < limit) {
        // Printable ASCII passes through in runs.
        const size_t run_end = limit - out.size() < n - i ? i + (limit - out.size()) : n;
        const size_t j = printable_run_end(s, i, run_end);
        if (j > i) {
            out.append(s.data() + i, j - i);
            i = j;
            if (i >= n || out.size() >= limit) break;
        }

        const auto b = static_cast<unsigned char>(s[i]);
        if (b == '\t' || b == '\n' || b == '\r') {
            out += ' ';
            ++i;
        } else if (b == 0x1B) {
            ++i;
            if (i >= n) break;
            const bool csi = s[i] == '[';
            decode_utf8(s, i);  // the character after the escape goes with it
            if (csi) {
                // Up to and including the final byte of the control sequence. A byte in 0x40..0x7E is
                // always a whole character of its own, so scanning bytes is scanning characters.
                while (i < n) {
                    const auto c = static_cast<unsigned char>(s[i++]);
                    if (c >= 0x40 && c <= 0x7E) break;
                }
            }
        } else if (b < 0x80) {
            ++i;  // other C0 controls and DEL
        } else {
            const size_t start = i;
            const char32_t c = decode_utf8(s, i);
            if (c == replacement_char) {
                out += "\xEF\xBF\xBD";  // also stands for an ill-formed subpart
            } else if (c >= 0x80 && c <= 0x9F) {
                // C1 controls go
            } else if (c == 0x2028 || c == 0x2029) {
                out += ' ';  // line and paragraph separators break rows like LF
            } else if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
                // Bidi embeddings, overrides and isolates go: they would reorder the rest of the row
            } else {
                out.append(s.data() + start, i - start);
            }
        }
    }
    return i;
}

}  // namespace

void append_clean_text(std::string& out, std::string_view s) {
    // Text that needs no cleaning is the common case: one append.
    const size_t clean = printable_run_end(s, 0, s.size());
    out.append(s.data(), clean);
    if (clean == s.size()) return;
    out.reserve(out.size() + (s.size() - clean));
    clean_until(out, s, clean, static_cast<size_t>(-1));
}

size_t append_clean_text_part(std::string& out, std::string_view s, size_t from, size_t budget) {
    const size_t limit = out.size() + budget;
    out.reserve(out.size() + std::min(budget, s.size() - std::min(from, s.size())));
    return clean_until(out, s, from, limit);
}

}  // namespace vw
