#include "screens/overview_screen.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "kit/columns.hpp"
#include "kit/common_lines.hpp"
#include "kit/palette.hpp"
#include "kit/text.hpp"
#include "screens/call_text.hpp"
#include "state/durations.hpp"
#include "summary/function_order.hpp"
#include "summary/words.hpp"
#include "text/clean_text.hpp"
#include "text/format.hpp"
#include "text/width.hpp"

namespace vw {
namespace {

Style bold() { return attr_style(Attr::Bold); }

// Widths of the columns that do not follow the frame width.
constexpr std::size_t marker_width = 3;               // the selection marker start_row puts first
constexpr std::size_t lead_width = marker_width + 1;  // the marker and an icon: a spinner, ✓ or ✗
constexpr std::size_t function_width = 17;
constexpr std::size_t agent_width = 15;
constexpr std::size_t task_width = 31;
constexpr std::size_t feed_name_width = 15;
constexpr std::size_t time_of_day_width = 8;  // "hh:mm:ss"

// Spans most rows hold (the function table's: the marker, the name and the figures with their
// gaps), reserved at once.
constexpr std::size_t row_spans = 10;

// `width` − `used`, but never below `floor`.
std::size_t stretch(std::uint16_t width, std::size_t used, std::size_t floor) {
    // Compared before subtracting because the values are unsigned: width 100 with 62 used gives
    // 38, while width 50 gives 0 and so the floor.
    return std::max(floor, width > used ? width - used : std::size_t{0});
}

// Whether the selected row has a key of this kind and text; compared in place so that no key is
// built for each row.
bool is_selected(const App& app, RowKey::Kind kind, std::string_view text) {
    const std::optional<RowKey>& key = app.rows.selected;
    return key && key->kind == kind && key->text == text;
}

bool is_selected(const App& app, const RowKey& key) { return app.rows.selected == key; }

// Gives each row its own key: the rows of one call or run (its row in flight or among the agents,
// its entries in the feed) are told apart by their place among them, counted from the top and
// kept in the key's index, so that one of them at a time is selected and marked.
class RowNumbers {
public:
    RowKey number(RowKey key) {
        std::size_t& seen = seen_[std::pair(key.kind, key.text)];
        key.index = seen++;
        return key;
    }

private:
    std::map<std::pair<RowKey::Kind, std::string>, std::size_t> seen_;
};

// A data row's first span; a selected row also gets the selected-row line style.
Line start_row(bool selected) {
    Line line;
    line.spans.reserve(row_spans);
    line.push(Span::borrowed(selected ? " ▸ " : "   ", Tone::Accent));
    if (selected) line.style = look_style(Look::SelectedRow);
    return line;
}

std::string duration_or_dash(const std::optional<double>& seconds) {
    return seconds ? format_duration(*seconds) : std::string("-");
}

// ---- calls in flight -------------------------------------------------------------------------

// The oldest in-flight calls, found in one pass over them: a short list kept in order by
// `started` (total order), a later call going after the ones with an equal time.
struct OldestInFlight {
    // Borrowed pointers into the state's records; only the first `shown` of them are set.
    std::array<const CallRecord*, overview_in_flight_rows> calls{};
    std::size_t shown = 0;
    // Counts the calls that found no place as well, for the section's title.
    std::size_t total = 0;

