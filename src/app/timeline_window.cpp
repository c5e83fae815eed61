/*
 * Chooses which stretch of time to show and where its axis labels go, with nothing kept between
 * calls. The window that follows the clock takes its length from the label step of its own axis;
 * axis_ticks later works out the step again for the window it is given and places multiples of it
 * through a ColumnMap. Zero columns count as one wherever a width divides.
 */
#include "app/timeline_window.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace vw {

namespace {

// Must stay in ascending order: axis_step returns the first entry that fits and falls back on the
// last.
constexpr std::array<double, 13> steps = {1, 5, 10, 30, 60, 300, 600, 1800, 3600, 3 * 3600, 6 * 3600, 12 * 3600, 86400};

// The largest round span at most `seconds`: 1, 2 or 5 times a power of ten, a second at least.
double round_down(double seconds) {
    double best = 1;
    for (double decade = 1; decade <= seconds; decade *= 10) {
        for (const double m : {1.0, 2.0, 5.0}) {
            if (m * decade <= seconds) best = m * decade;
        }
    }
    return best;
}

std::uint16_t at_least_one(std::uint16_t columns) { return std::max<std::uint16_t>(columns, 1); }

double finest_span(std::uint16_t columns) { return finest_seconds_per_column * at_least_one(columns); }

}  // namespace

TimeWindow following_window(double first, double now, std::uint16_t columns) {
    if (!std::isfinite(now)) return TimeWindow{};
    if (!std::isfinite(first) || first > now) first = now;
    const double coarsest = coarsest_auto_seconds_per_column * at_least_one(columns);
    // The run and a tenth more, to the next whole step of its own axis: the bars grow into the
    // room on the right, and the scale changes only when they reach the edge.
    const double length = std::max(now - first, 1.0) * 1.1;
    // With first 0, now 100 and 80 columns, length is 110 and a column takes 1.375 s, so 30 s is
    // the first step at least ten columns wide and the span becomes 120.
    const double step = axis_step(length, columns);
    const double span = std::ceil(length / step) * step;
    if (span <= coarsest) return TimeWindow{first, span};
    const double last = round_down(coarsest);
    return TimeWindow{now - last, last};
}

double axis_step(double span, std::uint16_t columns) {
    const double per_column = span / at_least_one(columns);
    for (const double step : steps) {
        if (step / per_column >= axis_label_cells) return step;
    }
    return steps.back();
}

std::vector<AxisTick> axis_ticks(const TimeWindow& window, std::uint16_t columns) {
    std::vector<AxisTick> ticks;
    if (!std::isfinite(window.start) || !(window.span > 0) || columns == 0) return ticks;
    const double step = axis_step(window.span, columns);
    const ColumnMap map(window, columns);
    for (double t = std::ceil(window.start / step) * step; t < window.end(); t += step) {
        // The small allowance keeps a time that rounding puts just past a column's edge, such as
        // 3.0000000001, at column 3 instead of 4.
        const double column = std::ceil(map.column_of(t) - 1e-9);
        if (column < 0) continue;
        // Columns grow with t, so once one label lacks its 9 cells the later ones do too.
        if (column + 9 > columns) break;
        ticks.push_back(AxisTick{t, static_cast<std::uint16_t>(column)});
    }
    return ticks;
}

ColumnMap::ColumnMap(const TimeWindow& window, std::uint16_t columns)
    : window_(window), columns_(at_least_one(columns)), per_column_(window.span / columns_) {
    if (!(per_column_ > 0) || !std::isfinite(per_column_)) per_column_ = 1;
}

TimeWindow zoomed(const TimeWindow& window, double anchor, bool in, std::uint16_t columns) {
    const double span = std::clamp(in ? window.span / 2 : window.span * 2, finest_span(columns), widest_span);
    if (!std::isfinite(anchor)) anchor = window.start + window.span / 2;
    double place = (anchor - window.start) / window.span;  // where the anchor stands, 0 to 1
    if (!(place >= 0 && place <= 1)) place = 0.5;
    // Zooming in on 100 to 200 around 125 gives place 0.25 and span 50, so the window starts at
    // 112.5 and the anchor stays a quarter of the way in.
    return TimeWindow{anchor - place * span, span};
}

TimeWindow panned(const TimeWindow& window, bool later) {
    const double by = window.span / 4;
    return TimeWindow{window.start + (later ? by : -by), window.span};
}

TimeWindow brought_to(const TimeWindow& window, double t) {
    if (!std::isfinite(t) || (t >= window.start && t < window.end())) return window;
    const double spare = window.span / 4;
    if (t < window.start) return TimeWindow{t - spare, window.span};
    // A window of 0 to 100 with t at 130 becomes 55 to 155.
    return TimeWindow{t + spare - window.span, window.span};
}

}  // namespace vw
