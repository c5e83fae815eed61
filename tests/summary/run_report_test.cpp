// The run report on hand-built states: exact lines, widths, sorting and omissions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <simdjson.h>

#include "kit/text.hpp"
#include "state/event_builders.hpp"
#include "summary/report_json.hpp"
#include "summary/run_report.hpp"
#include "text/width.hpp"

namespace vw {
namespace {

using namespace test;
using S = ReportStyle;

// Reduces a report to its texts, so that a whole layout can be compared with a list of strings;
// styles and row keys are then checked apart from it.
std::vector<std::string> texts(const ReportLines& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.text);
    return out;
}

std::vector<S> styles(const ReportLines& lines) {
    std::vector<S> out;
    for (const auto& l : lines) out.push_back(l.style);
    return out;
}

// The first line whose text starts with `prefix`.
std::optional<ReportLine> line_starting(const ReportLines& lines, std::string_view prefix) {
    // substr shortens a text that is smaller than the prefix, so such a line just fails to match.
    // The hit is returned as a copy, which lets callers pass a report that is only a temporary.
    for (const auto& l : lines) {
        if (l.text.substr(0, prefix.size()) == prefix) return l;
    }
    return std::nullopt;
}

// The table rows (lines with a row key), in order.
ReportLines rows(const ReportLines& lines) {
    // Only rows of the calls and agent runs tables carry a key, so tool and problem rows are left
    // out along with headings and notes. Positions in the result therefore count data rows across
    // those two tables, calls first.
    ReportLines out;
    for (const auto& l : lines) {
        if (l.row) out.push_back(l);
    }
    return out;
}

// Without calls or runs the report has no blank line, table or summary, only the head and a note.
TEST(RunReport, NothingToReportIsTwoLines) {
    const WatchState state(1000.0);
    const ReportLines plain = build_report(state, "", false);
    EXPECT_EQ(plain, (ReportLines{{"vorda watch: 0 calls, 0 agent runs", S::Head, std::nullopt},
                                  {"No vorda calls or agent runs yet.", S::Note, std::nullopt}}));
    // The clock is at 1000 but no event has set a beginning, so the wall time is 0ms.
    const ReportLines wall = build_report(state, "  ·  the program running", true);
    EXPECT_EQ(texts(wall), (std::vector<std::string>{"vorda watch: 0ms wall time  ·  the program running",
                                                     "No vorda calls or agent runs yet."}));
}

// Singular and plural are chosen for calls and for runs separately, and zero takes the plural.
TEST(RunReport, HeadLineCounts) {
    struct Case {
        int calls;
        int runs;
        std::string head;
    };
    const std::vector<Case> cases = {
        {1, 0, "vorda watch: 1 call, 0 agent runs"},
        {12, 1, "vorda watch: 12 calls, 1 agent run"},
        {0, 2, "vorda watch: 0 calls, 2 agent runs"},
    };
    for (const auto& c : cases) {
        WatchState state(100.0);
        // Calls and runs get different key prefixes, so no two records in a case share a key.
        for (int i = 0; i < c.calls; ++i) state.apply_event(call_start("1:" + std::to_string(i), 10, "f"));
        for (int i = 0; i < c.runs; ++i) state.apply_event(agent_start("2:" + std::to_string(i), 10, "a", "t"));
        EXPECT_EQ(build_report(state, "", false).front().text, c.head);
        // The suffix is appended with nothing between, so a caller has to bring its own separator,
        // as the tests with "  ·  " do.
        EXPECT_EQ(build_report(state, "!", false).front().text, c.head + "!");
    }
}

// Work that has not finished still counts as busy time and as the slowest item, but it has no row
// yet, so the calls table is missing altogether.
TEST(RunReport, OneCallInFlight) {
    WatchState state(100.0);
    // Two seconds before the clock, which makes the call as long as the wall time and gives 100%.
    state.apply_event(call_start("1:1", 98.0, "a.<locals>.fetch"));
    const ReportLines r = build_report(state, "", true);
    EXPECT_EQ(texts(r), (std::vector<std::string>{
                            "vorda watch: 2.0s wall time",
                            "",
                            "In vorda:      2.0s of 2.0s wall time (100%)",
                            "Slowest:       fetch took 2.0s",
                        }));
    EXPECT_EQ(styles(r), (std::vector<S>{S::Head, S::Empty, S::Row, S::Row}));
    // Without the wall time there is no "In vorda:" line.
    EXPECT_EQ(texts(build_report(state, "", false)),
              (std::vector<std::string>{"vorda watch: 1 call, 0 agent runs", "", "Slowest:       fetch took 2.0s"}));
}

// Two functions that between them have a retry, a cached call and a failure, so that every column
// of the calls table has a figure to get right.
TEST(RunReport, CallsTable) {
    WatchState state(20.0);
    const std::string fetch = "app.main.<locals>.fetch";
    state.apply_event(call_start("1:1", 10, fetch));
    state.apply_event(call_attempt("1:1", 10.25, 1, 0.25, false));
    state.apply_event(call_attempt("1:1", 11.5, 2, 1.0, true));
    state.apply_event(call_end("1:1", 11.5, {.seconds = 1.5, .ok = true, .attempts = 2}));
    state.apply_event(call_start("1:2", 12, fetch));
    state.apply_event(call_attempt("1:2", 12.5, 1, 0.5, true));
    state.apply_event(call_end("1:2", 12.5, {.seconds = 0.5}));
    state.apply_event(call_start("1:3", 13, "summarize"));
    // A cached call counts in CALLS, CACHED and TOTAL but not in MEAN, P95 or MAX. So summarize
    // totals 0.2 + 2.0 = 2.2s, while its mean stays 2.0s.
    state.apply_event(call_end("1:3", 13.2, {.seconds = 0.2, .ok = true, .cached = true, .attempts = 0}));
    state.apply_event(call_start("1:4", 14, "summarize"));
    // Three attempts make two retries. No attempt events were sent, so the RETRIES column takes
    // its figure from the end event and MODEL stays at 0ms.
    state.apply_event(call_end("1:4", 16, {.seconds = 2.0, .ok = false, .attempts = 3}));

    const ReportLines r = build_report(state, "", false);
    // The model time of fetch is 0.25 + 1.0 + 0.5 = 1.75s, printed as 1.8s. Over all calls that is
    // 1.75 of 4.2 seconds, or 42%. Its rejected first attempt appears under PROBLEMS with that
    // attempt's 250ms, not the call's 1.5s.
    EXPECT_EQ(texts(r), (std::vector<std::string>{
                            "vorda watch: 4 calls, 0 agent runs",
                            "",
                            "CALLS",
                            "FUNCTION   CALLS  CACHED  RETRIES  FAILED     TOTAL     MEAN      P95      MAX     MODEL",
                            "summarize      2       1        2       1      2.2s     2.0s     2.0s     2.0s       0ms",
                            "fetch          2       0        1       0      2.0s     1.0s     1.5s     1.5s      1.8s",
                            "",
                            "PROBLEMS",
                            "FUNCTION   COUNT     TOTAL  PROBLEM",
                            "summarize      1      2.0s  raised VordaError",
                            "fetch          1     250ms  rejected",
                            "",
                            "Model time:    1.8s, 42% of the time in calls and runs",
                            "Slowest:       summarize took 2.0s",
                        }));
    // A function with any failed call gets the failed style for its whole row. A rejected attempt
    // that a later one made good leaves both of fetch's rows plain.
    EXPECT_EQ(styles(r), (std::vector<S>{S::Head, S::Empty, S::Section, S::Headings, S::FailedRow, S::Row, S::Empty,
                                         S::Section, S::Headings, S::FailedRow, S::Row, S::Empty, S::Row, S::Row}));
    // Rows stand for the function by its full name.
    EXPECT_EQ(r[4].row, (ReportRow{ReportRow::Kind::Function, "summarize"}));
    // The table shows the short name, but the key keeps the full one, so two functions with the
    // same last part stay distinct.
    EXPECT_EQ(r[5].row, (ReportRow{ReportRow::Kind::Function, fetch}));
    for (size_t i : {0u, 1u, 2u, 3u, 6u, 7u, 8u}) EXPECT_FALSE(r[i].row) << i;
}

// With no finished call there is nothing to average, so the waiting function has no row until its
// first call ends.
TEST(RunReport, CallsTableLeavesOutFunctionsWithoutFinishedCalls) {
    WatchState state(20.0);
    finished_call(state, "1:1", 10, "done", 1.0);
    state.apply_event(call_start("1:2", 11, "waiting"));
    const auto r = rows(build_report(state, "", false));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].row, (ReportRow{ReportRow::Kind::Function, "done"}));
}

