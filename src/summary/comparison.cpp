// compare_sides and the forms of a comparison.
#include "summary/comparison.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "kit/palette.hpp"
#include "kit/text.hpp"
#include "state/watch_state.hpp"
#include "text/clean_text.hpp"
#include "text/format.hpp"
#include "text/json_writer.hpp"

namespace vw {

namespace {

// The figures of the agent groups and the tools, beside those of the functions.
struct EntryFigure {
    // Names the figure in the JSON form; the label does so in the text form.
    std::string_view key;
    std::string_view label;
    FigureKind kind;
    // A change of this figure is neither better nor worse, so it never gets a mark.
    bool neutral;
};

// In the order in which group_values returns its numbers: match pairs the two by position alone.
constexpr EntryFigure group_figures[] = {
    {"runs", "runs", FigureKind::Count, true},
    {"failure_rate", "failure rate", FigureKind::Rate, false},
    {"mean_steps", "mean steps", FigureKind::Rate, false},
    {"p95", "p95", FigureKind::Duration, false},
};

// Paired by position with the numbers of tool_values.
constexpr EntryFigure tool_figures[] = {
    {"calls", "calls", FigureKind::Count, true},
    {"mean", "mean", FigureKind::Duration, false},
    {"p95", "p95", FigureKind::Duration, false},
};

// Divides as doubles, so 1 of 4 gives 0.25. With a whole of 0 nothing traps: 0 of 0 is NaN, which
// value_text shows as "-" and which gets no mark.
double per(std::uint64_t part, std::uint64_t whole) { return static_cast<double>(part) / static_cast<double>(whole); }

// Counts and rates always have a value here; a percentile may be absent and is passed on that way.
std::optional<double> function_value(const FunctionSide& f, FunctionFigure figure) {
    switch (figure) {
        case FunctionFigure::Calls: return static_cast<double>(f.calls);
        case FunctionFigure::Retries: return static_cast<double>(f.retries);
        case FunctionFigure::RetryRate: return per(f.retries, f.calls);
        case FunctionFigure::Failures: return static_cast<double>(f.failed);
        case FunctionFigure::FailureRate: return per(f.failed, f.calls);
        case FunctionFigure::P50: return f.p50;
        case FunctionFigure::P90: return f.p90;
        case FunctionFigure::P95: return f.p95;
        case FunctionFigure::P99: return f.p99;
        case FunctionFigure::Model: return f.model_seconds;
    }
    // Reached only by a value that is none of the enumerators.
    return std::nullopt;
}

// Must return one value per entry of group_figures, in the same order. The rates are per run: 6
// steps in 4 runs give 1.5 mean steps.
std::vector<std::optional<double>> group_values(const GroupSide& g) {
    return {static_cast<double>(g.runs), per(g.failed, g.runs), per(g.steps, g.runs), g.p95};
}

// Must follow tool_figures in length and order; the mean is seconds per call.
std::vector<std::optional<double>> tool_values(const ToolSide& t) {
    return {static_cast<double>(t.calls), t.total_seconds / static_cast<double>(t.calls), t.p95};
}

// Matches the entries of the two sides by name: the head's order, then those gone in the base's.
template <typename Side, typename Name, typename Values, typename Figures>
std::vector<EntryComparison> match(const std::vector<Side>& base, const std::vector<Side>& head, Name name,
                                   Values values, const Figures& figures) {
    // Points into base, which outlives the map. emplace keeps the first of two rows with one name,
    // the same rule as for the head.
    std::map<std::string, const Side*, std::less<>> in_base;
    for (const Side& s : base) in_base.emplace(name(s), &s);
    // Used as a set of the names already written, from either side.
    std::map<std::string, bool, std::less<>> in_head;
    std::vector<EntryComparison> out;
    // At least one of b and h is given. A missing side leaves its half of every figure absent, and
    // so the change too.
    auto add = [&](const std::string& n, const Side* b, const Side* h) {
        EntryComparison e;
        e.name = n;
        e.presence = b == nullptr ? Presence::New : h == nullptr ? Presence::Gone : Presence::Both;
        const std::vector<std::optional<double>> bv = b ? values(*b) : std::vector<std::optional<double>>();
        const std::vector<std::optional<double>> hv = h ? values(*h) : std::vector<std::optional<double>>();
        std::size_t i = 0;
        for (const auto& f : figures) {
            FigureChange c;
            c.key = f.key;
            c.label = f.label;
            c.kind = f.kind;
            c.neutral = f.neutral;
            c.shown = f.shown;
            // Indexes by the figure's position, so values must return at least as many entries as
            // figures has. The test of b matters because bv is empty without it.
            if (b) c.base = bv[i];
            if (h) c.head = hv[i];
            e.figures.push_back(c);
            ++i;
        }
        out.push_back(std::move(e));
    };
    for (const Side& h : head) {
        const std::string n = name(h);
        if (!in_head.emplace(n, true).second) continue;  // a name twice: the first row counts
        const auto found = in_base.find(n);
        add(n, found == in_base.end() ? nullptr : found->second, &h);
    }
    for (const Side& b : base) {
        const std::string n = name(b);
        if (in_head.contains(n)) continue;
        // Remembers the gone name as well, so a second base row with it is not listed again.
        in_head.emplace(n, true);
        add(n, &b, nullptr);
    }
    return out;
}

// Gives the group and tool figures the member that FigureInfo has, so match handles all three
// tables alike.
struct ShownFigure : EntryFigure {
    bool shown = true;
};

template <std::size_t N>
std::vector<ShownFigure> shown_all(const EntryFigure (&figures)[N]) {
    std::vector<ShownFigure> out;
    for (const EntryFigure& f : figures) out.push_back(ShownFigure{f, true});
    return out;
}

// Lists only texts the base lacks altogether; a known text that became more frequent is not new.
std::vector<TextCount> new_texts(const std::map<std::string, std::uint64_t, std::less<>>& base,
                                 const std::map<std::string, std::uint64_t, std::less<>>& head) {
    std::vector<TextCount> out;
    for (const auto& [text, count] : head) {
        if (!base.contains(text)) out.push_back(TextCount{text, count});
    }
    // The most frequent first; equal counts by text.
    std::stable_sort(out.begin(), out.end(), [](const TextCount& a, const TextCount& b) { return a.count > b.count; });
    return out;
}

// Also decides what is too small to show: section and rule_break_text compare a change's text with
// the text of 0.0 in the same format.
std::string value_text(std::optional<double> v, FigureKind kind) {
    if (!v || std::isnan(*v)) return "-";
    switch (kind) {
        case FigureKind::Count: return std::to_string(saturate_u64(*v));
        case FigureKind::Rate: return fmt::format("{:.2f}", *v);
        case FigureKind::Duration: return format_duration(*v);
    }
    return "-";
}

std::string change_text(double change, FigureKind kind) {
    if (std::isnan(change)) return "-";
    if (change == 0) return value_text(0.0, kind);
    // The sign is written apart and the amount made positive first, since a count goes through an
    // unsigned conversion: -3 calls becomes "-" and "3".
    return (change > 0 ? "+" : "-") + value_text(std::fabs(change), kind);
}

// Gives an empty text when there is nothing worth showing: no relative change, one that is not
// finite, or one that rounds to zero. 0.25 reads "+25%", 0.004 would read "+0%" and is left out.
std::string relative_text(std::optional<double> relative) {
    if (!relative || !std::isfinite(*relative)) return "";
    const std::string text = fmt::format("{:+.0f}%", *relative * 100);
    return text == "+0%" || text == "-0%" ? "" : text;
}

// The arrow shows the direction as well: mark gives Worse only to a figure that grew and Better
// only to one that fell.
std::string_view mark_text(Mark mark) {
    switch (mark) {
        case Mark::Worse: return "▲";
        case Mark::Better: return "▼";
        case Mark::None: break;
    }
    return "";
}

constexpr std::size_t label_cells = 16;

// Lays out both the heading and the figure rows, which keeps them in line: 16 cells, then two
// columns of 9, each after two spaces, make 38.
std::string columns(std::string_view first, std::string_view base, std::string_view head) {
    return fit(first, label_cells) + "  " + fit_right(base, 9) + "  " + fit_right(head, 9);
}

void section(std::vector<CompareLine>& out, std::string_view title, const std::vector<EntryComparison>& entries) {
    // No entries means no heading and no blank line either, so a run without agents leaves no gap.
    if (entries.empty()) return;
    out.push_back(CompareLine{});
    out.push_back(CompareLine{columns(title, "BASE", "HEAD") + "  " + fit_right("CHANGE", 9), Mark::None, 0, true});
    for (const EntryComparison& e : entries) {
        std::string head_line = e.label;
        if (e.presence == Presence::New) head_line += "  (new)";
        if (e.presence == Presence::Gone) head_line += "  (gone)";
        out.push_back(CompareLine{std::move(head_line)});
        for (const FigureChange& f : e.figures) {
            if (!f.shown) continue;
            CompareLine line;
            line.text = columns("  " + std::string(f.label), value_text(f.base, f.kind), value_text(f.head, f.kind));
            // A new or gone entry has no change, so its rows end after the two values.
            if (const std::optional<double> change = f.change()) {
                // A change too small to show in the figure's format is no change to mark.
                const bool shows = value_text(std::fabs(*change), f.kind) != value_text(0.0, f.kind);
                line.mark = shows ? f.mark() : Mark::None;
                // The byte where the change column begins; comparison_text colours from here on,
                // leaving the label and the two values plain.
                line.mark_from = line.text.size();
                line.text += "  " + fit_right(shows ? change_text(*change, f.kind) : value_text(0.0, f.kind), 9);
                const std::string relative = shows ? relative_text(f.relative()) : std::string();
                // Written even when empty if a mark follows, so that the arrows stand in one
                // column. A rate from 0.10 to 0.20 ends in "+0.10", "+100%" and the arrow.
                if (!relative.empty() || line.mark != Mark::None) line.text += "  " + fit_right(relative, 6);
                if (line.mark != Mark::None) line.text += " " + std::string(mark_text(line.mark));
            }
            out.push_back(std::move(line));
        }
    }
}

// Every text here is new in the head, so each line is marked worse, and from byte 0, so the whole
// line takes the colour.
void text_section(std::vector<CompareLine>& out, std::string_view title, const std::vector<TextCount>& texts) {
    if (texts.empty()) return;
    out.push_back(CompareLine{});
    out.push_back(CompareLine{std::string(title), Mark::None, 0, true});
    for (const TextCount& t : texts) {
        out.push_back(CompareLine{fmt::format("  {:>6}  {}", t.count, clean_text(t.text)), Mark::Worse, 0});
    }
}

// Writes all figures, also those whose shown is false, which section skips.
void figures_json(JsonWriter& w, const std::vector<FigureChange>& figures) {
    w.key("figures").begin_object();
    for (const FigureChange& f : figures) {
        w.key(f.key).begin_object();
        auto value = [&](std::optional<double> v) {
            if (v && f.kind == FigureKind::Count) {
                // Signed, unlike in value_text, because this also writes the change of a count,
                // which is negative when the count fell.
                w.integer(saturate_i64(*v));
            } else {
                w.optional_number(v);
            }
        };
        w.key("base");
        value(f.base);
        w.key("head");
        value(f.head);
        w.key("change");
        value(f.change());
        w.key("relative").optional_number(f.relative());
        // Taken from mark directly, without section's test for changes too small to show, so a
        // figure can be "worse" here and have no arrow in the text.
        w.key("mark").string(f.mark() == Mark::Worse ? "worse" : f.mark() == Mark::Better ? "better" : "none");
        w.end_object();
    }
    w.end_object();
}

std::string_view presence_text(Presence p) {
    return p == Presence::New ? "new" : p == Presence::Gone ? "gone" : "both";
}

// Writes the name used for matching, not the cleaned and perhaps shortened label of the text form.
void entries_json(JsonWriter& w, std::string_view key, const std::vector<EntryComparison>& entries) {
    w.key(key).begin_array();
    for (const EntryComparison& e : entries) {
        w.begin_object();
        w.key("name").string(e.name);
        w.key("presence").string(presence_text(e.presence));
        figures_json(w, e.figures);
        w.end_object();
    }
    w.end_array();
}

void texts_json(JsonWriter& w, std::string_view key, const std::vector<TextCount>& texts) {
    w.key(key).begin_array();
    for (const TextCount& t : texts) {
        w.begin_object();
        w.key("text").string(t.text);
        w.key("count").integer(static_cast<std::int64_t>(t.count));
        w.end_object();
    }
    w.end_array();
}

// Starts a foreground colour of the 256-colour palette; the caller has to end it with the reset
// sequence.
std::string sgr(std::uint8_t colour) { return fmt::format("\x1b[38;5;{}m", colour); }

}  // namespace

// Absent unless both sides have the figure, and relative and mark rest on that.
std::optional<double> FigureChange::change() const {
    if (!base || !head) return std::nullopt;
    return *head - *base;
}

std::optional<double> FigureChange::relative() const {
    const std::optional<double> c = change();
    // A change implies a base, so reading *base after the first test is valid. A base of 0 has no
    // share to give and would divide by zero.
    if (!c || *base == 0) return std::nullopt;
    return *c / *base;
}

Mark FigureChange::mark() const {
    const std::optional<double> c = change();
    // NaN needs its own test because NaN != 0 is true. Without it a NaN change would fall through
    // to Better, as NaN > 0 is false.
    if (neutral || !c || !(*c != 0) || std::isnan(*c)) return Mark::None;
    // Holds for every figure that is not neutral: retries, failures, steps and times are all
    // better when lower.
    return *c > 0 ? Mark::Worse : Mark::Better;
}

// Matches each table under its own name and sets the labels afterwards, so cleaning for display
// can't make two different names meet.
Comparison compare_sides(const SideFigures& base, const SideFigures& head) {
    Comparison c;
    std::vector<ShownFigure> function_list;
    for (const FigureInfo& f : function_figures()) {
        // Only the number of calls is neutral. The list keeps the order of function_figures, on
        // which the index in check_rules depends.
        function_list.push_back(ShownFigure{{f.key, f.label, f.kind, f.figure == FunctionFigure::Calls}, f.shown});
    }
    // Matched by full name, so two functions that share a short name stay separate rows even
    // though their labels look the same.
    c.functions = match(
        base.functions, head.functions, [](const FunctionSide& f) { return f.name; },
        [](const FunctionSide& f) {
            std::vector<std::optional<double>> v;
            for (const FigureInfo& info : function_figures()) v.push_back(function_value(f, info.figure));
            return v;
        },
        function_list);
    for (EntryComparison& e : c.functions) e.label = clean_text(short_name(e.name));
    // Agent and task together are the key: the same task under another agent is another entry.
    c.groups = match(
        base.groups, head.groups, [](const GroupSide& g) { return g.agent + " · " + g.task; }, group_values,
        shown_all(group_figures));
    for (EntryComparison& e : c.groups) e.label = clean_text(e.name);
    c.tools = match(
        base.tools, head.tools, [](const ToolSide& t) { return t.tool; }, tool_values, shown_all(tool_figures));
    for (EntryComparison& e : c.tools) e.label = clean_text(e.name);
    c.new_errors = new_texts(base.errors, head.errors);
    c.new_problems = new_texts(base.problems, head.problems);
    return c;
}

// Tests each rule against every function it applies to, so one rule can give several breaks. Each
// break keeps a pointer to its rule, so the rules have to outlive the result.
std::vector<RuleBreak> check_rules(const Comparison& comparison, std::span<const CompareRule> rules) {
    std::vector<RuleBreak> out;
    for (const CompareRule& rule : rules) {
        const FigureInfo& info = figure_info(rule.figure);
        // Valid because compare_sides lists a function's figures in the enumerator order.
        const std::size_t index = static_cast<std::size_t>(rule.figure);
        bool named = false;
        for (const EntryComparison& e : comparison.functions) {
            // A short name can fit several functions; each of them is checked.
            if (rule.function && e.name != *rule.function && short_name(e.name) != *rule.function) continue;
            // Set before the head is looked at, so a function that is gone counts as found and is
            // not reported as missing.
            named = true;
            const FigureChange& f = e.figures[index];
            std::optional<double> base = f.base;
            const std::optional<double> head = f.head;
            // A gone function, or a percentile that is absent, can't break a rule.
            if (!head) continue;
            // A new function's counts and model time grew from nothing; its rates and times have no base.
            if (!base && (info.kind == FigureKind::Count || rule.figure == FunctionFigure::Model)) base = 0.0;
            bool broken = false;
            switch (rule.limit) {
                // Looks at the head alone, so a level can break without any change and for a new
                // function too.
                case CompareRule::Limit::Level: broken = *head > rule.value; break;
                case CompareRule::Limit::Change: broken = base && *head - *base > rule.value; break;
                case CompareRule::Limit::Relative: {
                    if (!base) break;
                    const double change = *head - *base;
                    // Growth from 0 counts as infinite, which exceeds any percentage, while 0 to 0
                    // counts as no growth and keeps even "+0%".
                    const double relative = *base != 0   ? change / *base
                                            : change > 0 ? std::numeric_limits<double>::infinity()
                                                         : 0.0;
                    // Both the share and the floor must be exceeded. Under "+20%,0.2s" a p95 from
                    // 1.0 to 1.3 breaks the rule; from 0.1 to 0.2 it doubles, but 0.1 s stays
                    // under the floor.
                    broken = relative > rule.value && (!rule.floor || change > *rule.floor);
                    break;
                }
            }
            if (broken) out.push_back(RuleBreak{&rule, e.name, e.label, base, head, false});
        }
        // A named function found on neither side is reported as a break, so a misspelt name
        // doesn't pass as a rule that holds.
        if (rule.function && !named) {
            out.push_back(
                RuleBreak{&rule, *rule.function, clean_text(*rule.function), std::nullopt, std::nullopt, true});
        }
    }
    return out;
}

std::string rule_break_text(const RuleBreak& broken) {
    const CompareRule& rule = *broken.rule;
    const std::string rule_text = clean_text(rule.text);
    if (broken.missing) return broken.label + " is in neither run: " + rule_text + " can't be checked";
    const FigureInfo& info = figure_info(rule.figure);
    std::string text = broken.label + " " + std::string(info.key) + " ";
    // Only rates and percentiles get here without a base; a new function's counts and model time
    // carry the 0 that check_rules put in and read like "0 → 5".
    if (!broken.base) return text + value_text(broken.head, info.kind) + " (new) breaks " + rule_text;
    // Borrows FigureChange for its arithmetic, so the message gives the same change and percentage
    // as the table.
    FigureChange f;
    f.kind = info.kind;
    f.base = broken.base;
    f.head = broken.head;
    text += value_text(f.base, f.kind) + " → " + value_text(f.head, f.kind);
    // A level broken without a change (or by one too small to show) needs no change in brackets.
    const double change = f.change().value_or(0);
    if (value_text(std::fabs(change), f.kind) != value_text(0.0, f.kind)) {
        text += " (";
        // The percentage is left out when the base is 0 or it rounds to nothing. A failure rate
        // from 0.10 to 0.20 ends in "(+100%, +0.10)".
        if (const std::string relative = relative_text(f.relative()); !relative.empty()) text += relative + ", ";
        text += change_text(change, f.kind) + ")";
    }
    text += " breaks " + rule_text;
    return text;
}

// Builds the lines without any colour codes, for comparison_text and baseline_report_lines to
// style. rule_count comes separately because an empty breaks can mean that all rules hold or that
// none were given.
std::vector<CompareLine> comparison_lines(const Comparison& comparison, std::span<const RuleBreak> breaks,
                                          std::size_t rule_count, const CompareNames& names) {
    std::vector<CompareLine> out;
    out.push_back(
        CompareLine{"vorda compare: " + clean_text(names.base) + " → " + clean_text(names.head), Mark::None, 0, true});
    if (comparison.functions.empty() && comparison.groups.empty()) {
        out.push_back(CompareLine{"No vorda calls or agent runs in either run."});
    }
    section(out, "CALLS", comparison.functions);
    section(out, "AGENT RUNS", comparison.groups);
    section(out, "AGENT TOOLS", comparison.tools);
    text_section(out, "NEW ERRORS", comparison.new_errors);
    text_section(out, "NEW PROBLEMS", comparison.new_problems);
    if (rule_count > 0) {
        out.push_back(CompareLine{});
        if (breaks.empty()) {
            out.push_back(CompareLine{
                rule_count == 1 ? std::string("The rule holds.") : fmt::format("All {} rules hold.", rule_count),
                Mark::Better, 0});
        }
        // Adds nothing when all rules hold; otherwise one line per break, which can be more than
        // the number of rules.
        for (const RuleBreak& b : breaks) out.push_back(CompareLine{rule_break_text(b), Mark::Worse, 0});
    }
    return out;
}

// Compares the stored baseline with the state as it is now and turns the lines into report lines.
// It passes no rules, so the closing part about them is not written.
ReportLines baseline_report_lines(const SideFigures& baseline, const WatchState& state) {
    const Comparison comparison = compare_sides(baseline, side_figures(state));
    ReportLines out;
    for (const CompareLine& line : comparison_lines(comparison, {}, 0, CompareNames{"the baseline", "this run"})) {
        // The order of the tests decides: a heading is a section whatever its mark, and a better
        // row looks like an ordinary one, since only Worse has a style of its own here.
        const ReportStyle style = line.heading               ? ReportStyle::Section
                                  : line.text.empty()        ? ReportStyle::Empty
                                  : line.mark == Mark::Worse ? ReportStyle::FailedRow
                                                             : ReportStyle::Row;
        out.push_back(ReportLine{line.text, style, std::nullopt});
    }
    // Put in front to set the comparison apart from what comes before it.
    out.insert(out.begin(), ReportLine{"", ReportStyle::Empty, std::nullopt});
    return out;
}

std::string comparison_text(std::span<const CompareLine> lines, bool colour) {
    std::string out;
    // The palette's colour for the tone, or 1 and 2 where the tone has none.
    const std::string worse = sgr(tone_style(Tone::Bad, false).fg.value_or(1));
    const std::string better = sgr(tone_style(Tone::Good, false).fg.value_or(2));
    for (const CompareLine& line : lines) {
        // Without colour no escape sequence is added at all; with it, rows that are neither marked
        // nor headings still stay plain.
        if (!colour || (line.mark == Mark::None && !line.heading)) {
            out += line.text;
        } else if (line.mark == Mark::None) {
            out += "\x1b[1m" + line.text + "\x1b[0m";
        } else {
            // Keeps the split inside the line, as append throws when its start lies past the end
            // of the text.
            const std::size_t from = std::min(line.mark_from, line.text.size());
            out.append(line.text, 0, from);
            out += line.mark == Mark::Worse ? worse : better;
            out.append(line.text, from);
            // Reset before the line break, so a colour never runs into the next line.
            out += "\x1b[0m";
        }
        out += '\n';
    }
    return out;
}

// Writes the comparison in full precision, with the names and texts as received. The exit status
// is passed in and only recorded here, not worked out from the breaks.
std::string comparison_json(const Comparison& comparison, std::span<const RuleBreak> breaks,
                            std::span<const CompareRule> rules, const CompareNames& names, std::uint32_t exit_status) {
    JsonWriter w;
    w.begin_object();
    w.key("version").integer(1);
    w.key("base").string(names.base);
    w.key("head").string(names.head);
    w.key("exit_status").integer(exit_status);
    entries_json(w, "functions", comparison.functions);
    entries_json(w, "agents", comparison.groups);
    entries_json(w, "tools", comparison.tools);
    texts_json(w, "new_errors", comparison.new_errors);
    texts_json(w, "new_problems", comparison.new_problems);
    w.key("rules").begin_array();
    // All rules are listed, also those that hold, so a reader can tell an empty breaks list from a
    // comparison without rules.
    for (const CompareRule& rule : rules) w.string(rule.text);
    w.end_array();
    w.key("breaks").begin_array();
    for (const RuleBreak& b : breaks) {
        w.begin_object();
        w.key("rule").string(b.rule->text);
        w.key("function").string(b.function);
        w.key("figure").string(figure_info(b.rule->figure).key);
        w.key("base").optional_number(b.base);
        // Both are absent when missing is true, and the base alone is absent for a new function's
        // rate or percentile.
        w.key("head").optional_number(b.head);
        w.key("missing").boolean(b.missing);
        // The same sentence as in the text form, so the two outputs can't disagree about a break.
        w.key("text").string(rule_break_text(b));
        w.end_object();
    }
    w.end_array();
    w.end_object();
    return w.take();
}

}  // namespace vw
