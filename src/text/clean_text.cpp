// The cleaning rule for text from the watched program; see clean_text.hpp.
#include "text/clean_text.hpp"

#include <algorithm>

#include "text/utf8.hpp"

namespace vw {

std::string clean_text(std::string_view s) {
    std::string out;
    append_clean_text(out, s);
    return out;
}

namespace {

// Cleans from `i` until `out` reaches `limit` bytes or `s` ends; returns where it stopped, always
// between two of the pieces below (a character, an escape sequence) or inside a run of printable
// ASCII, where a later call can go on as if it had not stopped.
size_t clean_until(std::string& out, std::string_view s, size_t i, size_t limit) {
    const size_t n = s.size();
    while (i < n && out.size() < limit) {
        // Printable ASCII passes through in runs.
        const size_t run_end = limit - out.size() < n - i ? i + (limit - out.size()) : n;
        const size_t j = printable_ascii_end(s, i, run_end);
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
    const size_t clean = printable_ascii_end(s, 0, s.size());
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