// The first column is as wide as its longest name, but at least 8, the width of "FUNCTION", and at
// most 28.
TEST(RunReport, FunctionColumnWidth) {
    struct Case {
        std::string name;
        std::string first_column;  // the row's first column, before the two spaces
        size_t cells;              // its width, which the heading's first column shares
    };
    // Forty characters, past the limit: 27 are kept and the ellipsis takes the 28th cell.
    const std::string forty = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
    const std::vector<Case> cases = {
        {"abc", "abc     ", 8},
        {"x.<locals>.abc", "abc     ", 8},
        {"twelve_chars", "twelve_chars", 12},
        {forty, forty.substr(0, 27) + "…", 28},
        {"naïve_ünïcödé", "naïve_ünïcödé", 13},  // counted in characters, not bytes
    };
    // Each case has a single function, so its name alone decides the column's width.
    for (const auto& c : cases) {
        WatchState state(20.0);
        finished_call(state, "1:1", 10, c.name, 1.0);
        const ReportLines r = build_report(state, "", false);
        const ReportLine row = rows(r).at(0);
        // The 7 extra characters are the two-space gap and the five-wide CALLS column. Here size()
        // counts bytes, which matches substr, so the accented name is compared whole.
        EXPECT_EQ(row.text.substr(0, c.first_column.size() + 7), c.first_column + "      1") << c.name;
        // Cutting affects only the text; the key still has the complete name.
        EXPECT_EQ(row.row, (ReportRow{ReportRow::Kind::Function, c.name}));
        const auto head = line_starting(r, "FUNCTION");
        ASSERT_NE(head, std::nullopt);
        // The heading is plain ASCII, so cells and bytes agree and the width can be used directly
        // as a length.
        EXPECT_EQ(head->text.substr(0, c.cells + 7), fit("FUNCTION", c.cells) + "  CALLS") << c.name;
    }
}

