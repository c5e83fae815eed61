// The dashboard frame: header, tabs and chips, separators, footer, the too-small notice, the
// dialogs and the click targets, on hand-built Apps.
#include "screens/frame.hpp"
#include "screens/symbol_legend.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_test_support.hpp"
#include "app/input_handling.hpp"
#include "app/key_table.hpp"
#include "kit/palette.hpp"
#include "scratch_dir.hpp"
#include "screens/dialogs.hpp"
#include "screens/footer.hpp"
#include "screens/frame_test_support.hpp"
#include "screens/header.hpp"
#include "state/event_builders.hpp"
#include "text/width.hpp"

namespace vw {
namespace {

using test::app_for;
using test::draw;
using test::padded;

std::string repeat(std::string_view s, size_t n) {
    // Appending strings is needed because a box character such as "─" takes three bytes in UTF-8,
    // which the count-and-char constructor of std::string cannot repeat. Fifty of them are 150
    // bytes and 50 cells.
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// An events-file App with one call of app.main.<locals>.summarize, 187.5 s into the events.
App one_call_app() {
    App app = app_for(SourceKind::EventsFile);
    app.state.apply_event(test::call_start("1:1", 1000, "app.main.<locals>.summarize"));
    app.state.set_now(1187.5);
    return app;
}

TEST(FrameHeader, RowLaysOutTitleDetailModelsClockAndStatus) {
    const App app = one_call_app();
    const auto d = draw(app, 80, 24);
    EXPECT_EQ(d.rows[0], " vorda watch  /nonexistent/events.jsonl   backend/model   03:07.5   ● following ");
    EXPECT_EQ(d.at(1, 0).style, tone_style(Tone::Accent));
    // The columns follow from the parts: the title takes cells 0 to 13, the 25 cells of the path
    // start at 14, and after three blanks the models start at 42. They end at 55, the clock stands
    // at 58 to 64, and the status starts at 68 and fills the row to 80.
    EXPECT_EQ(d.at(14, 0).style, look_style(Look::HeaderDetail));
    EXPECT_EQ(d.at(42, 0).style, tone_style(Tone::Muted));
    EXPECT_EQ(d.cells(68, 0, 1), "●");
    EXPECT_EQ(d.at(68, 0).style, tone_style(Tone::Good));
}

TEST(FrameHeader, LongDetailIsCutSoTheRightPartStaysAtTheEdge) {
    App app(EventSource(EventsFile("/a/very/long/path/to/some/events/file/that/goes/on/and/on.jsonl")), 100);
    const auto d = draw(app, 60, 12);
    // 60 − 15 − "00:00.0   " − "● following " leaves 23 cells for the path.
    EXPECT_EQ(d.rows[0], " vorda watch  /a/very/long/path/to/s… 00:00.0   ● following ");
    // The width is counted in cells, since the "…" and the "●" take three bytes each: this row is
    // 64 bytes long and 60 cells wide.
    EXPECT_EQ(text_width(d.rows[0]), 60u);
}

// The models give way first when the detail cannot stand whole beside them: to their number,
// then altogether; only then is the detail cut.
TEST(FrameHeader, ModelsGiveWayToTheDetail) {
    App app(EventSource(EventsFile("/data/run/events.jsonl")), 100);
    // The two models share one backend, so the list is 28 cells long while the number that
    // replaces it, "2 models", needs only 8.
    for (const char* model : {"large-2", "small-1"}) {
        Event e = test::call_start(std::string("1:") + model, 1000, "f");
        e.backend = "local";
        e.model = model;
        app.state.apply_event(std::move(e));
    }
    app.state.set_now(1010);
    struct Case {
        std::uint16_t width;
        std::string row;
    };
    // Title and path take 36 cells, clock and status 22. The list with its three blanks adds 31,
    // which makes 89 and fits in 90 with one blank between. At 80 the number adds 11 and fits. At
    // 62 even that would need 70, so the models go. At 55 the path itself must shrink, to the 18
    // cells that are left.
    const Case cases[] = {
        {90, " vorda watch  /data/run/events.jsonl local/large-2, local/small-1   00:10.0   ● following "},
        {80, " vorda watch  /data/run/events.jsonl           2 models   00:10.0   ● following "},
        {62, " vorda watch  /data/run/events.jsonl    00:10.0   ● following "},
        {55, " vorda watch  /data/run/events.… 00:10.0   ● following "},
    };
    for (const Case& c : cases) EXPECT_EQ(draw(app, c.width, 12).rows[0], c.row) << c.width;
}

struct StatusCase {
    const char* name;
    // A plain function pointer is enough because none of the lambdas in the table captures
    // anything. Each case builds its App only when its turn comes.
    App (*make)();
    std::string status;
    Tone tone;
    std::string detail;
};

// A replay of `total` events at one instant, `total - remaining` of them played.
App replay_app(uint64_t remaining, uint64_t total, double speed) {
    std::vector<Event> events;
    for (uint64_t i = 0; i < total; ++i) events.push_back(test::call_start("1:" + std::to_string(i), 0, "f"));
    // The events all carry the time 0, so how many have been played depends on the limit given to
    // poll and not on the speed.
    Replay replay(LoadedRecording(std::move(events)), speed);
    // The second argument limits how many events are played: for 3 remaining of 10 it is 7. The
    // events returned are dropped, as only the position of the replay matters here. With nothing
    // to play, poll is not called at all.
    if (total > remaining) (void)replay.poll({}, total - remaining);
    return App(EventSource(std::move(replay)), 0);
}

TEST(FrameHeader, StatusToneAndDetailFollowTheSource) {
    const StatusCase cases[] = {
        {"events file", [] { return app_for(SourceKind::EventsFile); }, "following", Tone::Good,
         "/nonexistent/events.jsonl"},
        {"agents dir",
         [] {
             // The two counts have different origins. The directory does not exist, so there are 0
             // agents, while the running count comes from the events: r1 has no end and r2 has
             // one, which leaves 1.
             App app = app_for(SourceKind::AgentsDir);
             app.state.apply_event(test::agent_start("r1", 10, "coder", "fix"));
             app.state.apply_event(test::agent_start("r2", 11, "coder", "fix"));
             app.state.apply_event(test::agent_end("r2", 12, true, 1));
             return app;
         },
         "following", Tone::Good, "/nonexistent/agents  ·  0 agents, 1 running"},
        {"replay at 2", [] { return replay_app(3, 10, 2); }, "replay ×2", Tone::Info, "replay  ·  7 of 10 events"},
        {"replay at 0.5", [] { return replay_app(1, 1, 0.5); }, "replay ×0.5", Tone::Info, "replay  ·  0 of 1 events"},
        {"replay at 0", [] { return replay_app(4, 4, 0); }, "replay ×0", Tone::Info, "replay  ·  0 of 4 events"},
        {"replayed", [] { return replay_app(0, 10, 2); }, "replayed", Tone::Info, "replay  ·  10 of 10 events"},
        {"paused",
         [] {
             App app = replay_app(3, 10, 2);
             app.paused = true;
             // The number waiting is the length of this list, so twelve empty events are enough to
             // get "12 waiting".
             app.held_events.resize(12);
             return app;
         },
         "paused, 12 waiting", Tone::Warn, "replay  ·  7 of 10 events"},
        {"paused with as many held as may be",
         [] {
             App app = replay_app(3, 10, 2);
             app.paused = true;
             app.held_events.resize(5);
             // Reaching the bound on bytes is what adds "reading stopped". The number waiting is
             // still taken from the list, 5 here, so the two are set independently.
             app.held_bytes = held_events_bound;
             return app;
         },
         "paused, 5 waiting, reading stopped", Tone::Warn, "replay  ·  7 of 10 events"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const App app = c.make();
        const SourceStatus s = source_status(app);
        EXPECT_EQ(s.status, c.status);
        EXPECT_EQ(s.tone, c.tone);
        EXPECT_EQ(s.detail, c.detail);

        // At the right edge of the header, in the status tone.
        const auto d = draw(app, 100, 20);
        const std::string tail = "● " + c.status + " ";
        // The column is found from the right edge in cells, not bytes. For "● following ", 12
        // cells wide, it is 88 in a frame of 100.
        const auto col = static_cast<uint16_t>(100 - text_width(tail));
        EXPECT_EQ(d.cells(col, 0, static_cast<uint16_t>(text_width(tail))), tail);
        EXPECT_EQ(d.at(col, 0).style, tone_style(c.tone));
    }
}

// One agent is "1 agent"; any other count is plural.
TEST(FrameHeader, AgentsDirCountsItsAgentsInWords) {
    test::ScratchDir dir;
    App app(EventSource(AgentsFollower(dir.path())), 100);
    // The time is handed to poll instead of being read from a clock, so scans at 1, 3 and 5
    // seconds need no waiting. The lambda returns the detail text as it stands after that scan.
    const auto scan = [&](int second) {
        (void)app.source.agents()->poll(AgentsFollower::Clock::time_point() + std::chrono::seconds(second), 100);
        return source_status(app).detail;
    };
    EXPECT_EQ(scan(1), dir.path().string() + "  ·  0 agents, 0 running");
    // A directory with a sessions directory inside counts as an agent. It holds no run, so the
    // running count stays at 0 while the number of agents grows.
    std::filesystem::create_directories(dir / "fixer" / "sessions");
    EXPECT_EQ(scan(3), dir.path().string() + "  ·  1 agent, 0 running");
    std::filesystem::create_directories(dir / "reviewer" / "sessions");
    EXPECT_EQ(scan(5), dir.path().string() + "  ·  2 agents, 0 running");
}

TEST(FrameHeader, ElapsedClockOfAProgramOrEventsFile) {
    struct Case {
        std::optional<double> first;  // the t of the only event
        double now;
        const char* text;
    };
    // The time shown is the clock less the time of the first event: 1187.5 − 1000 is 187.5
    // seconds, or 03:07.5. Minutes do not turn into hours, so 5400 seconds read 90:00.0. A clock
    // that is not a number must still give a valid text.
    const Case cases[] = {
        {std::nullopt, 5000, "00:00.0"},  // no event yet
        {1000, 1187.5, "03:07.5"},
        {1000, 6400, "90:00.0"},
        {1000, 1059.96, "01:00.0"},  // rounded as a whole, never 00:60.0
        {1000, 900, "00:00.0"},      // the clock behind the events: last_time counts, never below 0
        {1000, std::numeric_limits<double>::quiet_NaN(), "00:00.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        App app = app_for(SourceKind::EventsFile);
        // Without an event there is no start to count from, so the first case must show zero
        // although its clock stands at 5000.
        if (c.first) app.state.apply_event(test::call_start("1:1", *c.first, "f"));
        app.state.set_now(c.now);
        EXPECT_EQ(clock_text(app), c.text);
    }
}

TEST(FrameHeader, TimeOfDayClockOfAnAgentsDirOrReplay) {
    struct Case {
        double now;
        const char* text;
    };
    // Whole days drop out and the fraction is cut, not rounded, so five days and 13:04:05.9 give
    // 13:04:05. A time before zero counts back from midnight: −1 is the last second of the day
    // before.
    const Case cases[] = {
        {5 * 86400.0 + 13 * 3600 + 4 * 60 + 5.9, "13:04:05"},
        {0, "00:00:00"},
        {-1, "23:59:59"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00:00"},
        {std::numeric_limits<double>::infinity(), "15:30:07"},  // the largest 64-bit second count
    };
    // These two kinds share the time of day, while the events file in the test above shows the
    // time elapsed. The kind of source alone selects the format.
    for (const SourceKind kind : {SourceKind::AgentsDir, SourceKind::Replay}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            App app = app_for(kind);
            app.state.set_now(c.now);
            EXPECT_EQ(clock_text(app), c.text);
        }
    }
}

TEST(FrameHeader, ModelsPartListsDistinctBackendsAndModelsInByteOrder) {
    App app = app_for(SourceKind::EventsFile);
    EXPECT_EQ(models_part(app.state), "");
    auto add = [&](const char* key, const char* backend, const char* model) {
        Event e = test::call_start(key, 10, "f");
        e.backend = backend;
        e.model = model;
        app.state.apply_event(std::move(e));
    };
    // An event without a backend adds nothing, even when it names a model, so the part stays empty
    // after it.
    add("1:1", "", "ignored");
    EXPECT_EQ(models_part(app.state), "");
    // An empty model leaves the backend alone, without a slash. The pairs b and a/m are each added
    // twice and must be listed once.
    add("1:2", "b", "");
    add("1:3", "a", "m");
    add("1:4", "a", "m");
    add("1:5", "a-b", "");
    add("1:6", "b", "");
    add("1:7", "x\x1b[31m", "y");  // cleaned before it reaches the terminal
    // Byte order puts "a-b" before "a/m" because '-' is 0x2D and '/' is 0x2F. The three blanks at
    // the end belong to the part: they keep it apart from the clock in the header row.
    EXPECT_EQ(models_part(app.state), "a-b, a/m, b, x/y   ");
}

TEST(FrameTabs, TabsOnTheLeftChipsOnTheRightWithTheirTargets) {
    App app = one_call_app();
    app.screen = Screen::Calls;
    app.function_filter = "app.main.<locals>.summarize";
    app.failures_only = true;
    const auto d = draw(app, 100, 20);
    EXPECT_EQ(d.rows[1],
              " 1 Overview   2 Agents   3 Calls   4 Summary   6 Timeline  "
              " function summarize ✕   only failures ✕  ");
    EXPECT_EQ(d.at(0, 1).style, look_style(Look::InactiveTab));
    EXPECT_EQ(d.at(24, 1).style, look_style(Look::ActiveTab));
    // Column 12 is the blank between the first two tabs. It has no style of its own and lies in
    // neither target, so a click there hits no tab.
    EXPECT_EQ(d.at(12, 1).style, Style{});
    EXPECT_EQ(d.at(59, 1).style, look_style(Look::FilterChip));
    EXPECT_EQ(d.at(82, 1).style, look_style(Look::FilterChip));

    // A target holds its action, its row, its first column and the column after its last. The
    // first tab covers cells 0 to 11, so its end is 12. The chip for the function is 22 cells wide
    // and runs from 59 to 81.
    const std::vector<ClickTarget> expected = {
        {Action::tab(Screen::Overview), 1, 0, 12},  {Action::tab(Screen::Agents), 1, 13, 23},
        {Action::tab(Screen::Calls), 1, 24, 33},    {Action::tab(Screen::Summary), 1, 34, 45},
        {Action::tab(Screen::Timeline), 1, 46, 58}, {ButtonId::ClearFunctionFilter, 1, 59, 81},
        {ButtonId::FailuresToggle, 1, 82, 99},
    };
    // The size is asserted first because the next line takes seven elements from the front, which
    // would read past the end of a shorter list.
    ASSERT_GE(d.targets.size(), expected.size());
    EXPECT_EQ(std::vector<ClickTarget>(d.targets.begin(), d.targets.begin() + 7), expected);
}

// A row too narrow for the chips beside the tabs drops the chips' leading words, so that the
// name and the ✕ stay whole.
TEST(FrameTabs, ChipsDropTheirLeadingWordsOnANarrowRow) {
    App app = one_call_app();
    app.function_filter = "app.main.<locals>.summarize";
    app.failures_only = true;
    app.screen = Screen::Calls;  // where the failures chip shows
    EXPECT_TRUE(draw(app, 100, 20).rows[1].ends_with(" function summarize ✕   only failures ✕  "));
    // The tabs take 59 cells and the full chips 41, which is just the 100 of the row above. At 90
    // that no longer fits, but the short chips need only 27, which makes 86.
    const auto d = draw(app, 90, 20);
    EXPECT_TRUE(d.rows[1].ends_with("  summarize ✕   failures ✕  ")) << d.rows[1];
    EXPECT_EQ(text_width(d.rows[1]), 90u);
    // Narrower still, the other tabs keep only their digits.
    const auto narrow = draw(app, 60, 20);
    EXPECT_EQ(narrow.rows[1], " 1   2   3 Calls   4   6          summarize ✕   failures ✕  ") << narrow.rows[1];
}

TEST(FrameTabs, ChipShowsAWholeNameWithoutLocals) {
    App app = one_call_app();
    // Only what leads up to "<locals>" is dropped from a name. This one has no such part, so its
    // module prefix must stay.
    app.function_filter = "pkg.summarize";
    const auto d = draw(app, 100, 20);
    EXPECT_TRUE(d.rows[1].ends_with("  function pkg.summarize ✕  ")) << d.rows[1];
}

// Only the Calls and Agents lists are narrowed to failures: the chip says so there and nowhere else.
TEST(FrameTabs, TheFailuresChipShowsOnlyWhereTheListsAreFiltered) {
    App app = one_call_app();
    app.failures_only = true;
    for (const Screen screen : {Screen::Overview, Screen::Agents, Screen::Calls, Screen::Summary}) {
        // The filter stays on through the whole loop, so the screen is the only thing that can
        // make the chip appear or go.
        app.screen = screen;
        const auto d = draw(app, 100, 20);
        const bool filters = screen == Screen::Calls || screen == Screen::Agents;
        EXPECT_EQ(d.rows[1].ends_with(" only failures ✕  "), filters) << d.rows[1];
    }
}

TEST(FrameTabs, AKeptSearchIsAChipAfterTheFailuresChipAndAClickOnItClearsIt) {
    App app = one_call_app();
    app.screen = Screen::Calls;
    app.failures_only = true;
    // The search text holds an escape sequence that would clear a terminal. The chip must show the
    // text with the whole sequence removed, as "customer 42".
    app.search = "customer\x1b[2J 42";
    const auto d = draw(app, 100, 20);
    EXPECT_TRUE(d.rows[1].ends_with(" only failures ✕   / customer 42 ✕  ")) << d.rows[1];
    // The chip is looked up by its action and not by a fixed column, because its place depends on
    // the length of the text and on the chips before it.
    const auto chip = std::find_if(d.targets.begin(), d.targets.end(), [](const ClickTarget& t) {
        return t.action == Action::button(ButtonId::ClearSearch);
    });
    ASSERT_NE(chip, d.targets.end());
    EXPECT_EQ(d.at(chip->first_column, 1).style, look_style(Look::FilterChip));
    // The end column is exclusive, so the chip stops at cell 98 and the last cell of the row stays
    // blank.
    EXPECT_EQ(chip->end_column, 99);
    // A click is resolved against the targets kept in the App, so those of the drawn frame have to
    // be stored there before the mouse event is handled.
    app.targets = d.targets;
    handle_mouse(app, MouseEvent::left_press(chip->first_column, 1), test::t0());
    EXPECT_FALSE(app.search.has_value());

    // While the prompt is open the footer shows it instead of the chip.
    app.search = "old";
    app.search_prompt = "cust";
    // The cursor counts from 0 and may stand one past the last character. At 4, the length of
    // "cust", there is no character to reverse, so a block is drawn after the text.
    app.search_cursor = 4;
    const auto typing = draw(app, 100, 20);
    EXPECT_EQ(typing.rows[1].find(" / old"), std::string::npos) << typing.rows[1];
    EXPECT_TRUE(typing.rows[19].starts_with(" / cust█   ⏎ keep · esc cancel ")) << typing.rows[19];
    EXPECT_EQ(typing.at(1, 19).style, tone_style(Tone::Accent));
    EXPECT_EQ(typing.at(3, 19).style, Style{});
    // The cursor moved back into the text is the character under it, reversed.
    app.search_cursor = 1;
    const auto moved = draw(app, 100, 20);
    EXPECT_TRUE(moved.rows[19].starts_with(" / cust   ⏎ keep · esc cancel ")) << moved.rows[19];
    // The text starts at column 3, after " / ", so cursor position 1 is the "u" in column 4. Its
    // neighbours are checked to show that one cell alone is reversed. The hint also moves one cell
    // to the left, since no block is drawn.
    EXPECT_EQ(moved.at(4, 19).style, attr_style(Attr::Reversed));
    EXPECT_EQ(moved.at(3, 19).style, Style{});
    EXPECT_EQ(moved.at(5, 19).style, Style{});
    app.search_cursor = 4;
    // A long text shows its end, where the typing is.
    app.search_prompt = std::string(80, 'a') + "xyz";
    app.search_cursor = app.search_prompt->size();
    const auto long_text = draw(app, 100, 20);
    // The 83 characters and the cursor do not fit beside the buttons, so the text is cut at its
    // start. Its last letters and the block must both still be there.
    EXPECT_TRUE(long_text.rows[19].starts_with(" / aaa")) << long_text.rows[19];
    EXPECT_NE(long_text.rows[19].find("axyz█ "), std::string::npos) << long_text.rows[19];
}

// Whole beside the buttons at 80 columns.
TEST(FrameFooter, TheViewsBelowTheListsHintAtTheirKeys) {
    App app = one_call_app();
    app.screen = Screen::Calls;
    app.calls.open = true;
    // The buttons take 41 of the 80 cells and one blank stands before them, so the hint has 38.
    // The two blanks before "p Pause" are that gap and the button's own leading blank.
    EXPECT_TRUE(draw(app, 80, 20).rows[19].starts_with(padded(" ↑↓ scroll the call  esc back", 38) + "  p Pause"));

    App agents = one_call_app();
    agents.screen = Screen::Agents;
    agents.state.apply_event(test::agent_start("r", 100, "a", "t"));
    for (std::uint32_t n = 1; n <= 3; ++n) agents.state.apply_event(test::agent_step("r", 100 + n, n, "read", "f", 1));
    // The selection counts from 0 while the hint counts from 1, so selected step 1 of the three
    // reads "step 2 of 3".
    agents.steps.selected = 1;
    EXPECT_TRUE(
        draw(agents, 80, 20).rows[19].starts_with(padded(" ↑↓ step 2 of 3 · ⏎ open it  esc back", 38) + "  p Pause"));
    agents.steps.open = true;
    EXPECT_TRUE(draw(agents, 80, 20).rows[19].starts_with(padded(" ↑↓ scroll the step  esc back", 38) + "  p Pause"));
}

TEST(FrameFooter, HintOnTheLeftButtonsOnTheRight) {
    App app = one_call_app();
    const auto d = draw(app, 100, 20);
    const std::string buttons = " p Pause   f Failures   ? Help   q Quit  ";
    // The hint is filled up to 58 cells, a blank follows, and the 41 cells of the buttons start at
    // column 59.
    EXPECT_EQ(d.rows[19], padded(std::string(screen_hint(Screen::Overview)), 58) + " " + buttons);
    EXPECT_EQ(d.at(1, 19).style, tone_style(Tone::Muted));
    EXPECT_EQ(d.at(59, 19).style, look_style(Look::ButtonInactiveKey));
    EXPECT_EQ(d.at(62, 19).style, look_style(Look::ButtonInactiveLabel));
    EXPECT_EQ(d.at(68, 19).style, Style{});

    // One target per button over its key and label, not the space after it.
    const std::vector<ClickTarget> expected = {
        {ButtonId::PauseToggle, 19, 59, 68},
        {ButtonId::FailuresToggle, 19, 69, 81},
        {ButtonId::HelpToggle, 19, 82, 90},
        {ButtonId::Quit, 19, 91, 99},
    };
    ASSERT_GE(d.targets.size(), 4u);
    // The footer's targets come last in the list, after those of the tabs and the body. Counting
    // from the end therefore finds them however many rows the body adds.
    EXPECT_EQ(std::vector<ClickTarget>(d.targets.end() - 4, d.targets.end()), expected);
}

TEST(FrameFooter, EveryScreenAfterTheOverviewHintsAtEscBack) {
    for (const Screen s : {Screen::Agents, Screen::Calls, Screen::Summary, Screen::Output}) {
        const std::string_view hint = screen_hint(s);
        EXPECT_TRUE(hint.ends_with("  esc back")) << hint;
    }
    EXPECT_FALSE(screen_hint(Screen::Overview).ends_with("esc back"));
}

TEST(FrameFooter, StatusMessageInWarnAndActiveButtonsWhilePausedAndFiltered) {
    App app = one_call_app();
    app.paused = true;
    app.failures_only = true;
    // The message takes the place of the hint. Its tab character must be drawn as a single blank,
    // or the width of the row would no longer be known.
    app.status_message = StatusMessage{"Resumed.\tnow", test::t0()};
    const auto d = draw(app, 100, 20);
    const std::string buttons = " p Resume   f Failures   ? Help   q Quit  ";
    // "Resume" is one letter longer than "Pause", so the buttons start at column 58 instead of 59
    // and the message has one cell less than the hint had.
    EXPECT_EQ(d.rows[19], padded(" Resumed. now", 57) + " " + buttons);
    EXPECT_EQ(d.at(1, 19).style, tone_style(Tone::Warn));
    EXPECT_EQ(d.at(58, 19).style, look_style(Look::ButtonActiveKey));
    EXPECT_EQ(d.at(61, 19).style, look_style(Look::ButtonActiveLabel));
    EXPECT_EQ(d.at(70, 19).style, look_style(Look::ButtonActiveKey));  // f, failures only on
    EXPECT_EQ(d.at(83, 19).style, look_style(Look::ButtonInactiveKey));
    EXPECT_EQ(d.targets.end()[-4], (ClickTarget{ButtonId::PauseToggle, 19, 58, 68}));
}

// A status message too long for the footer loses its least needed words first, and what it asks
// of the user stays.
TEST(FrameFooter, ALongStatusMessageDropsItsLeastNeededWordsFirst) {
    const std::string end = "The program has ended: here is its report. Press q to quit.";
    const std::string paused = "Paused: the program keeps running and its events wait here. Press p to resume.";
    const std::string copied = "Sent call 4:17 to the terminal's clipboard (1234 bytes; e saves it to a file)";
    struct Case {
        std::string message;
        std::size_t room;
        std::string expected;
    };
    // The whole first message is 59 cells long and fits in 60. Without its middle it is 39, so at
    // 38 it also loses the last full stop, and at 37 only the request to press a key remains. The
    // result can still be longer than the room, as 15 cells for a room of 10 show, so a caller
    // must be ready to cut it.
    const Case cases[] = {
        {end, 60, end},
        {end, 58, "The program has ended. Press q to quit."},
        {end, 38, "The program has ended. Press q to quit"},
        {end, 37, "Press q to quit."},
        {end, 15, "Press q to quit"},
        {end, 10, "Press q to quit"},  // cut by the caller
        {paused, 40, "Paused. Press p to resume."},
        {copied, 60, "Sent call 4:17 to the terminal's clipboard"},
        {"Resumed.", 3, "Resumed"},
    };
    for (const Case& c : cases) EXPECT_EQ(fitted_message(c.message, c.room), c.expected) << c.room;

    App app = one_call_app();
    app.status_message = StatusMessage{end, MonoTime{}};
    // Of the 58 cells beside the buttons one is the leading blank. The 59 cells of the message
    // cannot fit in the other 57, but the form of 39 cells can.
    EXPECT_EQ(draw(app, 100, 24).rows[23].find(" The program has ended. Press q to quit.  "), 0u);
    // Here 37 cells remain after the leading blank, one fewer than the form of 38 cells needs, so
    // the short request is drawn.
    EXPECT_EQ(draw(app, 80, 24).rows[23].find(" Press q to quit.    "), 0u);
}

TEST(FrameLayout, SmallestFrameHasFiveBodyRowsBetweenSeparators) {
    App app = one_call_app();
    app.screen = Screen::Summary;  // no selectable rows yet: the call is in flight
    const auto d = draw(app, 50, 10);
    ASSERT_EQ(d.rows.size(), 10u);
    // Header and tabs take rows 0 and 1, the separators rows 2 and 8, and the footer row 9. That
    // leaves rows 3 to 7 for the body, the five the test is named for.
    EXPECT_EQ(d.rows[2], repeat("─", 50));
    EXPECT_EQ(d.rows[8], repeat("─", 50));
    EXPECT_EQ(d.at(0, 2).style, tone_style(Tone::Faint));
    EXPECT_EQ(d.at(49, 8).style, tone_style(Tone::Faint));
    EXPECT_TRUE(d.rows[9].ends_with(" q Quit  "));
    for (const auto& row : d.rows) EXPECT_EQ(text_width(row), 50u);
    // The five tabs and the four buttons.
    EXPECT_EQ(d.targets.size(), 9u);
}

TEST(FrameLayout, TooSmallFramesShowOnlyTheNotice) {
    struct Case {
        uint16_t w, h;
        std::vector<std::string> first_rows;
    };
    // The first two cases miss the minimum by one column and by one row, so either alone is enough
    // for the notice. In the third the text does not fit on one row and must be wrapped between
    // words.
    const Case cases[] = {
        {49, 30, {padded("vorda watch needs a terminal at least 50×10.", 49)}},
        {120, 9, {padded("vorda watch needs a terminal at least 50×10.", 120)}},
        {30, 5, {padded("vorda watch needs a terminal", 30), padded("at least 50×10.", 30), padded("", 30)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        App app = one_call_app();
        app.overlay = Overlay::Help;  // not drawn either
        const auto d = draw(app, c.w, c.h);
        // Nothing of the dashboard is drawn, so there must be nothing to click either.
        EXPECT_TRUE(d.targets.empty());
        for (size_t i = 0; i < c.first_rows.size(); ++i) EXPECT_EQ(d.rows[i], c.first_rows[i]);
        for (size_t i = c.first_rows.size(); i < d.rows.size(); ++i) EXPECT_EQ(d.rows[i], padded("", c.w));
        EXPECT_EQ(d.at(0, 0).style, Style{});
    }
}

TEST(FrameLayout, ZeroSizedGridDrawsNothing) {
    const App app = one_call_app();
    // Each dimension is also zero on its own: a grid with 20 rows or 80 columns still has no cell,
    // and drawing into it must return without a target.
    for (auto [w, h] : {std::pair<uint16_t, uint16_t>{0, 0}, {0, 20}, {80, 0}}) {
        Grid grid(w, h);
        EXPECT_TRUE(draw_frame(app, grid).empty());
        EXPECT_EQ(grid_text(grid), "");
    }
}

TEST(FrameLayout, RedrawingIntoAUsedGridLeavesNothingOfTheLastFrame) {
    App app = one_call_app();
    app.screen = Screen::Summary;
    app.overlay = Overlay::Help;
    // The first frame puts the help dialog over the Summary, so the grid is full of text and
    // styles that the second frame must overwrite or clear.
    Grid reused(90, 30);
    (void)draw_frame(app, reused);
    app.screen = Screen::Calls;
    app.overlay = Overlay::None;
    app.status_message = StatusMessage{"x", test::t0()};
    const auto targets = draw_frame(app, reused);
    const auto fresh = draw(app, 90, 30);
    // The grids are compared, not just their text, so a style left over from the first frame would
    // show as well.
    EXPECT_EQ(reused, fresh.grid);
    EXPECT_EQ(targets, fresh.targets);
}

TEST(FrameLayout, AFrameAwayFromTheGridCornerHasItsTargetsThere) {
    App app = one_call_app();
    // The grid is just large enough for the shifted frame: 3 + 100 columns and 2 + 30 rows. Its
    // far edges fall on the edges of the grid.
    Grid grid(103, 32);
    const auto at_corner = draw(app, 100, 30);
    const auto shifted = draw_frame(app, grid, Rect{3, 2, 100, 30});
    ASSERT_EQ(shifted.size(), at_corner.targets.size());
    for (size_t i = 0; i < shifted.size(); ++i) {
        // Each target is moved by hand, two rows down and three columns to the right. Both column
        // bounds have to move, or the width of the target would change.
        ClickTarget t = at_corner.targets[i];
        t.row = static_cast<uint16_t>(t.row + 2);
        t.first_column = static_cast<uint16_t>(t.first_column + 3);
        t.end_column = static_cast<uint16_t>(t.end_column + 3);
        EXPECT_EQ(shifted[i], t);
    }
    const auto rows = grid_text_rows(grid);
    EXPECT_EQ(rows[0], padded("", 103));
    // Row 2 of the grid is the first row of the frame. The three blanks before it are the columns
    // to the left, which the frame must leave alone.
    EXPECT_EQ(rows[2], "   " + at_corner.rows[0]);
}

// --- dialogs ---

struct DialogPlace {
    // The rectangle includes the border, so the room inside is two columns and two rows smaller.
    Rect rect;
    // The order matters: it is the order of the button targets in the frame, and the first button
    // is expected in a style of its own.
    std::vector<std::pair<std::string, ClickTarget>> buttons;  // label, target
};

void expect_dialog(const test::Drawn& d, const DialogPlace& p, const std::string& title) {
    const Rect r = p.rect;
    // The last column inside the box is one before x + width: for 25 and 70 it is 94. The cast is
    // needed because the sum of two 16-bit values is an int.
    const auto right = static_cast<uint16_t>(r.x + r.width - 1);
    const auto bottom = static_cast<uint16_t>(r.y + r.height - 1);
    EXPECT_EQ(d.cells(r.x, r.y, 1), "┌");
    EXPECT_EQ(d.cells(right, r.y, 1), "┐");
    EXPECT_EQ(d.cells(r.x, bottom, 1), "└");
    EXPECT_EQ(d.cells(right, bottom, 1), "┘");
    EXPECT_EQ(d.cells(r.x, static_cast<uint16_t>(r.y + 1), 1), "│");
    EXPECT_EQ(d.at(r.x, r.y).style, look_style(Look::DialogBorder));
    // The title stands one cell in from the corner with a blank on each side. Its size is taken in
    // bytes as a width in cells, which holds for the plain ASCII titles used here.
    EXPECT_EQ(d.cells(static_cast<uint16_t>(r.x + 1), r.y, static_cast<uint16_t>(title.size() + 2)), " " + title + " ");
    EXPECT_EQ(d.at(static_cast<uint16_t>(r.x + 2), r.y).style, look_style(Look::DialogBorder));
    // Just outside the box the frame shows through.
    if (r.x > 0) {
        EXPECT_NE(d.cells(static_cast<uint16_t>(r.x - 1), r.y, 1), "┌");
    }

    // Only the dialog can be clicked: one Inside target per row, then the buttons.
    ASSERT_EQ(d.targets.size(), r.height + p.buttons.size());
    for (uint16_t i = 0; i < r.height; ++i) {
        // These targets span the border too, so a click on the box that misses a button lands on
        // Inside and not on the frame beneath.
        EXPECT_EQ(d.targets[i], (ClickTarget{ButtonId::Inside, static_cast<uint16_t>(r.y + i), r.x,
                                             static_cast<uint16_t>(r.x + r.width)}));
    }
    for (size_t i = 0; i < p.buttons.size(); ++i) {
        const auto& [label, target] = p.buttons[i];
        // The button targets follow the Inside rows they overlap. For the help of 38 rows, its one
        // button is therefore target 38, counted from 0.
        EXPECT_EQ(d.targets[r.height + i], target);
        EXPECT_EQ(
            d.cells(target.first_column, target.row, static_cast<uint16_t>(target.end_column - target.first_column)),
            label);
        EXPECT_EQ(d.at(target.first_column, target.row).style,
                  look_style(i == 0 ? Look::DialogButtonFirst : Look::DialogButtonOther));
    }
}

TEST(FrameDialogs, HelpIsSeventyWideWithTheMouseLineAndCentred) {
    App app = one_call_app();
    app.overlay = Overlay::Help;
    const auto d = draw(app, 120, 40);
    // 59 content lines + 4 rows are more than 38 (40 − 2): 38 rows, 35 of them for the content,
    // the last of those telling what is below; the ⏎ row (66 cells) makes it 70 wide.
    ASSERT_EQ(help_dialog(true).content.size(), 59u);
    // The box is centred: (120 − 70) / 2 is 25 and (40 − 38) / 2 is 1. The last row inside, 37,
    // holds the button, whose 7 cells end two blanks before the border in column 94.
    expect_dialog(d, {Rect{25, 1, 70, 38}, {{" Close ", {ButtonId::CloseOverlay, 37, 85, 92}}}}, "Help");
    EXPECT_EQ(d.cells(26, 2, 6), " Mouse");
    EXPECT_EQ(d.at(27, 2).style, look_style(Look::Heading));
    EXPECT_EQ(d.cells(26, 3, 17), " click           ");
    EXPECT_EQ(d.at(27, 3).style, tone_style(Tone::Accent));
    EXPECT_EQ(d.cells(26, 30, 20), " To select text, hol");
    EXPECT_EQ(d.at(27, 30).style, tone_style(Tone::Muted));
    EXPECT_EQ(d.cells(26, 31, 68), padded("", 68));
    EXPECT_EQ(d.cells(26, 32, 8), " Symbols");
    // Of the 35 content rows the last one is given up for this notice, so 34 lines are shown and
    // 59 − 34 are left below.
    EXPECT_EQ(d.cells(26, 36, 68), padded(" ↓ 25 more lines: ↑↓ scroll", 68));
}

TEST(FrameDialogs, HelpScrollsToItsLastLineAndHoldsThere) {
    App app = one_call_app();
    app.overlay = Overlay::Help;
    app.help.scroll = 1000;  // beyond the end: held where the last line stands at the foot
    FrameView view;
    Grid grid(120, 40);
    (void)draw_frame(app, grid, view);
    // At the limit the last line is in view, so no row is spent on a notice of more lines below
    // and the full 35 rows count.
    EXPECT_EQ(view.scroll_limit, 59u - 35u);
    // The colours come last, then the empty line above the button row.
    const auto d = draw(app, 120, 40);
    EXPECT_EQ(d.cells(26, 35, 7), " grey  ");
    EXPECT_EQ(d.cells(26, 36, 68), padded("", 68));
}

// A key read in the same turn as the one that opened a scrolled view (the help, a call in full)
// moves it as it would after a frame of its own: the last frame's limit, another view's, is not
// applied to it.
TEST(FrameDialogs, KeysReadWithTheOneThatOpensAViewScrollItAsAfterAFrame) {
    using Arrange = void (*)(App&);
    const Arrange overview = [](App&) {};
    // The Calls screen over a call whose value takes 40 lines.
    const Arrange calls = [](App& app) {
        std::string value;
        for (int i = 0; i < 40; ++i) value += "row " + std::to_string(i) + "\n";
        // This ends the call that one_call_app has started, under the same key, so Enter opens a
        // call with 40 lines to scroll through.
        app.state.apply_event(test::call_end("1:1", 1001, {.value = value}));
        app.screen = Screen::Calls;
    };
    const KeyEvent help = KeyEvent::character(U'?');
    const KeyEvent enter = KeyEvent::key(KeyCode::Enter);
    const KeyEvent down = KeyEvent::key(KeyCode::Down);
    const KeyEvent end = KeyEvent::key(KeyCode::End);
    const KeyEvent page_down = KeyEvent::key(KeyCode::PageDown);
    struct Case {
        const char* name;
        Arrange setup;
        std::vector<KeyEvent> keys;
    };
    const std::vector<Case> cases = {
        {"the help, then End", overview, {help, end}},
        {"the help, then down twice", overview, {help, down, down}},
        {"a call opened, then PgDn", calls, {enter, page_down}},
        {"a call opened, then End", calls, {enter, end}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App together = one_call_app();
        App apart = one_call_app();
        for (App* app : {&together, &apart}) {
            c.setup(*app);
            // Both Apps start from a kept frame of the view they are leaving. Its scroll limit is
            // the stale value that must not hold back the keys that follow.
            test::keep(*app, draw(*app, 80, 14));
        }
        // No frame is drawn between these keys, as when a single turn reads them all. The other
        // App gets a frame after each key and shows where the view should end up.
        for (const KeyEvent& k : c.keys) handle_key(together, k, test::t0());
        for (const KeyEvent& k : c.keys) {
            handle_key(apart, k, test::t0());
            test::keep(apart, draw(apart, 80, 14));
        }
        // A frame of 14 rows leaves 9 for the body, so neither the help nor the opened call fits
        // whole, and a key that scrolled too little would show in the rows.
        EXPECT_EQ(draw(together, 80, 14).rows, draw(apart, 80, 14).rows);
    }
}

TEST(FrameDialogs, HelpWithoutMouseCaptureHasNoLineAboutSelectingText) {
    App app = one_call_app();
    app.overlay = Overlay::Help;
    app.mouse = false;
    // Two lines fewer than with the mouse are still more than the box can show, so it keeps the
    // same height and place.
    EXPECT_EQ(help_dialog(false).content.size(), 57u);
    const auto d = draw(app, 120, 40);
    expect_dialog(d, {Rect{25, 1, 70, 38}, {{" Close ", {ButtonId::CloseOverlay, 37, 85, 92}}}}, "Help");
    for (const auto& row : d.rows) EXPECT_EQ(row.find("To select text"), std::string::npos);
}

TEST(FrameDialogs, NarrowFrameCutsHelpRowsAtTheBorder) {
    App app = one_call_app();
    app.overlay = Overlay::Help;
    const auto d = draw(app, 60, 30);
    // 58 wide (60 − 2) and 28 high, from column 1 and row 1.
    expect_dialog(d, {Rect{1, 1, 58, 28}, {{" Close ", {ButtonId::CloseOverlay, 27, 49, 56}}}}, "Help");
    // The ⏎ row runs past the inner width and stops at the border.
    EXPECT_EQ(d.cells(2, 11, 57), " " + padded("⏎", 16) + "open it: a function's calls, a call, an│");
}

TEST(FrameDialogs, ShortFrameCutsTheHelpLinesAndKeepsItsButton) {
    App app = one_call_app();
    app.overlay = Overlay::Help;
    const auto d = draw(app, 80, 12);
    // At most 10 rows: 7 content rows (the last telling what is below) and the button row.
    expect_dialog(d, {Rect{5, 1, 70, 10}, {{" Close ", {ButtonId::CloseOverlay, 9, 65, 72}}}}, "Help");
    // Content starts in row 2, so row 7 shows the sixth line. The notice in row 8 takes the place
    // of the seventh, which is why it counts 59 − 6 lines.
    EXPECT_EQ(d.cells(6, 7, 20), " " + padded("Keys", 19));
    EXPECT_EQ(d.cells(6, 8, 27), " ↓ 53 more lines: ↑↓ scroll");
    // Scrolled by six lines, the first row is the first key row.
    app.help.scroll = 6;
    const auto scrolled = draw(app, 80, 12);
    EXPECT_EQ(scrolled.cells(6, 2, 20), " " + padded("1–6  ← →  tab", 16) + "swi");
}

TEST(FrameDialogs, HelpNamesEverySymbolAndColourInItsTone) {
    for (const Palette palette :
         {Palette::Dark256, Palette::Light256, Palette::Dark16, Palette::Light16, Palette::Dark8, Palette::Light8}) {
        SCOPED_TRACE(static_cast<int>(palette));
        const Dialog help = help_dialog(false, palette);
        for (const auto& part : {symbol_legend(palette), colour_legend(palette)}) {
            for (const LegendEntry& e : part) {
                SCOPED_TRACE(e.shown);
                ASSERT_FALSE(e.shown.empty());
                const auto found = std::find_if(help.content.begin(), help.content.end(), [&](const Line& line) {
                    return line_text(line) == " " + padded(e.shown, 16) + e.what;
                });
                // This has to stop the test before the next line, which reads through the
                // iterator.
                ASSERT_NE(found, help.content.end());
                // The tone is expected on the second span, the one after the leading blank, and in
                // the same palette the legend was made for.
                EXPECT_EQ(found->spans[1].style, tone_style(e.tone, palette));
            }
        }
    }
    // The symbols the screens draw, each named.
    for (const std::string_view symbol : {"✓", "◆", "↻", "✗", "⊘", "▶", "·", "▸", "▼"}) {
        // The list above is written out by hand, so a symbol taken out of the legend is noticed
        // here. The loops before it take their entries from the legend itself and would not miss
        // it.
        const auto legend = symbol_legend(Palette::Dark256);
        EXPECT_TRUE(std::any_of(legend.begin(), legend.end(), [&](const LegendEntry& e) { return e.shown == symbol; }))
            << symbol;
    }
}

TEST(FrameDialogs, HelpTellsOfColoursOnlyWhenThereAreSome) {
    const auto rows = [](Palette palette) {
        std::vector<std::string> texts;
        for (const Line& line : help_dialog(true, palette).content) texts.push_back(line_text(line));
        return texts;
    };
    const std::vector<std::string> coloured = rows(Palette::Dark256);
    const std::vector<std::string> plain = rows(Palette::NoColour);
    EXPECT_NE(std::find(coloured.begin(), coloured.end(), " Colours"), coloured.end());
    EXPECT_EQ(std::find(plain.begin(), plain.end(), " Colours"), plain.end());
    // Everything else stays: the symbols end the help, followed by its empty line.
    const auto symbols = std::find(plain.begin(), plain.end(), " Symbols");
    ASSERT_NE(symbols, plain.end());
    // From the heading to the end there are the heading itself, one row for each symbol and the
    // empty line, so the count is the size of the legend plus 2.
    EXPECT_EQ(plain.end() - symbols, static_cast<std::ptrdiff_t>(symbol_legend(Palette::NoColour).size()) + 2);
    // The rows before the heading must be equal in both palettes. The same length is taken from
    // the front of both lists, so a line present in only one of them would shift the rest and
    // fail.
    EXPECT_EQ(std::vector<std::string>(coloured.begin(), coloured.begin() + (symbols - plain.begin())),
              std::vector<std::string>(plain.begin(), symbols));
    // No line names a colour there: the attempts are bold from 2.
    for (const Line& line : help_dialog(true, Palette::NoColour).content) {
        const std::string text = line_text(line);
        for (const std::string_view colour : {"orange", "yellow", "green", "grey", "blue"}) {
            EXPECT_EQ(text.find(colour), std::string::npos) << text;
        }
    }
}

// The words of a help row, split at spaces and the punctuation between key names.
std::vector<std::string> words_of(std::string_view text) {
    // The list starts with one empty word that the loop fills byte by byte. The separators are
    // ASCII, and no byte of a longer UTF-8 character equals one, so arrows and other key signs
    // stay whole.
    std::vector<std::string> words(1);
    for (const char c : text) {
        if (std::string_view(" (),;").find(c) == std::string_view::npos) {
            words.back() += c;
        } else if (!words.back().empty()) {
            // A new word is opened only when the last one holds something, so a run of separators
            // makes no empty words in between. "a (b)" gives "a", "b" and an empty last word,
            // which does no harm because empty key names are not looked up.
            words.emplace_back();
        }
    }
    return words;
}

TEST(FrameDialogs, HelpShowsEveryKeyTableRowAndNamesEachKeyOnItsBindingsRow) {
    std::vector<std::string> rows;
    for (const Line& line : help_dialog(true).content) rows.push_back(line_text(line));
    for (const KeyBinding& binding : key_table()) {
        const KeyHelp& help = binding.help;
        SCOPED_TRACE(std::string(help.keys) + " | " + std::string(help.what));
        // A binding may have no key column of its own and then has no row to look for. Its key
        // names are still checked below, against whatever its description says.
        if (!help.keys.empty()) {
            const std::string row = " " + padded(std::string(help.keys), 16) + std::string(help.what);
            EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end());
        }
        // Both columns are searched, as a key may be named in either. Whole words are compared, so
        // a "p" inside "Stop" does not count as naming the key.
        const auto words = words_of(std::string(help.keys) + " " + std::string(help.what));
        for (const KeyMatch& key : binding.keys) {
            if (key.name.empty()) continue;  // left out of the help on purpose
            EXPECT_NE(std::find(words.begin(), words.end(), key.name), words.end()) << key.name;
        }
    }
}

TEST(FrameDialogs, EveryKeyThatActsOnTheScreensHasAHelpRow) {
    const auto rows = key_help();
    for (const KeyBinding& binding : key_table()) {
        // Bindings of other scopes may go without a row, so only those that work on the screens or
        // everywhere are held to this rule.
        if (binding.scope != KeyScope::Screens && binding.scope != KeyScope::Everywhere) continue;
        // Ctrl+L repaints as in every terminal program; the help has no room to spare for it.
        if (binding.action == KeyAction::Redraw) continue;
        SCOPED_TRACE(static_cast<int>(binding.action));
        EXPECT_FALSE(binding.help.keys.empty());
        for (const KeyMatch& key : binding.keys) EXPECT_FALSE(key.name.empty());
        // The test above accepts a binding without a key column. This one requires the column, a
        // name for each key, and the same help entry among the rows that key_help returns.
        EXPECT_NE(std::find(rows.begin(), rows.end(), binding.help), rows.end());
    }
}

TEST(FrameDialogs, QuitDialogIsSixtyThreeByEightWithTwoButtons) {
    App app = one_call_app();
    app.screen = Screen::Summary;
    app.overlay = Overlay::QuitDialog;
    const auto d = draw(app, 100, 30);
    // The longest line has 59 cells and the box adds 4, which gives 63. Centring puts it at (100 −
    // 63) / 2 = 18 and (30 − 8) / 2 = 11. Two blanks separate the buttons: the first ends before
    // column 57 and the second starts at 59.
    expect_dialog(d,
                  {Rect{18, 11, 63, 8},
                   {{" ⏎ Stop it and quit ", {ButtonId::StopAndQuit, 17, 37, 57}},
                    {" esc Keep watching ", {ButtonId::CloseOverlay, 17, 59, 78}}}},
                  "Quit");
    EXPECT_EQ(d.cells(19, 12, 61), padded("", 61));
    EXPECT_EQ(d.cells(19, 13, 30), " The program is still running.");
    EXPECT_EQ(d.at(20, 13).style, Style{});
    EXPECT_EQ(d.cells(19, 14, 59), " Quitting stops it, as Ctrl+C would, and prints its report.");
    EXPECT_EQ(d.at(20, 14).style, tone_style(Tone::Muted));
    // The dialog's cells were cleared: the Summary text under it is gone, the rest still shows.
    EXPECT_EQ(d.at(19, 16).style, Style{});
    // Row 3 is the first row of the body and lies above the box, which starts at row 11, so its
    // text must have survived.
    EXPECT_EQ(d.rows[3].substr(0, 15), "   vorda watch:");
}

TEST(FrameDialogs, DialogSizeIsClampedToTheFrame) {
    const Dialog empty{"X", {}, {}};
    // Without content or buttons the box still has 4 rows. It is centred at (100 − 44) / 2 = 28
    // and (30 − 4) / 2 = 13.
    EXPECT_EQ(dialog_rect(empty, 100, 30), (Rect{28, 13, 44, 4}));  // 20 cells wide counts as 44
    // The box stays two cells smaller than the frame in each direction. For a frame of one cell
    // that would be negative and must come out as 0, not wrap round to a huge unsigned size.
    EXPECT_EQ(dialog_rect(empty, 1, 1), (Rect{0, 0, 0, 0}));
    // The 63 columns are cut to 50 − 2, while the 8 rows just fit in 10 − 2. The smallest frame
    // can therefore show the whole height of this dialog.
    EXPECT_EQ(dialog_rect(quit_dialog(), 50, 10), (Rect{1, 1, 48, 8}));
}

// --- click targets of a whole frame ---

TEST(FrameTargets, TabRowThenBodyRowsThenFooterButtons) {
    App app = one_call_app();
    // The call has to end first: while it is in flight the Summary has no row to select, and the
    // Select target expected below would be absent.
    app.state.apply_event(test::call_end("1:1", 1001, {}));
    app.screen = Screen::Summary;
    // The filter matches no function here. The chip is a target all the same, and the Summary
    // still lists its row.
    app.function_filter = "f";
    const auto d = draw(app, 100, 20);
    std::vector<Action::Kind> kinds;
    for (const auto& t : d.targets) kinds.push_back(t.action.kind());
    using K = Action::Kind;
    // Five tabs, the chip, one body row and four buttons make eleven. The order puts the body row
    // at index 6, which is read below.
    const std::vector<Action::Kind> expected = {K::Tab,    K::Tab,    K::Tab,    K::Tab,    K::Tab,   K::Button,
                                                K::Select, K::Button, K::Button, K::Button, K::Button};
    EXPECT_EQ(kinds, expected);
    // The body row covers the whole width of its frame row.
    const ClickTarget& row = d.targets[6];
    EXPECT_EQ(row.first_column, 0);
    EXPECT_EQ(row.end_column, 100);
    // The target's own row number is used to read the frame, which ties the click area to the line
    // that shows the function.
    EXPECT_EQ(d.rows[row.row].substr(0, 11), "   summariz");
}

}  // namespace
}  // namespace vw
