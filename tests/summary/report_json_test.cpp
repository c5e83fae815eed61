// The JSON report: a valid document whose figures are those of the text report, as numbers, with
// names as received.
#include "summary/report_json.hpp"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <string>
#include <string_view>

#include "state/event_builders.hpp"
#include "summary/report_figures.hpp"
#include "summary/run_report.hpp"
#include "text/utf8.hpp"

namespace vw {
namespace {

using namespace test;
namespace dom = simdjson::dom;

// Calls of two functions (one failing after a retry), two agent runs of one group with timed
// tools, and a function name that carries an escape sequence and a byte that is not UTF-8.
WatchState mixed_state() {
    // The clock stands at 60 for the whole state, which fixes the figures of the run that never
    // ends: 60 - 30 = 30 seconds.
    WatchState state(60.0);
    finished_call(state, "1:1", 10, "app.<locals>.classify", 2.0);
    finished_call(state, "1:2", 11, "app.<locals>.classify", 1.0);
    state.apply_event(call_start("1:3", 12, "bad\x1b[31m\xff"));
    // Both attempts fail and so does the call: one retry, and 2.5 seconds from 12 to 14.5.
    state.apply_event(call_attempt("1:3", 13, 1, 1.0, false));
    state.apply_event(call_attempt("1:3", 14, 2, 0.5, false));
    state.apply_event(call_end("1:3", 14.5, {.seconds = 2.5, .ok = false, .attempts = 2}));
    state.apply_event(agent_start("2:1", 20, "coder", "m.fix"));
    state.apply_event(agent_reply("2:1", 21, 1, 1.0));
    state.apply_event(agent_step("2:1", 22, 1, "read", "x", 0.5));
    state.apply_event(agent_end("2:1", 25, true, 1));
    state.apply_event(agent_start("2:2", 30, "coder", "m.fix"));  // still running at now = 60
    return state;
}

// Compares the document with the figures computed from the same state and with the text report's
// head line, so the two reports cannot drift apart. Hand-written numbers are added where the state
// makes them easy to work out.
TEST(ReportJson, FiguresMatchTheTextReport) {
    const WatchState state = mixed_state();
    // Each field has a value unlike its default or its neighbours, so a field written under the
    // wrong name shows up.
    const ReportEnd end{.head_suffix = "  ·  the program exited 3",
                        .closing = "the program exited 3",
                        .exit_status = 3,
                        .show_wall_time = true,
                        .skipped_lines = 4};
    const std::string json = report_json(state, end);
    dom::parser parser;
    const dom::element doc = parser.parse(json);
    const ReportFigures f = report_figures(state);
    // Built with the same suffix and wall-time choice as the JSON; otherwise the two head lines
    // could not be equal.
    const ReportLines text =
        build_report(state, end.head_suffix, end.show_wall_time, FunctionOrder::FirstSeen, end.skipped_lines);

    EXPECT_EQ(int64_t(doc["version"]), 1);
    EXPECT_EQ(std::string_view(doc["head"]), text.front().text);
    EXPECT_EQ(std::string_view(doc["closing"]), "the program exited 3");
    EXPECT_EQ(int64_t(doc["exit_status"]), 3);
    EXPECT_DOUBLE_EQ(double(doc["wall_seconds"]), 50.0);  // 60 - 10
    EXPECT_DOUBLE_EQ(double(doc["vorda_seconds"]), f.busy.union_seconds);
    EXPECT_DOUBLE_EQ(double(doc["busy_seconds"]), f.busy.sum_seconds);
    EXPECT_DOUBLE_EQ(double(doc["model_seconds"]), f.model_seconds);
    // The work covers 10 to 14.5, 20 to 25 and 30 to 60, a union of 39.5 seconds. The durations
    // sum to 2 + 1 + 2.5 + 5 + 30 = 40.5, because the second call lies inside the first, so the
    // ratio is about 1.03.
    EXPECT_DOUBLE_EQ(double(doc["concurrency"]), f.busy.sum_seconds / f.busy.union_seconds);
    EXPECT_EQ(int64_t(doc["calls"]), 3);
    EXPECT_EQ(int64_t(doc["agent_runs"]), 2);
    EXPECT_EQ(int64_t(doc["dropped_calls"]), 0);
    EXPECT_EQ(int64_t(doc["skipped_lines"]), 4);

    // Functions in the table's order, full names as received.
    const dom::array functions = doc["functions"];
    // Must stop the test on a mismatch, since the loop below indexes f.functions by the JSON's row
    // number.
    ASSERT_EQ(functions.size(), f.functions.size());
    size_t i = 0;
    for (dom::element row : functions) {
        const FunctionStats& s = *f.functions[i++].stats;
        // The expected name goes through the same UTF-8 repair, because the raw one holds a byte
        // that no JSON string can carry.
        EXPECT_EQ(std::string_view(row["name"]), to_valid_utf8(s.name));
        EXPECT_EQ(uint64_t(row["calls"]), s.calls);
        EXPECT_EQ(uint64_t(row["retries"]), s.retries);
        EXPECT_EQ(uint64_t(row["failed"]), s.failed);
        EXPECT_EQ(uint64_t(row["cached"]), s.cached);
        EXPECT_DOUBLE_EQ(double(row["total_seconds"]), s.total_seconds);
        EXPECT_DOUBLE_EQ(double(row["model_seconds"]), s.model_seconds);
        // Maximum, p95 and mean are optional and empty for a function with cached calls only. Both
        // functions here have a finished call that was not cached, so reading them is valid.
        EXPECT_DOUBLE_EQ(double(row["max_seconds"]), *s.max());
        EXPECT_DOUBLE_EQ(double(row["p95_seconds"]), *s.p95());
        EXPECT_DOUBLE_EQ(double(row["mean_seconds"]), *s.mean());
    }
    // classify comes first with 3.0 seconds in total against 2.5 for the other. The short name is
    // what follows the last dot.
    EXPECT_EQ(std::string_view(functions.at(0)["short_name"]), "classify");
    EXPECT_EQ(std::string_view(functions.at(0)["name"]), "app.<locals>.classify");
    EXPECT_EQ(std::string_view(functions.at(1)["name"]), "bad\x1b[31m\xef\xbf\xbd") << "raw, made valid UTF-8";

    const dom::array agents = doc["agents"];
    ASSERT_EQ(agents.size(), 1u);
    const dom::element group = agents.at(0);
    EXPECT_EQ(std::string_view(group["agent"]), "coder");
    EXPECT_EQ(std::string_view(group["task"]), "m.fix");
    EXPECT_EQ(uint64_t(group["runs"]), 2u);
    EXPECT_EQ(uint64_t(group["steps"]), 1u);  // the ended run's count, and no steps of the running one
    EXPECT_EQ(uint64_t(group["failed"]), 0u);
    EXPECT_DOUBLE_EQ(double(group["total_seconds"]), 35.0);  // 5 + 30 so far
    // The longest run is the one still open, measured up to the clock, not the finished one of 5
    // seconds.
    EXPECT_DOUBLE_EQ(double(group["max_seconds"]), 30.0);
    EXPECT_TRUE(group["model_seconds"].is_null()) << "the running run has no model round yet";
    // The finished run did spend 0.5 seconds in a tool, but a sum over only some of the group's
    // runs would mislead, so the whole figure is null.
    EXPECT_TRUE(group["tool_seconds"].is_null());

    const dom::array tools = doc["tools"];
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(std::string_view(tools.at(0)["tool"]), "read");
    EXPECT_EQ(uint64_t(tools.at(0)["calls"]), 1u);
    EXPECT_DOUBLE_EQ(double(tools.at(0)["mean_seconds"]), 0.5);

    const dom::element slowest = doc["slowest"];
    // Running work competes with finished work: 30 seconds so far beats every ended call and run.
    // The key lets a reader find the record, which the display name alone could not, as both runs
    // share it.
    EXPECT_EQ(std::string_view(slowest["kind"]), "run");
    EXPECT_EQ(std::string_view(slowest["key"]), "2:2");
    EXPECT_EQ(std::string_view(slowest["name"]), "coder · m.fix");
    EXPECT_DOUBLE_EQ(double(slowest["seconds"]), 30.0);
}

// Tables stay present as empty arrays, so a reader can loop over them without a check, while
// single figures that cannot be formed are null.
TEST(ReportJson, EmptyRunHasEmptyTablesAndNulls) {
    const WatchState state(5.0);
    const std::string json = report_json(state, ReportEnd{});
    dom::parser parser;
    const dom::element doc = parser.parse(json);
    // The default ReportEnd does not show wall time, so the head line gives the counts instead.
    EXPECT_EQ(std::string_view(doc["head"]), "vorda watch: 0 calls, 0 agent runs");
    EXPECT_EQ(std::string_view(doc["closing"]), "");
    EXPECT_EQ(dom::array(doc["functions"]).size(), 0u);
    EXPECT_EQ(dom::array(doc["agents"]).size(), 0u);
    EXPECT_EQ(dom::array(doc["tools"]).size(), 0u);
    EXPECT_TRUE(doc["slowest"].is_null());
    // There is no busy time to divide by, so the ratio is null and not zero.
    EXPECT_TRUE(doc["concurrency"].is_null());
    // Zero although the clock reads 5: wall time starts with the first event, and there is none.
    EXPECT_DOUBLE_EQ(double(doc["wall_seconds"]), 0.0);
    EXPECT_EQ(json.back(), '\n');
}

TEST(ReportJson, CallInFlightIsTheSlowestCall) {
    WatchState state(30.0);
    state.apply_event(call_start("7:1", 10, "pkg.work"));
    const std::string json = report_json(state, ReportEnd{});
    dom::parser parser;
    // The element points into the parser, which is why the parser is a named variable that
    // outlives this expression.
    const dom::element slowest = parser.parse(json)["slowest"];
    EXPECT_EQ(std::string_view(slowest["kind"]), "call");
    EXPECT_EQ(std::string_view(slowest["name"]), "pkg.work");
    EXPECT_EQ(std::string_view(slowest["key"]), "7:1");
    // 30 - 10: a call without an end is timed up to the clock.
    EXPECT_DOUBLE_EQ(double(slowest["seconds"]), 20.0);
}

}  // namespace
}  // namespace vw