// The sort by total must be stable. beta and alpha both have 1.0 second; in order of name they
// would change places, and an unstable sort could leave them either way round.
TEST(RunReport, EqualTotalsKeepTheOrderFirstSeen) {
    WatchState state(50.0);
    finished_call(state, "1:1", 10, "small", 0.5);
    finished_call(state, "1:2", 11, "beta", 1.0);
    finished_call(state, "1:3", 12, "alpha", 1.0);
    finished_call(state, "1:4", 13, "big", 3.0);
    std::vector<std::string> order;
    for (const auto& row : rows(build_report(state, "", false))) order.push_back(row.row->text);
    EXPECT_EQ(order, (std::vector<std::string>{"big", "beta", "alpha", "small"}));
}

// When every call came from the cache, mean, p95 and maximum have no sample and show a dash, which
// cannot be mistaken for a measured zero. The total still adds up: 0.5 + 0.25 = 750ms.
TEST(RunReport, CachedOnlyFunctionShowsDashes) {
    WatchState state(50.0);
    state.apply_event(call_start("1:1", 10, "cached_fn"));
    state.apply_event(call_end("1:1", 10.5, {.seconds = 0.5, .ok = true, .cached = true, .attempts = 0}));
    state.apply_event(call_start("1:2", 11, "cached_fn"));
    state.apply_event(call_attempt("1:2", 11.2, 1, 0.25, true));  // an attempt counts in MODEL
    state.apply_event(call_end("1:2", 11.25, {.seconds = 0.25, .ok = true, .cached = true, .attempts = 1}));
    EXPECT_EQ(rows(build_report(state, "", false)).at(0).text,
              "cached_fn      2       2        0       0     750ms        -        -        -     250ms");
}

