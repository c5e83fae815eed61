#include "screens/timeline_screen.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/search.hpp"
#include "app/timeline_moves.hpp"
#include "kit/common_lines.hpp"
#include "kit/palette.hpp"
#include "kit/text.hpp"
#include "screens/call_text.hpp"
#include "screens/timeline_bar.hpp"
#include "text/clean_text.hpp"
#include "text/format.hpp"
#include "text/width.hpp"

namespace vw {

namespace {

// A row: " ▸ " on the current one, its icon and a space, the label, a space, the bar, a space, and
// its time so far on the right.
constexpr std::uint16_t lead_cells = 5;
constexpr std::uint16_t time_cells = 8;
constexpr std::uint16_t gap_cells = 2;  // after the label, and before the time
// The title, the axis and the lane stand above the rows.
constexpr std::size_t head_lines = 3;

constexpr std::string_view lane_label = "in flight";
constexpr std::string_view axis_label = "UTC";

constexpr std::array<std::string_view, 8> levels = {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};

std::string_view label_of(const TimelineRow& row) {
    return row.call != nullptr ? short_name(row.call->function) : std::string_view(row.run->agent);
}

double seconds_of(const TimelineRow& row, double now) { return row.end_at(now) - row.start; }

struct Icon {
    std::string_view glyph;
    Tone tone;
};

Icon icon_of(const TimelineRow& row, std::uint64_t tick) {
    if (row.open) return {spinner_char(tick), Tone::Accent};
    if (row.call != nullptr) {
        const CallOutcome& o = *row.call->outcome;
        if (o.ok && o.cached) return {"◆", Tone::Info};
        if (!o.ok) return {"✗", Tone::Bad};
        const bool retried = std::any_of(row.call->attempts.begin(), row.call->attempts.end(),
                                         [](const AttemptRecord& a) { return !a.ok; });
        return {"✓", retried ? Tone::Warn : Tone::Good};
    }
    return row.run->outcome->ok ? Icon{"✓", Tone::Good} : Icon{"✗", Tone::Bad};
}

std::string title_detail(const App& app, const TimelineRows& rows, const std::optional<Gap>& gap) {
    const std::size_t calls = rows.calls();
    const std::size_t runs = rows.size() - calls;
    std::string detail =
        fmt::format("{} {}, {} {}", calls, calls == 1 ? "call" : "calls", runs, runs == 1 ? "run" : "runs");
    std::string filters;
    const auto add = [&filters](std::string_view part) {
        if (!filters.empty()) filters += ", ";
        filters += part;
    };
    if (app.function_filter) add(fmt::format("function {}", short_name(*app.function_filter)));
    if (app.failures_only) add("only retries and failures");
    if (const std::string_view search = active_search(app); !search.empty()) add(fmt::format("/ {}", search));
    // The filters come from event data: the title must not carry control characters.
    if (!filters.empty()) detail += "  ·  " + clean_text(filters);
    if (gap) {
        detail += "  ·  longest gap ";
        append_duration(detail, gap->seconds);
        detail += " at ";
        append_time_of_day(detail, gap->start);
    }
    if (!app.timeline.follow) detail += "  ·  End follows the clock";
    return detail;
}

// The axis: times of day at round steps, each label starting at its column.
Line axis_line(const ColumnMap& map, const TimeWindow& window, std::uint16_t bar_from) {
    std::string text(bar_from, ' ');
    text.replace(lead_cells, axis_label.size(), axis_label);
    std::size_t at = bar_from;  // the cell the text has reached
    for (const AxisTick& tick : axis_ticks(window, map.columns())) {
        const std::size_t column = bar_from + static_cast<std::size_t>(tick.column);
        if (column < at) continue;
        text.append(column - at, ' ');
        const std::string label = "╵" + format_time_of_day(tick.t);
        text += label;
        at = column + text_width(label);
    }
    return Line(Span(std::move(text), Tone::Muted));
}

// The lane: per column, how many calls and runs were in flight, scaled to the peak shown; "·"
// where none was, blank where nothing is known. The peak at the end.
Line lane_line(const Concurrency& lane, std::uint16_t label_cells, std::uint16_t bar_from) {
    Line line;
    line.push(Span(std::string(lead_cells, ' ')));
    line.push(Span(fit(lane_label, label_cells), Tone::Muted));
    line.push(Span(std::string(static_cast<std::size_t>(bar_from) - lead_cells - label_cells, ' ')));
    std::string blocks;
    std::string gaps;
    const auto flush = [&] {
        if (!blocks.empty()) line.push(Span(std::exchange(blocks, {}), Tone::Accent));
        if (!gaps.empty()) line.push(Span(std::exchange(gaps, {}), Tone::Faint));
    };
    for (const double level : lane.level) {
        if (level > 0) {
            if (!gaps.empty()) flush();
            const long n = std::lround(level / lane.peak * 7);
            blocks += levels[static_cast<std::size_t>(std::clamp(n, 0L, 7L))];
        } else {
            if (!blocks.empty()) flush();
            gaps += level < 0 ? " " : "·";
        }
    }
    flush();
    // Whole numbers as they are; a peak below ten that is not whole with its tenths.
    std::string peak = lane.peak >= 9.95 ? fmt::format("{:.0f}", lane.peak) : fmt::format("{:.1f}", lane.peak);
    if (peak.ends_with(".0")) peak.resize(peak.size() - 2);
    line.push(Span(fit_right(peak, time_cells + gap_cells / 2u), Tone::Muted));
    return line;
}

// Blank cells of a bar, borrowed by a stretch of them rather than copied: most of every bar.
constexpr std::string_view blanks =
    "                                                                                                    "
    "                                                                                                    "
    "                                                                                                    ";

// The bar's cells as spans, one per stretch of one tone (and of blanks).
void push_bar(Line& line, const std::vector<BarCell>& cells) {
    std::string text;
    std::size_t blank = 0;  // blank cells waiting, when `text` is empty
    Tone tone = Tone::Plain;
    const auto flush = [&] {
        if (!text.empty()) line.push(Span(std::exchange(text, {}), tone));
        for (; blank > 0; blank -= std::min(blank, blanks.size())) {
            line.push(Span::borrowed(blanks.substr(0, std::min(blank, blanks.size())), Tone::Plain));
        }
    };
    for (const BarCell& cell : cells) {
        if (cell.glyph == " " && cell.tone == Tone::Plain) {
            if (!text.empty()) flush();
            ++blank;
            continue;
        }
        if (blank > 0 || (cell.tone != tone && !text.empty())) flush();
        tone = cell.tone;
        text += cell.glyph;
    }
    flush();
}

Line row_line(const App& app, const TimelineRow& row, const ColumnMap& map, std::uint16_t label_cells, bool current) {
    const double now = app.state.now();
    const Icon icon = icon_of(row, app.tick_count);
    Line line;
    line.spans.reserve(12);  // the lead, the label, the time and a few stretches of the bar
    line.push(Span::borrowed(current ? " ▸ " : "   ", Tone::Accent));
    line.push(Span::borrowed(icon.glyph, icon.tone));
    line.push(Span::borrowed(" ", Tone::Plain));
    line.push(Span(fit(label_of(row), label_cells), attr_style(Attr::Bold)));
    line.push(Span(std::string(gap_cells / 2u, ' ')));
    push_bar(line, bar_cells(row, map, now, app.tick_count));
    line.push(Span(fit_right(format_duration(seconds_of(row, now)), time_cells + gap_cells / 2u), Tone::Muted));
    if (current) line.style = look_style(Look::SelectedRow);
    return line;
}

}  // namespace

std::uint16_t timeline_label_cells(std::uint16_t width, std::size_t want) {
    // The axis's and the lane's own labels always stand whole.
    const std::size_t least = std::max(text_width(lane_label), text_width(axis_label));
    const std::size_t most = std::max<std::size_t>(least, std::min<std::size_t>(width / 6, 24));
    return static_cast<std::uint16_t>(std::clamp<std::size_t>(want, least, most));
}

Body draw_timeline(const App& app, std::uint16_t width, std::uint16_t height, TimelineFrame& laid_out) {
    Body body;
    const TimelineRows& rows = timeline_rows(app);
    const double now = app.state.now();

    // The rows shown: the current one in view, the list scrolled by as little as that takes.
    const std::size_t room = height > head_lines ? height - head_lines : 0;
    const std::size_t shown = rows.size() <= room ? rows.size() : (room > 0 ? room - 1 : 0);
    const std::optional<std::size_t> current = current_timeline_position(rows, app.timeline.rows.selected);
    std::size_t top = std::min(app.timeline.rows.scroll, rows.size() - std::min(rows.size(), shown));
    if (current && *current < top) top = *current;
    if (current && shown > 0 && *current >= top + shown) top = *current - shown + 1;

    std::size_t want = 0;
    for (std::size_t i = top; i < top + shown; ++i)
        want = std::max(want, text_width(clean_text(label_of(rows.rows()[i]))));
    const std::uint16_t label_cells = timeline_label_cells(width, want);
    const std::uint16_t bar_from = lead_cells + label_cells + gap_cells / 2u;
    const std::size_t taken = bar_from + time_cells + gap_cells / 2u;
    const auto columns = static_cast<std::uint16_t>(width > taken ? width - taken : 1);
    const TimeWindow window = timeline_window(app, columns);
    const ColumnMap map(window, columns);
    laid_out = TimelineFrame{window, columns, top, shown};

    // The lane and the gap tell what the program did, whatever the rows are filtered to: every
    // call and run, those compaction took out of the list included.
    const TimelineRows& everything = all_timeline_rows(app);
    const double known = app.state.first_time().value_or(now);
    const std::optional<Gap> gap =
        longest_gap(everything, window, known, now, map.seconds_per_column(), app.state.dropped_busy());
    body.push(section_title("TIMELINE", title_detail(app, rows, gap)));
    if (rows.empty()) {
        const bool filtered = app.function_filter || app.failures_only || !active_search(app).empty();
        body.push(
            Line(Span::borrowed(filtered ? "   no calls or runs match" : "   no calls or runs yet", Tone::Faint)));
        return body;
    }
    body.push(axis_line(map, window, bar_from));
    body.push(
        lane_line(concurrency(everything, map, known, now, &app.state.dropped_in_flight()), label_cells, bar_from));
    for (std::size_t i = top; i < top + shown; ++i) {
        const TimelineRow& row = rows.rows()[i];
        body.push(row_line(app, row, map, label_cells, current == i), Action::select(row.key()));
    }
    if (shown < rows.size()) body.push(hidden_rows_rule(width, rows.size() - shown, "rows"));
    return body;
}

}  // namespace vw
