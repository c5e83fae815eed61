/*
 * Draws the Calls screen: a title with the count and filters, a histogram when one function is
 * listed, a window of call rows, and the selected call's detail below them, or that call alone
 * once it is opened. draw_calls runs it from the calls that visible_calls gives: it picks the
 * window first, measures only the rows inside it, fixes the column widths from them, then draws.
 * The window depends on how long the detail will be, so call_detail_lines has to agree line for
 * line with what push_detail writes. Everything reads the const App; choosing a row goes out as an
 * Action on its line.
 */
#include "screens/calls_screen.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "app/search.hpp"
#include "app/selection_lists.hpp"
#include "kit/columns.hpp"
#include "kit/common_lines.hpp"
#include "kit/match_marks.hpp"
#include "kit/palette.hpp"
#include "screens/call_text.hpp"
#include "screens/full_view.hpp"
#include "screens/list_window.hpp"
#include "state/latency_shape.hpp"
#include "text/clean_text.hpp"
#include "text/format.hpp"
#include "text/width.hpp"

namespace vw {
namespace {

Style bold() { return attr_style(Attr::Bold); }

// The bare count when nothing narrows the list, else the count and the filters joined by commas:
// "3 calls  ·  function f, only retries and failures, / abc". The search comes last, behind a
// slash.
std::string title_detail(const App& app, std::size_t count) {
    const std::string_view search = active_search(app);
    std::string calls = fmt::format("{} {}", count, count == 1 ? "call" : "calls");
    if (!app.function_filter && !app.failures_only && search.empty()) return calls;
    std::string filters;
    if (app.function_filter) filters = fmt::format("function {}", short_name(*app.function_filter));
    if (app.failures_only) {
        if (!filters.empty()) filters += ", ";
        filters += "only retries and failures";
    }
    if (!search.empty()) {
        if (!filters.empty()) filters += ", ";
        filters += "/ ";
        filters += search;
    }
    // The filter comes from event data: the title must not carry control characters.
    return fmt::format("{}  ·  {}", calls, clean_text(filters));
}

// The listed function's own figures, when the list is of one function that has durations: all of
// its calls not answered from the cache, those compacted away included.
const FunctionStats* listed_function(const App& app) {
    if (!app.function_filter) return nullptr;
    const FunctionStats* f = app.state.find_function(*app.function_filter);
    // A function without durations counts as none. title_line and histogram_line rely on this:
    // they dereference the percentiles, the maximum and the histogram without testing them.
    return f != nullptr && !f->durations.empty() ? f : nullptr;
}

// The title with the listed function's percentiles and maximum after it, as many as fit in
// `width`: the ones read least are left out first (p90, p99, max, p50, then p95), never cut.
Line title_line(const App& app, std::size_t count, std::uint16_t width) {
    const std::string detail = title_detail(app, count);
    Line line = section_title("CALLS", detail);
    const FunctionStats* f = listed_function(app);
    if (f == nullptr) return line;
    const LatencyShape& shape = app.cache.latency(*f);
    struct Figure {
        std::string text;
        int drop_order;  // the lowest goes first
    };
    std::vector<Figure> figures;
    const std::pair<std::string_view, double> ranks[] = {{"p50", 0.50}, {"p90", 0.90}, {"p95", 0.95}, {"p99", 0.99}};
    // Runs parallel to ranks, entry by entry: p50 gets 3, p90 gets 0, p95 gets 4 and p99 gets 1.
    // The maximum is pushed afterwards with 2, so a new rank needs an entry here and an order of
    // its own.
    const int drop_orders[] = {3, 0, 4, 1};
    for (std::size_t i = 0; i < std::size(ranks); ++i) {
        figures.push_back({fmt::format("{} {}", ranks[i].first, format_duration(*shape.percentile(ranks[i].second))),
                           drop_orders[i]});
    }
    figures.push_back({fmt::format("max {}", format_duration(*shape.max())), 2});
    // The columns taken before the first figure: a leading blank, CALLS, two blanks, the detail
    // and the separator. With "3 calls" that is 1 + 5 + 2 + 7 + 5 = 20.
    const std::size_t used = 1 + text_width("CALLS") + 2 + text_width(detail) + text_width("  ·  ");
    // Reads figures by reference, so each call sees what is left after an erase. Every figure adds
    // two columns for the gap, and the last gap is taken off again: five figures of 8 columns
    // after 20 used make 20 + 50 - 2 = 68.
    const auto total = [&] {
        std::size_t w = used;
        for (const Figure& fig : figures) w += fig.text.size() + 2;
        return w - 2;
    };
    // Drops one figure a round until the line fits. At 68 columns needed and a width of 60, p90
    // goes and 58 remain. Erasing keeps the others in their order, so the figures still read from
    // p50 up to max.
    while (!figures.empty() && total() > width) {
        figures.erase(std::min_element(figures.begin(), figures.end(),
                                       [](const Figure& a, const Figure& b) { return a.drop_order < b.drop_order; }));
    }
    if (figures.empty()) return line;
    std::string text;
    for (const Figure& fig : figures) {
        if (!text.empty()) text += "  ";
        text += fig.text;
    }
    line.push(Span::borrowed("  ·  ", Tone::Muted));
    line.push(Span(std::move(text), Tone::Plain));
    return line;
}

// "   {shortest} ▁▃█▅▂ {longest}  ·  p95 in {from}–{to}": how the listed function's durations
// spread over buckets that grow by one factor, the p95's bucket in the warning tone. The buckets
// take what the labels leave, up to 32; the p95's range goes first when there is no room.
std::optional<Line> histogram_line(const App& app, std::uint16_t width) {
    const FunctionStats* f = listed_function(app);
    if (f == nullptr) return std::nullopt;
    const LatencyShape& shape = app.cache.latency(*f);
    constexpr std::size_t most = 32;
    constexpr std::size_t least = 8;
    // Read only for its lowest and highest duration: their labels must be known before the room
    // for the buckets can be worked out.
    const std::optional<LatencyHistogram> probe = shape.histogram(most);
    const std::string low = format_duration(probe->low);
    const std::string high = format_duration(probe->high);
    // Three blanks, the low label, a blank, then after the buckets a blank and the high label. Two
    // labels of 4 columns make 13.
    const std::size_t labels = 3 + low.size() + 1 + 1 + high.size();
    // The sizes are unsigned, so a width below the labels has to become 0 here instead of wrapping
    // round to a huge room.
    const std::size_t room = width > labels ? width - labels : 0;
    std::size_t buckets = std::min(most, room);
    // A first histogram, needed to learn how wide the p95 range text is. The room can be 0, so at
    // least one bucket is asked for; such a line is given up further down.
    std::optional<LatencyHistogram> h = shape.histogram(std::max<std::size_t>(buckets, 1));
    std::string p95_range = fmt::format("  ·  p95 in {}–{}", format_duration(h->lower_edge(h->p95_bucket)),
                                        format_duration(h->upper_edge(h->p95_bucket)));
    // The range stays only if 8 buckets still fit beside it. At width 45 with labels of 13, the
    // room is 32; a range of 21 needs 29, so it stays and leaves 11 buckets. At width 30 the room
    // is 17, the range goes, and the buckets get all 17.
    if (room >= least + text_width(p95_range)) {
        buckets = std::min(most, room - text_width(p95_range));
        h = shape.histogram(buckets);
        // The bucket edges move with the number of buckets, so the range is written again from the
        // new histogram; the first text could name edges that are not drawn.
        p95_range = fmt::format("  ·  p95 in {}–{}", format_duration(h->lower_edge(h->p95_bucket)),
                                format_duration(h->upper_edge(h->p95_bucket)));
    } else {
        p95_range.clear();
    }
    // Tested after the range had its chance to go, so the whole line is dropped only when the
    // labels alone leave fewer than 8 columns, as at width 20, where 7 are left.
    if (buckets < least) return std::nullopt;
    static constexpr std::string_view blocks[] = {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
    const std::uint64_t top = *std::max_element(h->counts.begin(), h->counts.end());
    // The bar is gathered in three pieces, below, at and above the p95's bucket, because each span
    // has one tone.
    std::string before;
    std::string after;
    std::string mark;
    for (std::size_t i = 0; i < h->counts.size(); ++i) {
        // With a top of 10, a count of 1 gives 7 / 10 = 0, the lowest block; 5 gives 39 / 10 = 3,
        // the fourth; 10 gives 79 / 10 = 7, the full one. The division runs only for a count above
        // 0, and then top is at least 1.
        const std::uint64_t c = h->counts[i];
        // An empty bucket stays blank and a full one is a whole block; any other shows at least ▁.
        const std::string_view cell = c == 0 ? " " : blocks[std::min<std::uint64_t>(7, (8 * c - 1) / top)];
        (i < h->p95_bucket ? before : i == h->p95_bucket ? mark : after) += cell;
    }
    Line line(Span(fmt::format("   {} ", low), Tone::Muted));
    line.push(Span(std::move(before), Tone::Accent));
    line.push(Span(std::move(mark), Tone::Warn));
    line.push(Span(std::move(after), Tone::Accent));
    line.push(Span(fmt::format(" {}", high), Tone::Muted));
    if (!p95_range.empty()) line.push(Span(std::move(p95_range), Tone::Muted));
    return line;
}

// Also true for a call with no attempts. call_detail_lines depends on that, since
// retries_cost_line gives no line then either.
bool every_attempt_ok(const CallRecord& call) {
    return std::all_of(call.attempts.begin(), call.attempts.end(), [](const AttemptRecord& a) { return a.ok; });
}

// The icon, its tone and the result text of a list row.
struct RowLook {
    std::string_view icon;
    Tone icon_tone;
    std::string result;
};

// A cached answer is tested before a plain ok, because it is ok as well. An answer that came after
// a rejected attempt keeps the check mark but takes the warning tone, so retries show in the list.
RowLook row_look(const CallRecord& call, std::uint64_t tick) {
    if (!call.outcome) return {spinner_char(tick), Tone::Accent, "waiting"};
    const CallOutcome& o = *call.outcome;
    if (o.ok && o.cached) return {"◆", Tone::Info, "cached → " + o.value.value_or("")};
    if (o.ok) return {"✓", every_attempt_ok(call) ? Tone::Good : Tone::Warn, "→ " + o.value.value_or("")};
    return {"✗", Tone::Bad, o.error.value_or("")};
}

// The columns of a list row.
namespace list_column {
// These values index the columns built in list_columns, so both must keep the same order. The lead
// column has no cell put into it: list_row pushes three columns of marker and one of icon, which
// make up its width of 4.
enum : std::size_t { lead, function, inputs, attempts, time, result };
}

// The texts of the list's rows that decide its columns' widths.
struct ListWants {
    // Widths in columns, each the widest cell among the rows in the window, raised from 0 by
    // draw_calls. Calls outside the window have no say, so the columns can shift as the list
    // moves.
    std::size_t function = 0;
    std::size_t inputs = 0;
    std::size_t attempts = 0;
    std::size_t time = 0;
    std::size_t result = 0;
};

// The function, the inputs and the result share what the figures leave by what they hold, up to
// the right edge.
Columns list_columns(std::uint16_t width, const ListWants& wants) {
    return Columns(
        {{.width = 4},  // " ▸ " on the current call, and the call's icon, pushed by the row
         {.width = 17, .gap = 1, .style = bold(), .want = wants.function, .flexible = true, .spaced = true},
         {.width = 10, .share = 1, .style = tone_style(Tone::Muted), .want = wants.inputs},
         {.width = 4, .align = Align::Right, .want = wants.attempts, .spaced = true},
         {.width = 8, .align = Align::Right, .style = tone_style(Tone::Plain), .want = wants.time, .spaced = true},
         {.width = 22, .gap = 2, .want = wants.result, .flexible = true}},
        width);
}

// A call without an outcome counts the attempt it is waiting for: while it waits for attempt 3 the
// list shows "3×", in the warning tone that any count from 2 up gets.
std::uint32_t attempt_count(const CallRecord& call) {
    return call.outcome ? call.outcome->attempts : call.waiting_attempt();
}

// Fixed once the call has its outcome; until then it is the time elapsed at `now`, so a waiting
// call's time grows from one draw to the next.
double call_seconds(const CallRecord& call, double now) {
    return call.outcome ? call.outcome->seconds : call.elapsed(now);
}

// `search`: what the list is searched for, marked where a cell shows it (or cut it off).
Line list_row(const App& app, const Columns& cols, const CallRecord& call, bool current, const FoldedSearch& search) {
    const std::uint32_t count = attempt_count(call);
    const double seconds = call_seconds(call, app.state.now());
    // A waiting call is not failed: its result text stays in the plain tone.
    const bool failed = call.outcome && !call.outcome->ok;
    RowLook look = row_look(call, app.tick_count);

    Line line;
    line.push(Span::borrowed(current ? " ▸ " : "   ", Tone::Accent));
    line.push(Span::borrowed(look.icon, look.icon_tone));
    // The function, the inputs and the result go through put_marked, so search matches show there;
    // the attempts and the time are put without marks.
    put_marked(line, cols, list_column::function, short_name(call.function), cols.at(list_column::function).style,
               search);
    put_marked(line, cols, list_column::inputs, inputs_text(call.inputs), cols.at(list_column::inputs).style, search);
    cols.put(line, list_column::attempts, fmt::format("{}×", count), count >= 2 ? Tone::Warn : Tone::Faint);
    cols.put(line, list_column::time, format_duration(seconds));
    put_marked(line, cols, list_column::result, look.result, tone_style(failed ? Tone::Bad : Tone::Plain), search);
    if (current) line.style = look_style(Look::SelectedRow);
    return line;
}

// Pushes exactly one line in either case. call_view takes just the front line of what this writes,
// and call_detail_lines counts one for it.
void push_status_line(Body& body, const App& app, const CallRecord& call) {
    const std::string model = clean_text(model_text(call.backend, call.model));
    Line line;
    if (!call.outcome) {
        line.push(Span(fmt::format(" {}  ·  waiting for attempt {}  ·  {}  ·  ", model, call.waiting_attempt(),
                                   format_duration(call.elapsed(app.state.now()))),
                       Tone::Muted));
        line.push(Span::borrowed("waiting", Tone::Accent));
    } else {
        const CallOutcome& o = *call.outcome;
        line.push(Span(fmt::format(" {}  ·  {} {}  ·  {}  ·  ", model, o.attempts,
                                   o.attempts == 1 ? "attempt" : "attempts", format_duration(o.seconds)),
                       Tone::Muted));
        if (o.ok && o.cached)
            line.push(Span::borrowed("answered from the cache", Tone::Info));
        else if (o.ok)
            line.push(Span::borrowed("ok", Tone::Good));
        else
            line.push(Span::borrowed("raised VordaError", Tone::Bad));
    }
    body.push(std::move(line));
}

namespace attempt_column {
// Indexes into attempt_columns, in the same order. The fifth column there has no name here because
// nothing is put into it.
enum : std::size_t { attempt, time, reply, result };
}

// The reply and the result share what the first columns leave.
Columns attempt_columns(std::uint16_t width) {
    return Columns({{.title = "ATTEMPT", .width = 9, .gap = 3, .style = tone_style(Tone::Plain)},
                    {.title = "TIME", .width = 8, .style = tone_style(Tone::Muted)},
                    {.title = "REPLY", .width = 10, .share = 1, .style = tone_style(Tone::Plain)},
                    {.title = "RESULT", .share = 1, .fill = Fill::AsIs},
                    {.width = 4}},  // never filled: kept out of the reply's share
                   width);
}

// "   retries cost {} of {} ({})": what the rejected attempts took of the call's time so far,
// when it had one.
std::optional<Line> retries_cost_line(const CallRecord& call, double now) {
    double rejected = 0;
    // Kept apart from the sum, so that rejected attempts that took 0 seconds still give the line.
    // call_detail_lines counts the line whenever an attempt was rejected, whatever its time.
    bool any = false;
    for (const AttemptRecord& a : call.attempts) {
        if (a.ok) continue;
        rejected += a.seconds;
        any = true;
    }
    if (!any) return std::nullopt;
    const double seconds = call_seconds(call, now);
    // Rejected attempts of 2 s and 3 s in a call of 10 s give 5 / 10, a share of 0.5. A call at 0
    // seconds shows "-" instead of dividing by zero.
    const std::string share = seconds > 0 ? format_percent(rejected / seconds) : "-";
    return Line(
        Span(fmt::format("   retries cost {} of {} ({})", format_duration(rejected), format_duration(seconds), share),
             Tone::Warn));
}

// Writes nothing for a call without attempts. Otherwise it writes a heading, one line per attempt,
// the retries' cost if there is one, and a blank.
void push_attempts(Body& body, const CallRecord& call, std::uint16_t width, double now) {
    if (call.attempts.empty()) return;
    const Columns cols = attempt_columns(width);
    body.push(cols.heading(look_style(Look::Heading)));
    for (const AttemptRecord& a : call.attempts) {
        Line line;
        cols.put(line, attempt_column::attempt, std::to_string(a.n));
        cols.put(line, attempt_column::time, format_duration(a.seconds));
        cols.put(line, attempt_column::reply, a.reply.value_or(""));
        if (a.ok)
            cols.put(line, attempt_column::result, "✓ accepted", Tone::Good);
        else
            cols.put(line, attempt_column::result, "✗ " + clean_text(a.problem.value_or("")), Tone::Bad);
        body.push(std::move(line));
    }
    if (std::optional<Line> cost = retries_cost_line(call, now)) body.push(std::move(*cost));
    body.push(Line());
}

// What a call raised, named as the error it is: "VordaError: {}", unless the text already begins
// so (the library's own text often does).
std::string raised_text(const std::string& error) {
    constexpr std::string_view prefix = "VordaError: ";
    return error.starts_with(prefix) ? error : std::string(prefix) + error;
}

// An error wins over a value when an outcome has both, and an outcome with neither writes nothing.
// Raised takes three lines with its blank, returned only two, as the value stands beside its
// heading; call_detail_lines follows the same order and counts.
void push_result(Body& body, const CallRecord& call) {
    if (!call.outcome) return;
    const CallOutcome& o = *call.outcome;
    if (o.error) {
        body.push(Line({Span::borrowed(" ", Tone::Plain), Span::borrowed("RAISED", look_style(Look::Heading))}));
        body.push(Line(Span("   " + clean_text(raised_text(*o.error)), Tone::Bad)));
        body.push(Line());
    } else if (o.value) {
        body.push(Line({Span::borrowed(" ", Tone::Plain), Span::borrowed("RETURNED  ", look_style(Look::Heading)),
                        Span(clean_text(*o.value), Tone::Good)}));
        body.push(Line());
    }
}

// Stands last in the detail, so unlike the other blocks it ends without a blank line.
void push_inputs(Body& body, const CallRecord& call) {
    if (call.inputs.empty()) return;
    body.push(Line({Span::borrowed(" ", Tone::Plain), Span::borrowed("INPUTS", look_style(Look::Heading)),
                    Span::borrowed("  previews; run with --capture to see them whole", Tone::Faint)}));
    for (const auto& [name, text] : call.inputs) {
        body.push(
            Line({Span(fmt::format("   {}: ", clean_text(name)), Tone::Info), Span(clean_text(text), Tone::Plain)}));
    }
}

Line call_title(const CallRecord& call) {
    // Appended rather than "(" + text: g++ 12 warns falsely (-Wrestrict) on that form at -O3.
    std::string arguments = "(";
    arguments.append(clean_text(inputs_text(call.inputs))).push_back(')');
    return Line({Span::borrowed(" ", Tone::Plain), Span(clean_text(short_name(call.function)), Tone::Accent),
                 Span(std::move(arguments), bold())});
}

// Any line added to or taken from these blocks has to be matched in call_detail_lines, or the
// window is chosen for a detail of the wrong length.
void push_detail(Body& body, const App& app, const CallRecord& call, std::uint16_t width) {
    body.push(call_title(call));
    push_status_line(body, app, call);
    body.push(Line());
    push_attempts(body, call, width, app.state.now());
    push_result(body, call);
    push_inputs(body, call);
}

// One call in full: its title and status line stay; below them every attempt with its whole reply
// and problem, what it returned or raised, and its inputs, each text wrapped with its own line
// breaks kept, scroll.
Body call_view(const App& app, const CallRecord& call, std::uint16_t width, std::uint16_t height) {
    Body status;
    push_status_line(status, app, call);
    std::vector<Line> head;
    head.push_back(call_title(call));
    // The status line is built in a Body of its own only so that push_status_line can serve both
    // views; its single line is then moved into the fixed head.
    head.push_back(std::move(status.lines().front()));
    head.emplace_back();

    const Style label = look_style(Look::Heading);
    const Style muted = tone_style(Tone::Muted);
    std::vector<Line> lines;
    if (!call.attempts.empty()) {
        lines.emplace_back(Span::borrowed(" ATTEMPTS", label));
        for (const AttemptRecord& a : call.attempts) {
            Line line(Span(fmt::format("   attempt {}  ·  {}  ·  ", a.n, format_duration(a.seconds)), Tone::Muted));
            line.push(a.ok ? Span::borrowed("✓ accepted", Tone::Good) : Span::borrowed("✗ rejected", Tone::Bad));
            lines.push_back(std::move(line));
            // The problem and the reply are shown whenever they are present, whether or not the
            // attempt was accepted. Both labels are 14 columns wide, so the two texts start in the
            // same column.
            if (a.problem) push_wrapped(lines, "     problem  ", muted, *a.problem, tone_style(Tone::Bad), width);
            if (a.reply) push_wrapped(lines, "     reply    ", muted, *a.reply, tone_style(Tone::Plain), width);
        }
        if (std::optional<Line> cost = retries_cost_line(call, app.state.now())) lines.push_back(std::move(*cost));
        lines.emplace_back();
    }
    if (call.outcome && call.outcome->error) {
        lines.emplace_back(Span::borrowed(" RAISED", label));
        push_wrapped(lines, "   ", Style{}, raised_text(*call.outcome->error), tone_style(Tone::Bad), width);
        lines.emplace_back();
    } else if (call.outcome && call.outcome->value) {
        lines.emplace_back(Span::borrowed(" RETURNED", label));
        push_wrapped(lines, "   ", Style{}, *call.outcome->value, tone_style(Tone::Good), width);
        lines.emplace_back();
    }
    if (!call.inputs.empty()) {
        lines.push_back(Line({Span::borrowed(" ", Tone::Plain), Span::borrowed("INPUTS", label),
                              Span::borrowed("  previews; run with --capture to see them whole", Tone::Faint)}));
        for (const auto& [name, text] : call.inputs) {
            lines.emplace_back(Span(fmt::format("   {}", clean_text(name)), Tone::Info));
            push_wrapped(lines, "     ", Style{}, text, tone_style(Tone::Plain), width);
        }
    }
    // The head stays in place while the lines below it move by the scroll kept in app.calls.
    return scrolled_body(std::move(head), std::move(lines), height, app.calls.scroll);
}

}  // namespace

std::size_t calls_list_rows(std::uint16_t height) {
    // Two fifths of the height, held between 3 and 14: a height of 20 gives 8, 40 gives 16 and so
    // 14, and 5 gives 2 and so 3.
    return std::min<std::size_t>(14, std::max<std::size_t>(3, 2 * static_cast<std::size_t>(height) / 5));
}

std::size_t calls_list_rows(std::uint16_t height, std::size_t detail_lines) {
    return rows_above_detail(height, calls_list_rows(height), detail_lines);
}

// Counts what push_detail writes without building it. Three attempts, two of them rejected, a
// returned value and two inputs give 3 + 5 + 1 + 2 + 3 = 14.
std::size_t call_detail_lines(const CallRecord& call) {
    std::size_t n = 3;  // the title, the status line and a blank
    // The attempts' heading and the blank after them.
    if (!call.attempts.empty()) n += call.attempts.size() + 2;
    if (!every_attempt_ok(call)) ++n;  // the retries' cost
    if (call.outcome && call.outcome->error)
        n += 3;
    else if (call.outcome && call.outcome->value)
        n += 2;
    if (!call.inputs.empty()) n += call.inputs.size() + 1;
    return n;
}

Body draw_calls(const App& app, std::uint16_t width, std::uint16_t height) {
    Body body;
    const std::vector<const CallRecord*>& calls = visible_calls(app);
    body.push(title_line(app, calls.size(), width));
    std::optional<Line> histogram = histogram_line(app, width);
    if (histogram) body.push(std::move(*histogram));
    // Has to come before the selected call is looked up: everything below indexes the list, and
    // position 0 exists only when it is not empty.
    if (calls.empty()) {
        body.push(Line(Span::borrowed("   no calls match", Tone::Faint)));
        return body;
    }
    // When the selected call is not in the list, for instance because a filter hides it, the first
    // row stands in as the current one.
    const std::size_t current = current_position(calls, app.calls.selected).value_or(0);
    // An opened call gets a body of its own, so the title and histogram pushed above are not shown
    // with it.
    if (app.calls.open) return call_view(app, *calls[current], width, height);
    // list_window gets two functions: how many lines the detail of call i takes, and how many rows
    // fit beside a detail of that length. The histogram takes a line of the body too, so it is
    // counted as one more line of detail.
    const auto [start, end] = list_window(
        calls.size(), current, height, [&](std::size_t i) { return call_detail_lines(*calls[i]); },
        [&](std::size_t detail) { return calls_list_rows(height, detail + (histogram ? 1 : 0)); });
    ListWants wants;
    for (std::size_t i = start; i < end; ++i) {
        const CallRecord& call = *calls[i];
        // Measured on the cleaned text, because control characters in event data would distort the
        // width.
        wants.function = std::max(wants.function, text_width(clean_text(short_name(call.function))));
        wants.inputs = std::max(wants.inputs, text_width(clean_text(inputs_text(call.inputs))));
        // The sign "×" is two bytes in UTF-8 but one column, hence the 1 taken off: "12×" has 4
        // bytes and needs 3 columns.
        wants.attempts = std::max(wants.attempts, fmt::format("{}×", attempt_count(call)).size() - 1);
        wants.time = std::max(wants.time, format_duration(call_seconds(call, app.state.now())).size());
        wants.result = std::max(wants.result, text_width(clean_text(row_look(call, app.tick_count).result)));
    }
    const Columns cols = list_columns(width, wants);
    const FoldedSearch search(active_search(app));
    for (std::size_t i = start; i < end; ++i) {
        const CallRecord& call = *calls[i];
        // The action names the call by its key, not by its row, so it still means the same call if
        // the rows have moved by the time it is carried out.
        body.push(list_row(app, cols, call, i == current, search), Action::select(RowKey::call(call.key)));
    }
    // The rule is told how many calls lie outside the window: of 50 calls with rows 10 up to 18
    // shown, 42.
    body.push(hidden_rows_rule(width, calls.size() - (end - start), "calls"));
    push_detail(body, app, *calls[current], width);
    return body;
}

}  // namespace vw