// Agent runs of two groups (one mixing a session-record run without model rounds) and the tools
// they used.
WatchState runs_state() {
    WatchState state(50.0);
    // The two coder runs have tasks with different full names but the same last part. Groups are
    // formed on the short name, so both land in "coder · fix_bug".
    state.apply_event(agent_start("1:1", 20, "coder", "pkg.<locals>.fix_bug"));
    state.apply_event(agent_reply("1:1", 21, 1, 1.0));
    state.apply_event(agent_step("1:1", 21.5, 1, "read", "x", 0.5));
    // Steps named reply and finish count as steps but not as tools. The match is case-sensitive:
    // "Finish" below is listed as a tool of its own.
    state.apply_event(agent_step("1:1", 22, 2, "reply", "x", 0.3));
    state.apply_event(agent_step("1:1", 22.5, 3, "Finish", "x", 0.2));
    state.apply_event(agent_step("1:1", 23, 4, "finish", "x", 0.1));
    state.apply_event(agent_end("1:1", 25, true, 4));
    state.apply_event(agent_start("1:2", 30, "coder", "other.<locals>.fix_bug"));
    state.apply_event(agent_step("1:2", 31, 1, "read", "x", 1.0));  // no model round: not a timed run
    state.apply_event(agent_end("1:2", 32, false, 1));
    state.apply_event(agent_start("1:3", 40, "writer", "draft"));
    state.apply_event(agent_reply("1:3", 42, 1, 2.0));
    state.apply_event(agent_step("1:3", 45, 1, "write", "x", 3.0));  // still running at now = 50
    return state;
}

// Checks the whole report for runs alone: grouping, the order by total time, dashes for incomplete
// figures, and the summary lines.
TEST(RunReport, AgentRunsAndToolsTables) {
    const WatchState state = runs_state();
    const ReportLines r = build_report(state, "  ·  the program exited 0", true);
    // coder totals 5 + 2 = 7.0s over 4 + 1 = 5 steps. Its MODEL and TOOLS are dashes because one
    // of its runs had no model round, and that run's read step is also left out of the tools
    // table, which lists one read of 500ms. Busy time is 10 + 7 = 17 of 50 - 20 = 30 seconds, 57%;
    // model time is 3 of 17, 18%.
    EXPECT_EQ(texts(r), (std::vector<std::string>{
                            "vorda watch: 30.0s wall time  ·  the program exited 0",
                            "",
                            "AGENT RUNS",
                            "AGENT · TASK     RUNS  STEPS  FAILED     TOTAL       MAX     MODEL     TOOLS",
                            "writer · draft      1      1       0     10.0s     10.0s      2.0s      3.0s",
                            "coder · fix_bug     2      5       1      7.0s      5.0s         -         -",
                            "",
                            "AGENT TOOLS",
                            "TOOL      CALLS     TOTAL      MEAN       MAX",
                            "write         1      3.0s      3.0s      3.0s",
                            "read          1     500ms     500ms     500ms",
                            "Finish        1     200ms     200ms     200ms",
                            "",
                            "In vorda:      17.0s of 30.0s wall time (57%)",
                            "Model time:    3.0s, 18% of the time in calls and runs",
                            "Slowest:       writer · draft took 10.0s",
                        }));
    EXPECT_EQ(styles(r),
              (std::vector<S>{S::Head, S::Empty, S::Section, S::Headings, S::Row, S::FailedRow, S::Empty, S::Section,
                              S::Headings, S::Row, S::Row, S::Row, S::Empty, S::Row, S::Row, S::Row}));
    // writer leads with 10 seconds although its run came last; its open run is measured up to the
    // clock.
    EXPECT_EQ(r[4].row, (ReportRow{ReportRow::Kind::Run, "1:3"}));
    EXPECT_EQ(r[5].row, (ReportRow{ReportRow::Kind::Run, "1:1"}));  // the group's first run
    // Tool rows stand for steps from many runs, so there is no single record to point to.
    for (size_t i = 9; i < 12; ++i) EXPECT_FALSE(r[i].row);
}

