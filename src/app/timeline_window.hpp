// The stretch of time the Timeline shows and how it maps onto columns: the window that follows the
// clock, the round steps of its axis, zooming and panning. Pure arithmetic over seconds.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace vw {

// `span` seconds from `start`, drawn over some number of columns.
struct TimeWindow {
    double start = 0;
    double span = 1;

    double end() const { return start + span; }
    bool operator==(const TimeWindow&) const = default;
};

// The coarsest scale the window takes by itself: a column per minute. A run longer than that
// shows its last part; zooming out goes further.
inline constexpr double coarsest_auto_seconds_per_column = 60;
// The finest and coarsest the window zooms to, over the whole width: 1 ms per column, a week.
inline constexpr double finest_seconds_per_column = 0.001;
inline constexpr double widest_span = 7 * 86400.0;

// The window while it follows the clock: the whole run from `first` to `now`, with a tenth to
// spare, rounded up to a whole step of its axis, when that fits `columns` at the coarsest scale;
// else the last part of the run, ending at `now`, over a round span (1, 2 or 5 times a power of ten
// seconds).
TimeWindow following_window(double first, double now, std::uint16_t columns);

// The seconds between two labels of the axis: the smallest of 1 s, 5 s, 10 s, 30 s, 1 m, 5 m, 10 m,
// 30 m, 1 h, 3 h, 6 h, 12 h and a day that leaves room for a time of day and a gap between labels
// (axis_label_cells columns); the largest when none does.
double axis_step(double span, std::uint16_t columns);
inline constexpr std::uint16_t axis_label_cells = 10;

// One label of the axis: its time (a whole multiple of the step) and the column it starts at.
struct AxisTick {
    double t = 0;
    std::uint16_t column = 0;

    bool operator==(const AxisTick&) const = default;
};
// The labels that start inside the window and leave room for a mark and a time of day (9 cells) before
// the last column.
std::vector<AxisTick> axis_ticks(const TimeWindow& window, std::uint16_t columns);

// Times and columns, both ways: a column covers [time_at(c), time_at(c + 1)).
class ColumnMap {
public:
    ColumnMap(const TimeWindow& window, std::uint16_t columns);

    std::uint16_t columns() const { return columns_; }
    double seconds_per_column() const { return per_column_; }
    // The time column 0 starts at.
    double start() const { return window_.start; }
    // Where `t` falls, in columns from the window's start (fractional; outside [0, columns) when
    // `t` is outside the window).
    double column_of(double t) const { return (t - window_.start) / per_column_; }
    double time_at(double column) const { return window_.start + column * per_column_; }

private:
    TimeWindow window_;
    std::uint16_t columns_ = 1;
    double per_column_ = 1;
};

// The window zoomed in (half the span) or out (twice) around `anchor`, which keeps its place on
// screen when it is inside the window and is put in the middle otherwise; within the finest scale
// for `columns` and widest_span.
TimeWindow zoomed(const TimeWindow& window, double anchor, bool in, std::uint16_t columns);

// The window moved by a quarter of its span, to later times or earlier ones.
TimeWindow panned(const TimeWindow& window, bool later);

// The window moved the least that brings `t` inside it, with a quarter of the span to spare on
// that side; the window itself when `t` is inside already.
TimeWindow brought_to(const TimeWindow& window, double t);

}  // namespace vw
