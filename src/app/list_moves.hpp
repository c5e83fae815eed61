// The moves every list and scrolled view of the dashboard shares: a position moved within a list,
// and a scroll offset moved within its limit, both stopping at the ends.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vw {

// From position `at` of a list of `count` items (count >= 1, at < count), n up or down.
std::size_t moved(std::size_t at, std::size_t count, bool up, std::uint64_t n);

// A scroll offset moved by n lines within 0 to `limit`; an offset beyond it counts as the limit.
std::size_t scrolled(std::size_t at, bool up, std::uint64_t n, std::size_t limit);

}  // namespace vw