// The two runs each lack a usable tool for a different reason: the first has no model round, the
// second took only a finish step. With no rows the section title is left out too.
TEST(RunReport, NoToolsTableWithoutTimedTools) {
    WatchState state(50.0);
    state.apply_event(agent_start("1:1", 20, "a", "t"));
    state.apply_event(agent_step("1:1", 21, 1, "read", "x", 1.0));  // from a session record: no model rounds
    state.apply_event(agent_start("1:2", 22, "a", "t"));
    state.apply_event(agent_reply("1:2", 23, 1, 1.0));
    state.apply_event(agent_step("1:2", 24, 1, "finish", "x", 1.0));
    const ReportLines r = build_report(state, "", false);
    EXPECT_EQ(line_starting(r, "AGENT TOOLS"), std::nullopt);
    // Confirms that the report does have runs, so the missing tools table is not just an empty
    // report.
    ASSERT_NE(line_starting(r, "AGENT RUNS"), std::nullopt);
}

// Unlike the function column, this one has no minimum as wide as its heading. With an empty task
// the group's text is "a · ", four cells, so "AGENT · TASK" is cut to three letters and an
// ellipsis.
TEST(RunReport, ShortGroupTextsCutTheHeading) {
    WatchState state(50.0);
    state.apply_event(agent_start("1:1", 20, "a", ""));
    state.apply_event(agent_end("1:1", 21, true, 0));
    const ReportLines r = build_report(state, "", false);
    const auto head = line_starting(r, "AGE…");
    ASSERT_NE(head, std::nullopt);
    EXPECT_EQ(head->text, "AGE…  RUNS  STEPS  FAILED     TOTAL       MAX     MODEL     TOOLS");
    EXPECT_EQ(rows(r).at(0).text, "a ·      1      0       0      1.0s      1.0s         -         -");
}

// A start time of zero is not taken as the beginning of the wall time. The busy second comes from
// the end event, and the share is printed as a dash instead of being divided by zero.
TEST(RunReport, WallTimeZeroWithoutPositiveTimes) {
    WatchState state(0.0);
    state.apply_event(call_start("1:1", 0, "f"));
    state.apply_event(call_end("1:1", 0, {.seconds = 1.0}));
    const auto line = line_starting(build_report(state, "", true), "In vorda:");
    ASSERT_NE(line, std::nullopt);
    EXPECT_EQ(line->text, "In vorda:      1.0s of 0ms wall time (-)");
}

// The figure is the sum of all durations over the time they cover together. The line appears only
// if that ratio, as printed with one decimal, is above 1.0.
TEST(RunReport, ConcurrencyLine) {
    struct Case {
        double second_start;
        double second_seconds;
        std::string expected;  // empty: no line
    };
    // The first call always runs from 8 to 9. A second one of 0.0625 seconds inside it gives
    // 1.0625, printed as 1.1x; one of 0.03125 gives 1.03125, which would print as 1.0x, so there
    // is no line. Both durations are exact in binary, so rounding errors do not blur the limit.
    const std::vector<Case> cases = {
        {8.0, 1.0, "Concurrency:   overlapped 2.0x on average (vorda.map or threads)"},
        {8.5, 0.0625, "Concurrency:   overlapped 1.1x on average (vorda.map or threads)"},
        {8.5, 0.03125, ""},
        {8.5, 1.0, "Concurrency:   overlapped 1.3x on average (vorda.map or threads)"},  // 2 over 1.5
        {9.5, 1.0, ""},  // apart: union and sum are equal
    };
    for (const auto& c : cases) {
        WatchState state(20.0);
        finished_call(state, "1:1", 8.0, "f", 1.0);
        finished_call(state, "1:2", c.second_start, "f", c.second_seconds);
        const auto line = line_starting(build_report(state, "", false), "Concurrency:");
        // An empty expectation means that the line must be absent, not that it is blank.
        if (c.expected.empty()) {
            EXPECT_EQ(line, std::nullopt) << c.second_seconds;
        } else {
            ASSERT_NE(line, std::nullopt) << c.second_seconds;
            EXPECT_EQ(line->text, c.expected);
        }
    }
}

