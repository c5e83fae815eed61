// Shared texts for durations, ages and shares, and saturating float-to-integer conversions.
#pragma once

#include <cstdint>
#include <string>

namespace vw {

// Truncate towards zero into the integer type; NaN gives 0, values beyond the range give the bound.
uint64_t saturate_u64(double v);
int64_t saturate_i64(double v);

// "250ms", "59.9s", "62m05.4s"; "-" for a negative, infinite or NaN duration.
std::string format_duration(double seconds);
// The same, appended to `out`: for building a line without a string per piece.
void append_duration(std::string& out, double seconds);

// The decimal digits of `n`, appended to `out`.
void append_number(std::string& out, uint64_t n);

// "just now", "42s ago", "5m ago", "3h ago", "2d ago" for an age in seconds.
std::string format_age(double seconds);

// A fraction as a whole percentage: 0.126 -> "13%".
std::string format_percent(double fraction);

// The UTC time of day of a time stamp in seconds since the Unix epoch, "hh:mm:ss", as every
// display shows it: truncated to whole seconds (NaN counts as 0, values beyond the range
// saturate), taken modulo a day, negative times counting back from the end of the day. No time
// zone is applied, so the same recording reads the same everywhere.
std::string format_time_of_day(double t);
void append_time_of_day(std::string& out, double t);

}  // namespace vw
