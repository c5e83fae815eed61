// Shared texts for durations, ages and shares, and saturating float-to-integer conversions.
#pragma once

#include <cstdint>
#include <string>

namespace vw {

// Truncate towards zero into the integer type; NaN gives 0, values beyond the range give the bound.
uint64_t saturate_u64(double v);
uint32_t saturate_u32(double v);
int64_t saturate_i64(double v);

// "250ms", "59.9s", "62m05.4s"; "-" for a negative, infinite or NaN duration.
std::string format_duration(double seconds);

// "just now", "42s ago", "5m ago", "3h ago", "2d ago" for an age in seconds.
std::string format_age(double seconds);

// A fraction as a whole percentage: 0.126 -> "13%".
std::string format_percent(double fraction);

}  // namespace vw