// On equal durations the later item wins, so the comparison has to accept equality. The same rule
// holds between a call and a run.
TEST(RunReport, SlowestIsTheLastOfTheLongest) {
    WatchState state(100.0);
    finished_call(state, "1:1", 10, "first", 2.0);
    finished_call(state, "1:2", 20, "second", 2.0);
    EXPECT_NE(line_starting(build_report(state, "", false), "Slowest:       second took 2.0s"), std::nullopt);

    // Also 2 seconds long, it takes over from the second call, and its task is shown by its short
    // name.
    state.apply_event(agent_start("9:1", 30, "bot", "x.<locals>.job"));
    state.apply_event(agent_end("9:1", 32, true, 0));
    EXPECT_NE(line_starting(build_report(state, "", false), "Slowest:       bot · job took 2.0s"), std::nullopt);
}

// Names come from the watched program. Each one is cleaned before it is put into a line; cleaning
// the finished line instead would let an open escape sequence eat the characters after the name.
TEST(RunReport, UntrustedTextsAreCleanedFieldByField) {
    WatchState state(100.0);
    // An unterminated escape sequence in a name must not swallow the template's own text.
    finished_call(state, "1:1", 10, "f\x1b[12", 1.0);
    // The line break in the task becomes a space, so a row stays one line; the unfinished escape
    // in the agent's name vanishes.
    state.apply_event(agent_start("1:2", 20, "ag\x1b[1", "ta\nsk"));
    state.apply_event(agent_end("1:2", 20.5, true, 0));
    const ReportLines r = build_report(state, "", false);
    // The name counts as one cell once cleaned, so the count stands where it would for a plain
    // "f".
    EXPECT_TRUE(rows(r).at(0).text.starts_with("f             1")) << rows(r).at(0).text;
    EXPECT_TRUE(rows(r).at(1).text.starts_with("ag · ta sk     1")) << rows(r).at(1).text;
    EXPECT_EQ(r.back().text, "Slowest:       f took 1.0s");
    for (const auto& l : r) {
        // The cast matters where char is signed: the bytes of "·" and "…" would be negative there
        // and pass for control characters.
        for (char ch : l.text) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) << l.text;
    }
}

// Feeds more finished calls than the state keeps, using end events alone, which are enough to
// count a call.
TEST(RunReport, DroppedCallsNoteComesLast) {
    WatchState state(10000.0);
    for (int i = 0; i < 4001; ++i) state.apply_event(call_end("1:" + std::to_string(i), 10 + i, {.seconds = 0.5}));
    ASSERT_EQ(state.dropped_calls(), 1001u);
    const ReportLines r = build_report(state, "", false);
    // 4001 - 1001 = 3000: the head line counts the calls still listed, and the note below accounts
    // for the others.
    EXPECT_EQ(r.front().text, "vorda watch: 3000 calls, 0 agent runs");
    EXPECT_EQ(r.back(),
              (ReportLine{"(The 1001 oldest calls are counted but no longer listed.)", S::Note, std::nullopt}));
}

