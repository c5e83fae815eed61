// Display widths from utf8proc's East Asian width tables, with a fast path for ASCII.
#include "text/width.hpp"

#include <utf8proc.h>

#include "text/utf8.hpp"

namespace vw {

int char_width(char32_t c) {
    if (c < 0x7F) return c < 0x20 ? 0 : 1;
    if (c <= 0x9F) return 0;                                     // DEL and the C1 controls
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 1;  // shown as U+FFFD
    return utf8proc_charwidth(static_cast<utf8proc_int32_t>(c));
}

size_t text_width(std::string_view s) {
    size_t width = 0;
    size_t pos = 0;
    const size_t n = s.size();
    while (pos < n) {
        const auto b = static_cast<unsigned char>(s[pos]);
        if (b < 0x80) {
            width += (b >= 0x20 && b < 0x7F) ? 1 : 0;
            ++pos;
            continue;
        }
        width += static_cast<size_t>(char_width(decode_utf8(s, pos)));
    }
    return width;
}

}  // namespace vw
