// The Timeline screen as drawn: the title with the longest gap, the axis, the lane with its gaps
// and peak, a row per call and run with its target, and the rows cut to the body.
#include "screens/timeline_screen.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame_test_support.hpp"
#include "state/event_builders.hpp"

namespace vw {
namespace {

using namespace vw::test;

App app_with_calls(int count) {
    App app = empty_app();
    // 04:59:10 onwards: a call of a second every 2 s, then nothing for 12 s.
    const double t0 = 17950;
    for (int i = 0; i < count; ++i) {
        const std::string key = "c" + std::to_string(i);
        app.state.apply_event(call_start(key, t0 + 2.0 * i, "app.main.<locals>.summarize"));
        app.state.apply_event(call_attempt(key, t0 + 2.0 * i + 1, 1, 1, true));
        app.state.apply_event(call_end(key, t0 + 2.0 * i + 1, {.seconds = 1}));
    }
    app.state.apply_event(agent_start("r", t0 + 2.0 * count + 12, "coder", "fix"));
    app.state.set_now(t0 + 2.0 * count + 14);
    app.screen = Screen::Timeline;
    return app;
}

TEST(TimelineScreen, TitleAxisLaneAndARowPerCallAndRun) {
    const App app = app_with_calls(3);
    TimelineFrame laid_out;
    const Body body = draw_timeline(app, 80, 20, laid_out);
    const std::vector<std::string> lines = texts(body);
    ASSERT_EQ(lines.size(), 7u);
    // The 13 s from the last call's end to the run's start.
    EXPECT_EQ(lines[0], " TIMELINE  3 calls, 1 run  ·  longest gap 13.0s at 04:59:15");
    EXPECT_TRUE(lines[1].starts_with("     UTC       ╵04:59:10")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("     in flight ██")) << lines[2];
    // The short gaps between the calls, the long one before the run, the peak at the end.
    EXPECT_NE(lines[2].find("▃·▅"), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("····························"), std::string::npos) << lines[2];
    EXPECT_TRUE(lines[2].ends_with(" 1")) << lines[2];
    EXPECT_TRUE(lines[3].starts_with("   ✓ summarize ██")) << lines[3];
    EXPECT_TRUE(lines[3].ends_with("  1.0s")) << lines[3];
    EXPECT_TRUE(lines[6].starts_with(" ▸ ⠋ coder     ")) << lines[6];
    // Each row is a target of its call or run; the window is laid out for the moves.
    ASSERT_EQ(body.targets().size(), 4u);
    EXPECT_EQ(body.targets()[0].row, 3u);
    EXPECT_EQ(body.targets()[3].action, Action::select(RowKey::run("r")));
    EXPECT_EQ(laid_out.window.start, 17950);
    EXPECT_EQ(laid_out.top, 0u);
    EXPECT_EQ(laid_out.shown, 4u);
    EXPECT_EQ(laid_out.columns, 80 - 5 - 9 - 1 - 9);
}

TEST(TimelineScreen, RowsBeyondTheBodyAreCountedAndTheCurrentOneStaysInView) {
    App app = app_with_calls(30);
    TimelineFrame laid_out;
    std::vector<std::string> lines = texts(draw_timeline(app, 80, 12, laid_out));
    // Twelve lines: the title, the axis, the lane, eight rows (the newest) and the rule.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(laid_out.top, 23u);
    EXPECT_NE(lines[11].find("+23 more rows"), std::string::npos) << lines[11];
    // A selection above the rows the list was scrolled to brings them up to it.
    app.timeline.rows.selected = RowKey::call("c2");
    app.timeline.rows.scroll = 20;
    draw_timeline(app, 80, 12, laid_out);
    EXPECT_EQ(laid_out.top, 2u);
}

TEST(TimelineScreen, NothingToShow) {
    App app = empty_app();
    TimelineFrame laid_out;
    EXPECT_EQ(texts(draw_timeline(app, 80, 20, laid_out)),
              (std::vector<std::string>{" TIMELINE  0 calls, 0 runs", "   no calls or runs yet"}));
    app.failures_only = true;
    EXPECT_EQ(texts(draw_timeline(app, 80, 20, laid_out))[1], "   no calls or runs match");
}

TEST(TimelineScreen, TheLaneAndTheGapTellWhatTheProgramDidWhateverTheFilter) {
    App app = app_with_calls(3);
    TimelineFrame laid_out;
    const std::vector<std::string> all = texts(draw_timeline(app, 80, 20, laid_out));
    // The function's calls only: the run is not listed but still counts as in flight.
    app.function_filter = "app.main.<locals>.summarize";
    const std::vector<std::string> filtered = texts(draw_timeline(app, 80, 20, laid_out));
    ASSERT_EQ(filtered.size(), 6u);
    EXPECT_EQ(filtered[2], all[2]);
    EXPECT_TRUE(filtered[0].ends_with("longest gap 13.0s at 04:59:15")) << filtered[0];
}

TEST(TimelineScreen, TheLaneAndAxisLabelsStandWholeBesideShortRowLabels) {
    App app = empty_app();
    app.state.apply_event(agent_start("r", 17950, "fix", "repair"));
    app.state.set_now(17960);
    app.screen = Screen::Timeline;
    TimelineFrame laid_out;
    for (const int width : {40, 80, 200}) {
        const std::vector<std::string> lines =
            texts(draw_timeline(app, static_cast<std::uint16_t>(width), 20, laid_out));
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_TRUE(lines[1].starts_with("     UTC       ")) << lines[1];
        EXPECT_TRUE(lines[2].starts_with("     in flight ")) << lines[2];
        EXPECT_TRUE(lines[3].starts_with(" ▸ ⠋ fix       ")) << lines[3];
    }
}

}  // namespace
}  // namespace vw