// The count of skipped lines is passed in by the caller and is not part of the state, so the note
// must come out the same for a busy report and an empty one.
TEST(RunReport, SkippedLinesAddOneNoteAtTheVeryEnd) {
    struct Case {
        std::uint64_t skipped;
        std::optional<std::string> last;  // the added line; none: nothing added
    };
    const Case cases[] = {
        {0, std::nullopt},
        {1, "Skipped:       1 line that was not a vorda event"},
        {12, "Skipped:       12 lines that were not vorda events"},
    };
    WatchState busy(100.0);
    finished_call(busy, "1:1", 10, "f", 1.0);
    busy.apply_event(agent_start("1:2", 20, "a", "t"));
    const WatchState empty(1.0);
    // A braced list needs one element type. &busy is a pointer to non-const and &empty a pointer
    // to const, hence the cast on the first.
    for (const WatchState* state : {static_cast<const WatchState*>(&busy), &empty}) {
        const WatchState& s = *state;
        const ReportLines without = build_report(s, "", true);
        for (const Case& c : cases) {
            const ReportLines with = build_report(s, "", true, FunctionOrder::FirstSeen, c.skipped);
            if (!c.last) {
                EXPECT_EQ(with, without);
                continue;
            }
            // Has to stop the test when it fails, because std::equal below is given no end for the
            // second range and would read past a shorter one.
            ASSERT_EQ(with.size(), without.size() + 1);
            // Everything before the note must be untouched; the count may not alter the head line
            // or any table.
            EXPECT_TRUE(std::equal(without.begin(), without.end(), with.begin()));
            EXPECT_EQ(with.back(), (ReportLine{*c.last, S::Note, std::nullopt}));
        }
    }
}

// The problems, most time first; equal times by count, then by function, kind and text. The JSON
// report has the same rows with the figures as numbers and the texts as received.
TEST(RunReport, ProblemsTableOrdersByTimeThenCountThenKeyAsTheJsonRowsDo) {
    WatchState state(20.0);
    // Each use makes a call whose first attempt is rejected and whose second succeeds in 0.1
    // seconds. A problem's time is that of the rejected attempt alone, so the extra 0.1 never
    // shows in its total.
    const auto rejected = [&](const std::string& key, const std::string& function, double seconds,
                              const std::string& problem) {
        state.apply_event(call_start(key, 1, function));
        state.apply_event(call_attempt(key, 1 + seconds, 1, seconds, false, problem));
        state.apply_event(call_attempt(key, 2 + seconds, 2, 0.1, true));
        state.apply_event(call_end(key, 2 + seconds, {.seconds = seconds + 0.1, .attempts = 2}));
    };
    rejected("1:1", "f", 1.0, "x");
    rejected("1:2", "f", 1.0, "x");                 // f "x": twice, 2.0s
    rejected("1:3", "app.<locals>.a", 2.0, "y\n");  // a "y": once, 2.0s, its text cleaned
    rejected("1:4", "f", 3.0, "z");                 // f "z": 3.0s, the most
    state.apply_event(call_start("1:5", 1, "g"));   // g raised: once, 2.0s, after a
    state.apply_event(call_end("1:5", 3, {.seconds = 2.0, .ok = false, .attempts = 0, .error = "boom"}));

    const ReportLines r = build_report(state, "", false);
    const auto at = std::find_if(r.begin(), r.end(), [](const ReportLine& l) { return l.text == "PROBLEMS"; });
    ASSERT_NE(at, r.end());
    // Takes the title, the headings and the four rows. Three rows tie at 2.0s: x comes first
    // because it happened twice, then a before g by name.
    EXPECT_EQ(
        std::vector<std::string>(texts(ReportLines(at, at + 6))),
        (std::vector<std::string>{"PROBLEMS", "FUNCTION  COUNT     TOTAL  PROBLEM", "f             1      3.0s  z",
                                  "f             2      2.0s  x", "a             1      2.0s  y",
                                  "g             1      2.0s  VordaError: boom"}));
    EXPECT_EQ(at[5].style, S::FailedRow);  // what a call raised; a rejected attempt is a plain row
    EXPECT_EQ(at[2].style, S::Row);
    // A problem may gather many calls, so its row has no key to open.
    EXPECT_FALSE(at[2].row.has_value());

    const std::string json = report_json(state, ReportEnd{});
    simdjson::dom::parser parser;
    const simdjson::dom::array rows = parser.parse(json)["problems"];
    std::vector<std::string> got;
    for (simdjson::dom::element row : rows) {
        // to_string prints six decimals, which turns each row into one string that can be compared
        // in order.
        got.push_back(std::string(std::string_view(row["function"])) + " " +
                      std::string(std::string_view(row["kind"])) + " " + std::string(std::string_view(row["text"])) +
                      " " + std::to_string(std::uint64_t(row["count"])) + " " + std::to_string(double(row["seconds"])));
    }
    // The JSON keeps what the table changes for display: the full function name, the line break
    // after y, and the kind apart from the text, where the table writes "VordaError: boom".
    EXPECT_EQ(got, (std::vector<std::string>{"f rejected z 1 3.000000", "f rejected x 2 2.000000",
                                             "app.<locals>.a rejected y\n 1 2.000000", "g raised boom 1 2.000000"}));
}

