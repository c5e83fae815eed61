// Text shaping for fixed-width columns: fit, fit_right, the gauge bar and the sparkline.
// These run for many cells of every frame, so each has a form that appends to a caller's buffer.
#pragma once

#include <cmath>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace vw {

// `text` cleaned (clean_text), then cut with "…" or padded with spaces to exactly `width` cells
// (one cell less when a wide character cannot be split). Width 0 gives "".
std::string fit(std::string_view text, size_t width);
void fit_into(std::string& out, std::string_view text, size_t width);

// Right-aligned: spaces before the cleaned text up to `width` cells; fit() when it is that wide.
std::string fit_right(std::string_view text, size_t width);
void fit_right_into(std::string& out, std::string_view text, size_t width);

// `width` cells: round(width × fraction) of "█" (fraction clamped to [0, 1], NaN as 0), then "░".
std::string bar(double fraction, size_t width);
void bar_into(std::string& out, double fraction, size_t width);

namespace detail {
void append_spark(std::string& out, double value, double top);
}

// One block character ▁..█ per value, scaled to the largest value (at least 0); NaN gives "▁".
// `value_of` maps an element of the range to a double.
template <typename Range, typename ValueOf>
void sparkline_into(std::string& out, const Range& values, ValueOf value_of) {
    double top = 0.0;
    for (const auto& v : values) {
        const double x = static_cast<double>(value_of(v));
        if (x > top) top = x;  // NaN never compares greater
    }
    for (const auto& v : values) detail::append_spark(out, static_cast<double>(value_of(v)), top);
}

std::string sparkline(std::span<const double> values);
void sparkline_into(std::string& out, std::span<const double> values);

}  // namespace vw
