// Finding a typed text inside longer texts with letters compared without their case: what the
// dashboard's search does to every listed text at each keystroke, so a search allocates nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vw {

class FoldedSearch {
public:
    // `needle` as typed; an empty one is found in every text.
    explicit FoldedSearch(std::string_view needle);

    bool empty() const { return folded_.empty(); }

    // Whether `text` contains the needle, each letter compared in its lower-case form (one code
    // point to one: ß does not match ss). Ill-formed UTF-8 reads as U+FFFD.
    bool found_in(std::string_view text) const;

private:
    bool found_ascii(std::string_view text) const;
    bool found_unicode(std::string_view text) const;

    std::u32string folded_;  // the needle's code points in lower case
    std::string bytes_;      // the same as bytes, when every one is ASCII
    bool ascii_ = true;
    // Horspool's shift for the byte under the window's last cell, either case of a letter alike.
    std::array<std::uint8_t, 256> shift_{};
};

}  // namespace vw
