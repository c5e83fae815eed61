// The closing lines and the JSON report of a long run, most of whose calls compaction took out of
// the list, say what a walk over all its events gives: busy time, model time, concurrency, the
// slowest call, and every call seen beside the listed ones.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <simdjson.h>

#include <cmath>
#include <optional>
#include <string>

#include "state/recorded_run.hpp"
#include "summary/report_json.hpp"
#include "summary/run_report.hpp"
#include "text/format.hpp"

namespace vw {
namespace {

// Gives a copy of the first line whose text begins with the prefix. When none does, the result is
// nullopt, which compares unequal to the expected string, so a missing line shows up as an
// ordinary failed expectation.
std::optional<std::string> line_starting(const ReportLines& lines, const std::string& prefix) {
    for (const ReportLine& l : lines) {
        if (l.text.starts_with(prefix)) return l.text;
    }
    return std::nullopt;
}

TEST(WholeRunReport, ClosingLinesAndJsonCountEveryCall) {
    const test::RecordedRun run = test::recorded_run(30000, false);
    // The state's clock starts at the first event's time, so the recording must hold at least one
    // event.
    WatchState state(run.events.front().t);
    for (const Event& e : run.events) state.apply_event(e);
    // The clock is set before the reference figures and both reports are made, so they all measure
    // up to the same moment.
    state.set_now(run.last_time);
    // Without dropped calls, the listed ones alone could give the right totals and the test would
    // prove nothing.
    ASSERT_GT(state.dropped_calls(), 0u);
    const test::ReferenceFigures want = test::reference_figures(run.events, state.now());

    const ReportLines report = build_report(state, "", true);
    const auto percent = [](double v) { return fmt::format("{:.0f}%", v); };
    EXPECT_EQ(line_starting(report, "In vorda:"),
              fmt::format("In vorda:      {} of {} wall time ({})", format_duration(want.union_seconds),
                          format_duration(want.wall_seconds), percent(100 * want.union_seconds / want.wall_seconds)));
    // The share is taken of the summed time, not of wall time as in the line before.
    EXPECT_EQ(line_starting(report, "Model time:"),
              fmt::format("Model time:    {}, {} of the time in calls and runs", format_duration(want.model_seconds),
                          percent(100 * want.model_seconds / want.sum_seconds)));
    // Summed time over united time: 30s of work within 20s of covered time reads 1.5x.
    EXPECT_EQ(line_starting(report, "Concurrency:"),
              fmt::format("Concurrency:   overlapped {:.1f}x on average (vorda.map or threads)",
                          want.sum_seconds / want.union_seconds));
    // The expected line and the JSON kind below both take the slowest entry to be a call.
    ASSERT_FALSE(want.slowest_is_run);
    EXPECT_EQ(line_starting(report, "Slowest:"),
              fmt::format("Slowest:       {} took {}", short_name(want.slowest_function),
                          format_duration(want.slowest_seconds)));

    simdjson::dom::parser parser;
    ReportEnd end;
    end.show_wall_time = true;
    const std::string json = report_json(state, end);
    // The element points into memory the parser owns, so the parser has to outlive it.
    const simdjson::dom::element doc = parser.parse(json);
    EXPECT_EQ(std::uint64_t(doc["calls"]), want.calls);
    EXPECT_EQ(std::uint64_t(doc["listed_calls"]), state.calls().size());
    EXPECT_EQ(std::uint64_t(doc["listed_calls"]) + std::uint64_t(doc["dropped_calls"]), want.calls);
    EXPECT_EQ(double(doc["vorda_seconds"]), want.union_seconds);
    // Sums of doubles depend on the order of addition, hence a relative tolerance: 5000s may
    // differ by 0.000005s.
    EXPECT_NEAR(double(doc["busy_seconds"]), want.sum_seconds, 1e-9 * want.sum_seconds);
    EXPECT_NEAR(double(doc["model_seconds"]), want.model_seconds, 1e-9 * want.model_seconds);
    EXPECT_EQ(std::string_view(doc["slowest"]["kind"]), "call");
    EXPECT_EQ(std::string_view(doc["slowest"]["key"]), want.slowest_key);
    EXPECT_EQ(double(doc["slowest"]["seconds"]), want.slowest_seconds);
}

}  // namespace
}  // namespace vw
