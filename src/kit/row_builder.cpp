// Saturating cell arithmetic for row builders.
#include "kit/row_builder.hpp"

#include <algorithm>

namespace vw {

uint16_t add_cells(uint16_t a, size_t b) {
    const size_t sum = static_cast<size_t>(a) + b;
    return static_cast<uint16_t>(std::min<size_t>(sum, UINT16_MAX));
}

}  // namespace vw
