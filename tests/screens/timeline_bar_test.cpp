// A Timeline row's bar, cell by cell: the shortest call still shows, attempts and steps are
// segments in their order, and the end tells how the call or run stands.
#include "screens/timeline_bar.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/call_text.hpp"
#include "state/event_builders.hpp"

namespace vw {
namespace {

using namespace vw::test;

// The bar's pieces as letters, one per cell: . none, - waiting, A accepted, R rejected, M model,
// T tool, D denied, C cached.
std::string pieces(const std::vector<BarCell>& cells) {
    std::string out;
    for (const BarCell& c : cells) out += ".-ARMTDC"[static_cast<int>(c.piece)];
    return out;
}

TimelineRow row_of_call(const WatchState& s, const std::string& key) {
    const CallRecord& c = *s.find_call(key);
    const bool open = c.in_flight();
    return TimelineRow{c.started, open ? c.started : c.started + c.outcome->seconds, open, &c, nullptr};
}

// Ten seconds from 100 over 20 columns: half a second a column.
const ColumnMap ten_seconds(TimeWindow{100, 10}, 20);

TEST(TimelineBar, AOneMillisecondCallStaysVisibleAsAnEighth) {
    WatchState s(0);
    s.apply_event(call_start("c", 103.1, "f"));
    s.apply_event(call_attempt("c", 103.101, 1, 0.001, true));
    s.apply_event(call_end("c", 103.101, {.seconds = 0.001}));
    const std::vector<BarCell> cells = bar_cells(row_of_call(s, "c"), ten_seconds, 110, 0);
    EXPECT_EQ(pieces(cells), "......A.............");
    EXPECT_EQ(cells[6].glyph, "▏");
    EXPECT_EQ(cells[6].tone, Tone::Good);
}

TEST(TimelineBar, AttemptsAreSegmentsInTheirOrderWithEighthsAtTheEnds) {
    WatchState s(0);
    s.apply_event(call_start("c", 101.25, "f"));
    s.apply_event(call_attempt("c", 102.5, 1, 1.25, false, "bad json"));
    s.apply_event(call_attempt("c", 104.5, 2, 1.5, false, "bad json"));  // after half a second's wait
    s.apply_event(call_attempt("c", 106.25, 3, 1.75, true));
    s.apply_event(call_end("c", 106.25, {.seconds = 5, .attempts = 3}));
    const std::vector<BarCell> cells = bar_cells(row_of_call(s, "c"), ten_seconds, 110, 0);
    EXPECT_EQ(pieces(cells), "..RRR-RRRAAAA.......");
    EXPECT_EQ(cells[2].glyph, "▐");  // the start half way into its cell
    EXPECT_EQ(cells[3].glyph, "▒");
    EXPECT_EQ(cells[3].tone, Tone::Warn);
    EXPECT_EQ(cells[5].glyph, "─");
    EXPECT_EQ(cells[11].glyph, "█");
    EXPECT_EQ(cells[12].glyph, "▌");  // the end half way into its cell
}

TEST(TimelineBar, TheEndTellsHowTheCallStands) {
    WatchState s(0);
    s.apply_event(call_start("cached", 102, "f"));
    s.apply_event(call_end("cached", 102.01, {.seconds = 0.01, .cached = true, .attempts = 0}));
    s.apply_event(call_start("failed", 101, "f"));
    s.apply_event(call_attempt("failed", 103, 1, 2, false, "no"));
    s.apply_event(call_end("failed", 103, {.seconds = 2, .ok = false, .error = "gave up"}));
    s.apply_event(call_start("open", 106, "f"));
    s.apply_event(call_attempt("open", 107, 1, 1, false, "no"));

    const std::vector<BarCell> cached = bar_cells(row_of_call(s, "cached"), ten_seconds, 110, 0);
    EXPECT_EQ(pieces(cached), "....C...............");
    EXPECT_EQ(cached[4].glyph, "◆");

    const std::vector<BarCell> failed = bar_cells(row_of_call(s, "failed"), ten_seconds, 110, 0);
    EXPECT_EQ(pieces(failed), "..RRRR..............");
    EXPECT_EQ(failed[5].tone, Tone::Bad);
    EXPECT_EQ(failed[5].glyph, "█");
    EXPECT_EQ(failed[4].tone, Tone::Warn);

    // In flight to now (108.2), waiting for its second attempt, its end the spinner.
    const std::vector<BarCell> open = bar_cells(row_of_call(s, "open"), ten_seconds, 108.2, 3);
    EXPECT_EQ(pieces(open), "............RR---...");
    EXPECT_EQ(open[16].glyph, spinner_char(3));
    EXPECT_EQ(open[16].tone, Tone::Accent);
}

TEST(TimelineBar, ARunIsSplitIntoModelRoundsAndToolSteps) {
    WatchState s(0);
    s.apply_event(agent_start("r", 100, "coder", "fix"));
    s.apply_event(agent_reply("r", 101, 1, 1));
    s.apply_event(agent_step("r", 102, 1, "read", "a.py", 1));
    s.apply_event(agent_reply("r", 103.5, 2, 1.5));
    s.apply_event(agent_step("r", 104, 2, "shell", "rm -rf /", 0.5, true));
    const AgentRun& run = *s.find_run("r");
    const TimelineRow row{100, 100, true, nullptr, &run};
    const std::vector<BarCell> cells = bar_cells(row, ten_seconds, 105, 0);
    // The model until the tool starts, the tool, the model again, the denied step, then the model
    // it waits on now.
    EXPECT_EQ(pieces(cells), "MMTTMMMDMM..........");
    EXPECT_EQ(cells[0].tone, Tone::Info);
    EXPECT_EQ(cells[2].tone, Tone::Accent);
    EXPECT_EQ(cells[7].tone, Tone::Bad);
    EXPECT_EQ(cells[9].glyph, spinner_char(0));
}

TEST(TimelineBar, NothingOutsideTheWindow) {
    WatchState s(0);
    s.apply_event(call_start("c", 80, "f"));
    s.apply_event(call_end("c", 81, {.seconds = 1}));
    EXPECT_EQ(pieces(bar_cells(row_of_call(s, "c"), ten_seconds, 110, 0)), "....................");
}

}  // namespace
}  // namespace vw
