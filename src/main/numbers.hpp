// Strict readers for the numbers given on the command line: a decimal float and an unsigned 16-bit integer.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "sys/error.hpp"

namespace vw {

// True when `text` is exactly a decimal float: an optional sign, then either digits with an
// optional fraction and exponent (at least one digit in all: "1", "1.", ".5", "1e-3"), or one
// of the words inf, infinity and nan in any letter case. No spaces, hex, digit separators or
// "nan(...)" forms.
bool is_decimal_float(std::string_view text);

// The value of a decimal float, correctly rounded; out-of-range values become infinity or
// zero with their sign. Nothing when `is_decimal_float` refuses the text.
std::optional<double> parse_decimal_float(std::string_view text);

// An unsigned 16-bit decimal number with an optional leading "+". Errors, first fault from
// the left wins: "cannot parse integer from empty string", "invalid digit found in string",
// "number too large to fit in target type".
Result<std::uint16_t> parse_u16(std::string_view text);

}  // namespace vw
