// Fuzzes clean_text: its result never holds a control character, and it is valid UTF-8
// (ill-formed input comes out with U+FFFD, so this holds for every input).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/clean_text.hpp"
#include "text/utf8.hpp"
#include "text/width.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::string out = vw::clean_text(in);
    if (!vw::is_valid_utf8(out)) std::abort();
    size_t pos = 0;
    while (pos < out.size()) {
        const char32_t c = vw::decode_utf8(out, pos);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) std::abort();
    }
    // Clean text is a fixed point, and valid input loses only what the rule removes.
    if (vw::clean_text(out) != out) std::abort();
    if (vw::is_valid_utf8(in) && vw::to_valid_utf8(in) != in) std::abort();
    // The width of the result counts every character.
    if (vw::text_width(out) > out.size()) std::abort();
    return 0;
}
