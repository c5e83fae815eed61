// The IEEE 754 total order of doubles as integers, for sorting by times that may be NaN: sorting
// by plain `<` with a NaN present is undefined, while this order is total.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

namespace vw {

// -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN, as a signed integer.
inline std::int64_t total_order_key(double d) {
    const auto bits = std::bit_cast<std::int64_t>(d);
    return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
}

}  // namespace vw