    // One step of an insertion sort with a fixed capacity. With room for 3 and starts 1, 4, 6 in
    // place, a call started at 2 stops at position 1, moves 4 to the end over 6, and leaves 1, 2,
    // 4.
    void offer(const CallRecord& call) {
        ++total;
        std::size_t pos = shown;
        while (pos > 0 && duration_less(call.started, calls[pos - 1]->started)) --pos;
        // The list is full and this call is no older than its last entry: it is counted but not
        // kept.
        if (pos >= calls.size()) return;
        // While there is room this is the first free place; once full it is the last entry, which
        // the shift overwrites.
        const std::size_t last = std::min(shown, calls.size() - 1);
        for (std::size_t i = last; i > pos; --i) calls[i] = calls[i - 1];
        calls[pos] = &call;
        shown = std::min(shown + 1, calls.size());
    }
};

OldestInFlight oldest_in_flight(const WatchState& state) {
    OldestInFlight found;
    for (const auto& [order, call] : state.calls_in_flight()) found.offer(*call);
    return found;
}

// How long a call of this function is expected to take: its p95, at least a second; this long
// before the function has any duration.
constexpr double unknown_expected_seconds = 10.0;

double expected_seconds(const WatchState& state, const CallRecord& call) {
    const FunctionStats* stats = state.find_function(call.function);
    if (stats == nullptr) return unknown_expected_seconds;
    const std::optional<double> p95 = stats->p95();
    if (!p95) return unknown_expected_seconds;
    return std::max(1.0, *p95);  // a NaN p95 gives 1
}

// The columns of an in-flight row.
namespace flight_column {
// Positions in the list that in_flight_columns builds; the two have to keep the same order, or a
// value lands in another column's width and style.
enum : std::size_t { lead, function, inputs, attempt, elapsed, bar };
}

// The function and the inputs share what the figures leave by what they hold; the attempt and
// the bar are left out on a frame too narrow for them.
Columns in_flight_columns(std::uint16_t width, const OldestInFlight& found, double now) {
    std::size_t name = 0;
    std::size_t inputs = 0;
    std::size_t elapsed = 0;
    for (std::size_t i = 0; i < found.shown; ++i) {
        const CallRecord& call = *found.calls[i];
        name = std::max(name, text_width(clean_text(short_name(call.function))));
        inputs = std::max(inputs, text_width(clean_text(inputs_text(call.inputs))));
        elapsed = std::max(elapsed, format_duration(call.elapsed(now)).size());
    }
    return Columns(
        {{.width = lead_width},  // the marker and the spinner, pushed by the row
         {.width = function_width, .gap = 1, .style = bold(), .want = name, .flexible = true},
         {.width = 10, .share = 1, .gap = 1, .style = tone_style(Tone::Muted), .want = inputs},
         {.width = 11, .optional = true},  // " attempt N": its space takes the attempt's tone
         {.width = 7, .align = Align::Right, .style = tone_style(Tone::Plain), .want = elapsed, .spaced = true},
         {.width = 12, .gap = 2, .optional = true},
         {.width = 2, .optional = true}},  // never filled: the row stops two cells short of the edge
        width);
}

Line in_flight_row(const App& app, const Columns& cols, const CallRecord& call, const RowKey& key) {
    const double elapsed = call.elapsed(app.state.now());
    const bool retrying = !call.attempts.empty();
    Line line = start_row(is_selected(app, key));
    line.push(Span::borrowed(spinner_char(app.tick_count), Tone::Accent));
    cols.put(line, flight_column::function, short_name(call.function));
    cols.put(line, flight_column::inputs, inputs_text(call.inputs));
    cols.put(line, flight_column::attempt, fmt::format(" attempt {}", call.waiting_attempt()),
             retrying ? Tone::Warn : Tone::Muted);
    cols.put(line, flight_column::elapsed, format_duration(elapsed));
    cols.put(line, flight_column::bar, bar(elapsed / expected_seconds(app.state, call), cols.width(flight_column::bar)),
             retrying ? Tone::Warn : Tone::Accent);
    return line;
}

void push_in_flight(Body& body, const App& app, std::uint16_t width, RowNumbers& numbers) {
    const OldestInFlight found = oldest_in_flight(app.state);
    std::string detail = fmt::format("{} running", found.total);
    if (found.total > overview_in_flight_rows)
        detail += fmt::format(", {} more", found.total - overview_in_flight_rows);
    body.push(section_title("IN FLIGHT", detail));
    if (found.total == 0) {
        body.push(Line(Span::borrowed("   nothing waiting on a model", Tone::Faint)));
        return;
    }
    const Columns cols = in_flight_columns(width, found, app.state.now());
    for (std::size_t i = 0; i < found.shown; ++i) {
        const CallRecord& call = *found.calls[i];
        RowKey key = numbers.number(RowKey::call(call.key));
        Line line = in_flight_row(app, cols, call, key);
        body.push(std::move(line), Action::select(std::move(key)));
    }
}

// ---- functions ---------------------------------------------------------------------------------

// The columns of the function table.
namespace function_column {
// Positions in the list that function_columns builds. sorted_column returns them too, so a column
// added in one place only would also put the sort mark on the wrong heading.
enum : std::size_t { marker, name, calls, cached, retries, failed, mean, p95, model, recent };
}

// The column whose heading carries the sort mark. Total time has no column here: the FUNCTION
// heading names it instead (function_title).
std::optional<std::size_t> sorted_column(FunctionOrder order) {
    switch (order) {
        case FunctionOrder::Calls: return function_column::calls;
        case FunctionOrder::P95: return function_column::p95;
        case FunctionOrder::Failures: return function_column::failed;
        // First-seen order gets no mark at all, neither on a column nor in the FUNCTION title.
        case FunctionOrder::FirstSeen:
        case FunctionOrder::Total: break;
    }
    return std::nullopt;
}

std::string_view function_title(FunctionOrder order) {
    // The longer title takes 15 cells and so still fits the 17 of its column.
    return order == FunctionOrder::Total ? "FUNCTION ▼total" : "FUNCTION";
}

// The texts of one function row, made before the table is laid out so that each column can be
// as wide as what it holds.
struct FunctionCells {
    const FunctionStats* f = nullptr;
    std::string name;
    std::string calls;
    std::string mean;
    std::string p95;
    std::string model;
    std::string recent;
};

FunctionCells function_cells(const FunctionStats& f) {
    FunctionCells c;
    c.f = &f;
    c.name = short_name(f.name);
    c.calls = std::to_string(f.calls);
    c.mean = duration_or_dash(f.mean());
    c.p95 = duration_or_dash(f.p95());
    c.model = format_duration(f.model_seconds);
    sparkline_into(c.recent, f.recent, [](const RecentResult& r) { return r.duration; });
    return c;
}

// The widest text of the rows in one column.
template <typename Get>
std::size_t widest(const std::vector<FunctionCells>& rows, Get get) {
    std::size_t w = 0;
    for (const FunctionCells& r : rows) w = std::max(w, text_width(get(r)));
    return w;
}

// The name, CALLS and FAILED always stand; the other figures are left out from the right when
// the width cannot hold them whole.
Columns function_columns(FunctionOrder order, std::uint16_t width, const std::vector<FunctionCells>& rows) {
    const auto figure = [](std::string_view title, std::size_t cells, Tone tone, std::size_t want, bool optional) {
        return Column{.title = title,
                      .width = cells,
                      .align = Align::Right,
                      .style = tone_style(tone),
                      .want = want,
                      .optional = optional,
                      .spaced = true};
    };
    const auto count_want = [&](std::uint32_t FunctionStats::*field) {
        std::size_t w = 0;
        for (const FunctionCells& r : rows) w = std::max(w, std::to_string(r.f->*field).size());
        return w;
    };
    const std::size_t recent = widest(rows, [](const FunctionCells& r) { return r.recent; });
    return Columns(
        {{.width = marker_width},  // pushed by the row
         {.title = function_title(order),
          .width = function_width,
          .style = bold(),
          .want = widest(rows, [](const FunctionCells& r) { return r.name; }),
          .flexible = true,
          .spaced = true},
         figure("CALLS", 6, Tone::Plain, widest(rows, [](const FunctionCells& r) { return r.calls; }), false),
         figure("CACHED", 8, Tone::Info, count_want(&FunctionStats::cached), true),
         figure("RETRIES", 9, Tone::Warn, count_want(&FunctionStats::retries), true),
         figure("FAILED", 8, Tone::Bad, count_want(&FunctionStats::failed), false),
         figure("MEAN", 10, Tone::Plain, widest(rows, [](const FunctionCells& r) { return r.mean; }), true),
         figure("P95", 10, Tone::Plain, widest(rows, [](const FunctionCells& r) { return r.p95; }), true),
         figure("MODEL", 10, Tone::Muted, widest(rows, [](const FunctionCells& r) { return r.model; }), true),
         {.title = "RECENT",
          .width = std::max<std::size_t>(recent, 6),
          .gap = 3,
          .fill = Fill::AsIs,
          .optional = true}},
        width);
}

// Counts print in their column's tone; a count of 0 fades.
void put_count(Line& line, const Columns& cols, std::size_t column, std::uint32_t n) {
    if (n != 0)
        cols.put(line, column, std::to_string(n));
    else
        cols.put(line, column, "0", Tone::Faint);
}

Line function_row(const App& app, const Columns& cols, const FunctionCells& cells) {
    const FunctionStats& f = *cells.f;
    Line line = start_row(is_selected(app, RowKey::Kind::Function, f.name));
    cols.put(line, function_column::name, cells.name);
    cols.put(line, function_column::calls, cells.calls);
    put_count(line, cols, function_column::cached, f.cached);
    put_count(line, cols, function_column::retries, f.retries);
    put_count(line, cols, function_column::failed, f.failed);
    cols.put(line, function_column::mean, cells.mean);
    cols.put(line, function_column::p95, cells.p95);
    cols.put(line, function_column::model, cells.model);
    const bool any_failed = std::any_of(f.recent.begin(), f.recent.end(), [](const RecentResult& r) { return !r.ok; });
    cols.put(line, function_column::recent, cells.recent, any_failed ? Tone::Warn : Tone::Accent);
    return line;
}

// How many of `count` functions the table lists: up to 8, or more when the body is tall enough
// that the table and the feed below it can each have half of the rows the other sections leave.
// A table that hides functions gives its hint line a row of its own where the body is short, so
// that the sections below keep theirs (down to 3 rows of functions).
std::size_t function_rows(const App& app, std::uint16_t height, std::size_t above, std::size_t count) {
    // Below the table: a blank, the agents title and rows, a blank, the activity line, a blank and
    // the events title.
    std::size_t agents = std::min(app.state.running_runs().size(), overview_agent_rows);
    if (agents == 0) agents = 1;  // the last run, or the "no agent runs yet" note
    const std::size_t below = 1 + 1 + agents + 1 + 1 + 1 + 1;
    const std::size_t room = height > above + below ? height - above - below : 0;
    const std::size_t rows = std::max(overview_function_rows, room / 2);
    if (count <= rows || rows < room) return rows;
    return std::max<std::size_t>(3, room > 0 ? room - 1 : 0);
}

void push_functions(Body& body, const App& app, std::uint16_t width, std::uint16_t height) {
    if (app.state.functions().empty()) {
        const Columns cols = function_columns(app.function_order, width, {});
        body.push(cols.heading(look_style(Look::Heading), sorted_column(app.function_order)));
        body.push(Line(Span::borrowed("   no calls yet", Tone::Faint)));
        return;
    }
    // Functions are few (one per decorated function of the program): sorting them per frame is cheap.
    std::vector<const FunctionStats*> functions;
    functions.reserve(app.state.functions().size());
    for (const FunctionStats& f : app.state.functions()) functions.push_back(&f);
    sort_functions(functions, app.function_order);
    // The heading's line is counted with those above the rows.
    const std::size_t rows = function_rows(app, height, body.size() + 1, functions.size());
    std::optional<std::size_t> selected;
    if (functions.size() > rows) {
        for (std::size_t i = 0; i < functions.size(); ++i) {
            if (is_selected(app, RowKey::Kind::Function, functions[i]->name)) {
                selected = i;
                break;
            }
        }
    }
    const std::size_t start = function_window_start(functions.size(), selected, rows);
    const std::size_t end = std::min(functions.size(), start + rows);
    std::vector<FunctionCells> cells;
    cells.reserve(end - start);
    for (std::size_t i = start; i < end; ++i) cells.push_back(function_cells(*functions[i]));
    const Columns cols = function_columns(app.function_order, width, cells);
    body.push(cols.heading(look_style(Look::Heading), sorted_column(app.function_order)));
    for (const FunctionCells& c : cells) {
        body.push(function_row(app, cols, c), Action::select(RowKey::function(c.f->name)));
    }
    if (const std::size_t hidden = functions.size() - cells.size(); hidden > 0) {
        body.push(Line(Span(fmt::format("   +{} more {}: 4 Summary", hidden, hidden == 1 ? "function" : "functions"),
                            Tone::Faint)));
    }
}

// ---- agents ------------------------------------------------------------------------------------

// "{:<7} {}" with the tool padded to seven cells; both texts are cleaned first so that the
// padding counts the cells that will show.
constexpr std::size_t tool_cells = 7;

std::string tool_text(const ToolUse& use) {
    std::string out = clean_text(use.tool);
    const std::size_t w = text_width(out);
    if (w < tool_cells) out.append(tool_cells - w, ' ');
    out += ' ';
    out += clean_text(use.target);
    return out;
}

struct RunState {
    std::string text;
    Tone tone;
};

// The order of the tests is the precedence: an outcome wins over whatever the waiting flag and the
// current tool still hold, and waiting wins over a tool.
RunState run_state(const AgentRun& run) {
    if (run.outcome) {
        if (run.outcome->ok) return {fmt::format("finished · {} steps", run.outcome->steps), Tone::Good};
        return {"failed: " + run.outcome->error.value_or(""), Tone::Bad};
    }
    if (run.waiting_for_model) return {"model   waiting for reply", Tone::Info};
    if (!run.current_tool) return {"working", Tone::Muted};
    return {tool_text(*run.current_tool), Tone::Accent};
}

// The columns of an agent row.
namespace agent_column {
// Positions in the list that agent_columns builds, in the same order.
enum : std::size_t { lead, agent, task, step, state, time };
}

// The agent, the task and the state share what the rest leave by what they hold; the step takes
// no room when no listed run is running, and is left out on a frame too narrow for it.
// How long a run has been idle while running, or took once ended.
double run_seconds(const AgentRun& run, double now) {
    return run.running() ? now - run.last_active : run.outcome->ended - run.started;
}

Columns agent_columns(std::uint16_t width, std::span<const AgentRun* const> runs, double now) {
    std::size_t agent = 0;
    std::size_t task = 0;
    std::size_t state = 0;
    std::size_t time = 0;
    bool running = false;
    for (const AgentRun* run : runs) {
        running = running || run->running();
        agent = std::max(agent, text_width(clean_text(run->agent)));
        task = std::max(task, text_width(clean_text(run_signature(*run))));
        state = std::max(state, text_width(clean_text(run_state(*run).text)));
        time = std::max(time, format_duration(run_seconds(*run, now)).size());
    }
    return Columns({{.width = lead_width},  // the marker and the run's icon, pushed by the row
                    {.width = agent_width, .gap = 1, .style = bold(), .want = agent, .flexible = true},
                    {.width = task_width,
                     .gap = 1,
                     .style = tone_style(Tone::Muted),
                     .want = task,
                     .flexible = true,
                     .spaced = true},
                    // " step N", only while a listed run is running.
                    {.width = running ? std::size_t{9} : 0, .style = tone_style(Tone::Plain), .optional = true},
                    {.width = 10, .share = 1, .want = state},
                    {.width = 8, .align = Align::Right, .style = tone_style(Tone::Muted), .want = time, .spaced = true},
                    {.width = 1, .optional = true}},  // never filled: the row stops a cell short of the edge
                   width);
}

Line agent_row(const App& app, const Columns& cols, const AgentRun& run, const RowKey& key) {
    Line line = start_row(is_selected(app, key));
    if (run.running())
        line.push(Span::borrowed(spinner_char(app.tick_count), Tone::Accent));
    else if (run.outcome->ok)
        line.push(Span::borrowed("✓", Tone::Good));
    else
        line.push(Span::borrowed("✗", Tone::Bad));
    cols.put(line, agent_column::agent, run.agent);
    cols.put(line, agent_column::task, run_signature(run));
    cols.put(line, agent_column::step, run.running() ? fmt::format(" step {}", run.steps.size() + 1) : std::string());
    const RunState state = run_state(run);
    cols.put(line, agent_column::state, state.text, state.tone);
    cols.put(line, agent_column::time, format_duration(run_seconds(run, app.state.now())));
    return line;
}

void push_agents(Body& body, const App& app, std::uint16_t width, RowNumbers& numbers) {
    const RecordList<AgentRun> runs = app.state.runs();
    std::array<const AgentRun*, overview_agent_rows> shown{};
    std::size_t count = 0;
    const std::size_t running = app.state.running_runs().size();
    for (const auto& [order, run] : app.state.running_runs()) {
        if (count == shown.size()) break;
        shown[count++] = run;
    }
    if (running == 0 && !runs.empty()) shown[count++] = &runs.back();

    body.push(section_title("AGENTS", fmt::format("{} running", running)));
    if (runs.empty()) {
        body.push(Line(Span::borrowed("   no agent runs yet", Tone::Faint)));
        return;
    }
    const Columns cols = agent_columns(width, std::span<const AgentRun* const>(shown).first(count), app.state.now());
    for (std::size_t i = 0; i < count; ++i) {
        RowKey key = numbers.number(RowKey::run(shown[i]->key));
        Line line = agent_row(app, cols, *shown[i], key);
        body.push(std::move(line), Action::select(std::move(key)));
    }
}

// ---- activity ----------------------------------------------------------------------------------

// The ACTIVITY sparkline: one cell a second, as many seconds as the frame has cells beyond the
// room kept for the line's words and its overlap figure, within these bounds.
constexpr std::size_t activity_room = 62;
constexpr std::size_t activity_fewest_seconds = 10;
constexpr std::size_t activity_most_seconds = 90;

void push_activity(Body& body, const App& app, std::uint16_t width) {
    std::size_t n = std::min(activity_most_seconds, stretch(width, activity_room, activity_fewest_seconds));
    // The words before the sparkline, counted with a seconds' figure of two digits; a frame too
    // narrow for the sparkline beside them gets one of fewer seconds, never one cut at the edge.
    constexpr std::size_t activity_words = 41;
    if (activity_words + n >= width) n = width > activity_words + 1 ? width - activity_words - 1 : 0;
    const std::vector<double> values = activity_values(app.state, n);
    Line line;
    line.push(Span::borrowed(" ", Tone::Plain));
    line.push(Span::borrowed("ACTIVITY", look_style(Look::Heading)));
    line.push(Span(fmt::format("  results per second, last {}s  ", n), Tone::Muted));
    line.push(Span(sparkline(values), Tone::Accent));
    const BusyTime busy = app.state.busy_time();
    if (busy.union_seconds > 0) {
        const double overlap = busy.sum_seconds / busy.union_seconds;
        // Spans of absurd lengths can make the ratio infinite; a figure that means nothing is left
        // out, and so is one the frame has no room for whole.
        std::string text = fmt::format("   overlap {:.1f}x", overlap);
        if (std::isfinite(overlap) && line_width(line) + text_width(text) <= width) {
            line.push(Span(std::move(text), Tone::Muted));
        }
    }
    body.push(std::move(line));
}

// ---- events ------------------------------------------------------------------------------------

struct FeedLook {
    std::string_view icon;
    Tone icon_tone;
    Tone text_tone;
};

// Only entries that went wrong tone their text as well: a failed attempt as a warning, a failed
// call, a denied step or a failed run as bad. The others differ by icon alone.
FeedLook feed_look(FeedKind kind) {
    switch (kind) {
        case FeedKind::CallOk: return {"✓", Tone::Good, Tone::Plain};
        case FeedKind::CallCached: return {"◆", Tone::Info, Tone::Plain};
        case FeedKind::AttemptFailed: return {"↻", Tone::Warn, Tone::Warn};
        case FeedKind::CallFailed: return {"✗", Tone::Bad, Tone::Bad};
        case FeedKind::RunStarted: return {"▶", Tone::Accent, Tone::Plain};
        case FeedKind::StepDone: return {"·", Tone::Muted, Tone::Plain};
        case FeedKind::StepDenied: return {"⊘", Tone::Bad, Tone::Bad};
        case FeedKind::RunFinished: return {"✓", Tone::Good, Tone::Plain};
        case FeedKind::RunFailed: return {"✗", Tone::Bad, Tone::Bad};
    }
    // Reached only by a value outside the enumerators, which then looks like a finished step.
    return {"·", Tone::Muted, Tone::Plain};
}

// A link that is not to a call is taken as one to a run.
RowKey link_key(const FeedLink& link) {
    return link.kind == LinkKind::Call ? RowKey::call(link.key) : RowKey::run(link.key);
}

namespace feed_column {
enum : std::size_t { lead, time, icon, name, text, right };
}

// The name and the text share what the rest leave by what they hold.
std::string feed_right(const FeedEntry& entry) {
    if (entry.kind == FeedKind::CallCached) return "cached";
    return entry.duration ? format_duration(*entry.duration) : std::string();
}

Columns feed_columns(std::uint16_t width, std::size_t name, std::size_t text, std::size_t right) {
    return Columns({{.width = marker_width},  // pushed by the row
                    {.width = time_of_day_width, .style = tone_style(Tone::Muted)},
                    {.width = 1, .gap = 2},
                    {.width = feed_name_width, .gap = 1, .style = bold(), .want = name, .flexible = true},
                    {.width = 0, .share = 1, .gap = 1, .want = text},
                    {.width = 8, .align = Align::Right, .want = right, .spaced = true},
                    {.width = 1}},  // never filled: the row stops a cell short of the edge
                   width);
}

Line feed_row(const App& app, const Columns& cols, const FeedEntry& entry, const RowKey& key) {
    const FeedLook look = feed_look(entry.kind);
    Line line = start_row(is_selected(app, key));
    cols.put(line, feed_column::time, format_time_of_day(entry.t));
    cols.put(line, feed_column::icon, look.icon, look.icon_tone);
    cols.put(line, feed_column::name, short_name(entry.name));
    cols.put(line, feed_column::text, feed_text(entry), look.text_tone);
    cols.put(line, feed_column::right, feed_right(entry),
             entry.kind == FeedKind::CallCached ? Tone::Info : Tone::Muted);
    return line;
}

void push_events(Body& body, const App& app, std::uint16_t width, std::uint16_t height, RowNumbers& numbers) {
    body.push(section_title("EVENTS", ""));
    if (body.size() >= height) return;
    const auto& feed = app.state.feed();
    const std::size_t rows = std::min<std::size_t>(height - body.size(), feed.size());
    std::size_t name = 0;
    std::size_t text = 0;
    std::size_t right = 0;
    for (std::size_t i = feed.size() - rows; i < feed.size(); ++i) {
        name = std::max(name, text_width(clean_text(short_name(feed[i].name))));
        text = std::max(text, text_width(clean_text(feed_text(feed[i]))));
        right = std::max(right, feed_right(feed[i]).size());
    }
    const Columns cols = feed_columns(width, name, text, right);
    for (std::size_t i = feed.size() - rows; i < feed.size(); ++i) {
        RowKey key = numbers.number(link_key(feed[i].link));
        Line line = feed_row(app, cols, feed[i], key);
        body.push(std::move(line), Action::select(std::move(key)));
    }
}

}  // namespace

std::size_t function_window_start(std::size_t count, std::optional<std::size_t> selected, std::size_t rows) {
    if (count <= rows || !selected || *selected >= count) return 0;
    const std::size_t back = rows / 2;
    const std::size_t from = *selected > back ? *selected - back : 0;
    return std::min(count - rows, from);
}

// The last value is the second the clock is in, and each place before it is one second earlier: n
// = 10 at 100.7 covers seconds 91 to 100.
std::vector<double> activity_values(const WatchState& state, std::size_t n) {
    std::vector<double> values(n, 0.0);
    if (n == 0) return values;
    const std::map<std::int64_t, std::uint32_t>& activity = state.activity();
    // floor rather than a cast, which would round toward zero and put -0.5 in second 0 instead of
    // -1.
    const std::int64_t last = saturate_i64(std::floor(state.now()));
    // Seconds before the smallest integer do not exist: their values stay 0.
    const std::uint64_t span = n - 1;
    // The distance from the smallest integer to `last`, taken unsigned because the signed
    // difference could overflow. With `last` 3 above the smallest and n = 10, room is 3 and span
    // 9, so the first 6 values are missing.
    const std::uint64_t room =
        static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::min());
    const std::size_t missing = room < span ? static_cast<std::size_t>(span - room) : 0;
    // Leaving out the missing seconds keeps this subtraction in range. The loop then walks the map
    // and the values forward together, so one search is enough.
    auto it = activity.lower_bound(last - static_cast<std::int64_t>(span - missing));
    for (std::size_t i = missing; i < n && it != activity.end(); ++i) {
        const std::int64_t second = last - static_cast<std::int64_t>(span - i);
        while (it != activity.end() && it->first < second) ++it;
        // A second without an entry keeps its 0, and the iterator waits at the later entry until
        // the loop reaches it.
        if (it != activity.end() && it->first == second) values[i] = it->second;
    }
    return values;
}

Body draw_overview(const App& app, std::uint16_t width, std::uint16_t height) {
    Body body;
    RowNumbers numbers;
    push_in_flight(body, app, width, numbers);
    body.push(Line());
    push_functions(body, app, width, height);
    body.push(Line());
    push_agents(body, app, width, numbers);
    body.push(Line());
    push_activity(body, app, width);
    body.push(Line());
    push_events(body, app, width, height, numbers);
    return body;
}

}  // namespace vw
