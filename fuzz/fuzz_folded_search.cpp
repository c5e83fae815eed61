// Fuzzes FoldedSearch: every text contains itself, the quick answer agrees with the place found,
// and a needle set inside other texts is found there. The input is the needle, a zero byte and
// the text (no zero byte: the needle alone).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/folded_search.hpp"
#include "text/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::size_t zero = in.find('\0');
    const std::string_view needle = in.substr(0, zero);
    const std::string_view text = zero == std::string_view::npos ? std::string_view() : in.substr(zero + 1);

    const vw::FoldedSearch search(needle);
    if (!search.found_in(needle)) std::abort();
    if (!needle.empty() && search.find(needle) != vw::FoundSpan{0, needle.size()}) std::abort();

    const auto span = search.find(text);
    if (!search.empty() && search.found_in(text) != span.has_value()) std::abort();
    if (span && (span->begin >= span->end || span->end > text.size())) std::abort();

    // Well-formed texts fold code point by code point, so what is around the needle cannot hide
    // it, and the part found holds it.
    if (vw::is_valid_utf8(needle) && vw::is_valid_utf8(text)) {
        const std::string around = std::string(text) + std::string(needle) + std::string(text);
        if (!search.found_in(around)) std::abort();
        if (span && !search.found_in(text.substr(span->begin, span->end - span->begin))) std::abort();
    }
    return 0;
}
