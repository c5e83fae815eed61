#include "app/list_moves.hpp"

#include <algorithm>

namespace vw {

std::size_t moved(std::size_t at, std::size_t count, bool up, std::uint64_t n) {
    if (up) return n >= at ? 0 : static_cast<std::size_t>(at - n);
    const std::size_t last = count - 1;
    return n >= last - at ? last : static_cast<std::size_t>(at + n);
}

std::size_t scrolled(std::size_t at, bool up, std::uint64_t n, std::size_t limit) {
    at = std::min(at, limit);
    if (up) return n >= at ? 0 : at - static_cast<std::size_t>(n);
    return n >= limit - at ? limit : at + static_cast<std::size_t>(n);
}

}  // namespace vw
