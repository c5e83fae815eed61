// Display width in terminal cells: East Asian wide/fullwidth count 2, control, zero-width
// and combining characters 0, everything else 1.
#pragma once

#include <cstddef>
#include <string_view>

namespace vw {

// Cells taken by one code point (values that are not code points count as U+FFFD: 1).
int char_width(char32_t c);

// Cells taken by a UTF-8 text; each ill-formed subpart counts as one U+FFFD (1 cell).
size_t text_width(std::string_view utf8);

}  // namespace vw