// Past ten problems the rest are one row with their count and time: a run whose every error text
// differs keeps a short report; the JSON report keeps every row.
TEST(RunReport, ProblemsPastTheTenthAreOneRow) {
    // Thirteen calls fail with different texts and last 1 to 13 seconds, so no two problems merge
    // or tie and the order is fully set by time.
    WatchState state(20.0);
    for (int i = 0; i < 13; ++i) {
        const std::string key = "1:" + std::to_string(i);
        state.apply_event(call_start(key, 1, "f"));
        state.apply_event(
            call_end(key, 2 + i, {.seconds = 1.0 + i, .ok = false, .attempts = 0, .error = "e" + std::to_string(i)}));
    }
    const ReportLines r = build_report(state, "", false);
    const auto at = std::find_if(r.begin(), r.end(), [](const ReportLine& l) { return l.text == "PROBLEMS"; });
    ASSERT_NE(at, r.end());
    // Makes sure that the last index used below, 13, exists.
    ASSERT_GT(r.end() - at, 13);
    // Rows start at index 2, after the title and the headings.
    EXPECT_EQ(at[2].text, "f             1     13.0s  VordaError: e12");
    // The tenth and last row shown by itself: e3 took 1 + 3 = 4 seconds.
    EXPECT_EQ(at[11].text, "f             1      4.0s  VordaError: e3");
    // e2, e1, e0: 3.0s + 2.0s + 1.0s.
    EXPECT_EQ(at[12].text, "…             3      6.0s  3 more problems, listed in the JSON report");
    // The blank line shows that nothing of the table follows the row for the rest.
    EXPECT_EQ(at[13].text, "");
    simdjson::dom::parser parser;
    EXPECT_EQ(simdjson::dom::array(parser.parse(report_json(state, ReportEnd{}))["problems"]).size(), 13u);
}

// On the Summary screen the problem's text is cut at the edge and the figures before it stand whole.
TEST(RunReport, ProblemsTableCutsOnlyTheTextToTheWidth) {
    WatchState state(20.0);
    state.apply_event(call_start("1:1", 1, "classify"));
    // The long text belongs to the rejected attempt. The call then also raises an error, so there
    // are two rows with the same function, count and time.
    state.apply_event(call_attempt("1:1", 2, 1, 1.0, false, std::string(100, 'p')));
    state.apply_event(call_end("1:1", 2, {.seconds = 1.0, .ok = false, .attempts = 1, .error = "e"}));
    for (const std::size_t width : {50u, 77u}) {
        SCOPED_TRACE(width);
        const ReportLines r = build_report(state, "", false, FunctionOrder::FirstSeen, 0, width);
        // The "ppp" picks the rejected row out of the two, and the full prefix proves that the
        // name and the figures were not cut.
        const auto row = line_starting(r, "classify      1      1.0s  ppp");
        ASSERT_TRUE(row.has_value());
        // Measured in cells: the closing ellipsis takes three bytes but one cell, so size() would
        // be too large.
        EXPECT_EQ(text_width(row->text), width);
        EXPECT_TRUE(row->text.ends_with("p…")) << row->text;
    }
}

}  // namespace
}  // namespace vw
