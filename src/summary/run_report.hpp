// The run report: a head line, the calls, agent runs, agent tools and problems tables and closing lines,
// built from the watch state for the end of a run and for the Summary screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/watch_state.hpp"
#include "summary/function_order.hpp"

namespace vw {

// How the Summary screen shows a line; printing ignores it.
enum class ReportStyle : uint8_t {
    Head = 0,       // the head line
    Section = 1,    // "CALLS", "AGENT RUNS", "AGENT TOOLS", "PROBLEMS"
    Headings = 2,   // a table's column headings
    Row = 3,        // a table row without failures, and the closing lines
    FailedRow = 4,  // a table row counting at least one failure
    Note = 5,       // "No vorda calls or agent runs yet." and the dropped-calls line
    Empty = 6,      // an empty line
};

// What a table row of the report stands for: a function by its full name, or an agent run (the
// first of its group) by its call key.
struct ReportRow {
    enum class Kind : std::uint8_t { Function, Run };
    Kind kind = Kind::Function;
    std::string text;

    bool operator==(const ReportRow&) const = default;
};

struct ReportLine {
    std::string text;  // without a line end
    ReportStyle style = ReportStyle::Row;
    std::optional<ReportRow> row;  // the function or agent run a table row stands for

    bool operator==(const ReportLine&) const = default;
};

using ReportLines = std::vector<ReportLine>;

// What the report takes from the state apart from the clock, so that a report at a later clock
// need not format it again. Valid until the state changes (WatchState::changes).
struct ReportBasis {
    ReportLines calls;         // the calls table
    ReportLines tools;         // the agent tools table
    ReportLines problems;      // the problems table
    double model_seconds = 0;  // of the functions, then of the runs that time it apart
    std::size_t width = 0;     // the tables are laid out to (see build_report)
};
// The calls table sorted by `order` (see build_report).
ReportBasis report_basis(const WatchState& state, FunctionOrder order = FunctionOrder::FirstSeen,
                         std::size_t width = 0);

// `suffix` is appended to the head line as it is (callers pass only their own texts).
// `show_wall_time` picks the wall-time head line and adds the "In vorda:" line.
// Every text that comes from the events is cleaned before it is placed. `order` sorts the calls
// table, its column heading marked "▼"; FirstSeen keeps the report's own order, by total time.
// `skipped_lines`, the source's lines that were not events, adds the "Skipped:" line at the end
// when it is not 0. With a `width` (the Summary screen's), each table's columns are as wide as
// their widest figure and the optional ones that do not fit whole in it are left out, rightmost
// first, so that no figure or heading is cut at the screen's edge; 0 lays the tables out with the
// printed report's fields.
ReportLines build_report(const WatchState& state, std::string_view suffix, bool show_wall_time,
                         FunctionOrder order = FunctionOrder::FirstSeen, std::uint64_t skipped_lines = 0,
                         std::size_t width = 0);

// The same report from a basis taken of `state` as it stands, at the state's clock.
ReportLines build_report(const ReportBasis& basis, const WatchState& state, std::string_view suffix,
                         bool show_wall_time, std::uint64_t skipped_lines = 0);

// The head line: the wall time with `show_wall_time`, else the numbers of calls and runs; then `suffix`.
std::string report_head(const WatchState& state, double wall_seconds, std::string_view suffix, bool show_wall_time);

// "Skipped:       {} lines that were not vorda events" (one line: "1 line that was not a vorda event").
std::string skipped_lines_text(std::uint64_t count);

}  // namespace vw
