// The Overview screen: calls in flight, the function window, agents, activity and the events feed,
// with the row targets behind selecting and opening.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/input_handling.hpp"
#include "kit/palette.hpp"
#include "kit/text.hpp"
#include "screens/frame_test_support.hpp"
#include "screens/overview_screen.hpp"
#include "state/event_builders.hpp"
#include "state/event_decoder.hpp"
#include "summary/function_order.hpp"
#include "summary/words.hpp"
#include "text/width.hpp"

namespace vw {
namespace {

using namespace vw::test;

// Working on spans instead of the joined line shows where one column stops and the next begins,
// padding included. Many tests below index spans by column number, so a column added to a row
// shifts those indexes.
std::vector<std::string> span_texts(const Line& line) {
    std::vector<std::string> out;
    for (const Span& s : line.spans) out.emplace_back(s.text());
    return out;
}

// Widths are in terminal cells, not bytes: an icon such as "✓" takes three bytes in UTF-8 but one
// cell on the screen.
std::vector<size_t> span_widths(const Line& line) {
    std::vector<size_t> out;
    for (const Span& s : line.spans) out.push_back(text_width(s.text()));
    return out;
}

// The index of the first line whose text starts with `prefix`.
size_t line_starting(const Body& body, std::string_view prefix) {
    for (size_t i = 0; i < body.size(); ++i)
        if (line_text(body.lines()[i]).starts_with(prefix)) return i;
    ADD_FAILURE() << "no line starts with " << prefix;
    return 0;
}

// The row target on line `row`, if any.
const Action* target_on(const Body& body, size_t row) {
    // The pointer leads into the body's own target list, so it must not outlive the body or be
    // kept across an assignment to it. A null result means that the row cannot be selected, as
    // with titles and blank lines.
    for (const RowTarget& t : body.targets())
        if (t.row == row) return &t.action;
    return nullptr;
}

Style bold() { return attr_style(Attr::Bold); }

const std::string function_header =
    "   FUNCTION          CALLS  CACHED  RETRIES  FAILED      MEAN       P95     MODEL   RECENT";
// At 80 columns MODEL and RECENT cannot stand whole: they are left out, the rightmost first.
const std::string function_header_80 = "   FUNCTION          CALLS  CACHED  RETRIES  FAILED      MEAN       P95";

TEST(OverviewScreen, BeforeAnyEvent) {
    App app = empty_app();
    Body body = draw_overview(app, 80, 30);
    EXPECT_EQ(texts(body), (std::vector<std::string>{
                               " IN FLIGHT  0 running",
                               "   nothing waiting on a model",
                               "",
                               function_header_80,
                               "   no calls yet",
                               "",
                               " AGENTS  0 running",
                               "   no agent runs yet",
                               "",
                               " ACTIVITY  results per second, last 18s  ▁▁▁▁▁▁▁▁▁▁▁▁▁▁▁▁▁▁",
                               "",
                               " EVENTS  ",
                           }));
    EXPECT_TRUE(body.targets().empty());
    EXPECT_EQ(body.lines()[1].spans[0].style, tone_style(Tone::Faint));
    EXPECT_EQ(body.lines()[3].spans[0].style, look_style(Look::Heading));
    EXPECT_EQ(body.lines()[9].spans[1].style, look_style(Look::Heading));
}

// Sorted by start, the calls run 1:6 (100), 1:1 and 1:4 (both 101), 1:3 (103), 1:7 (104), 1:0
// (105), then 1:8, 1:5 and 1:2. The first six get rows and the other three are counted in the
// title as "3 more".
TEST(OverviewScreen, NineCallsInFlightListTheSixOldest) {
    App app = empty_app();
    // Started out of order, two at the same time: equal times keep the order of the calls.
    const double starts[9] = {105, 101, 108, 103, 101, 107, 100, 104, 106};
    for (int i = 0; i < 9; ++i) app.state.apply_event(call_start("1:" + std::to_string(i), starts[i], "f"));
    // This call started before all the others, so it would head the list if finished calls were
    // not left out.
    app.state.apply_event(call_start("1:99", 99, "f"));
    app.state.apply_event(call_end("1:99", 99.5));  // finished: not in flight
    app.state.set_now(110);

    Body body = draw_overview(app, 80, 40);
    EXPECT_EQ(line_text(body.lines()[0]), " IN FLIGHT  9 running, 3 more");
    const std::vector<std::string> expected_keys = {"1:6", "1:1", "1:4", "1:3", "1:7", "1:0"};
    for (size_t i = 0; i < expected_keys.size(); ++i) {
        const Action* a = target_on(body, i + 1);
        ASSERT_NE(a, nullptr) << i;
        EXPECT_EQ(*a->row_key(), RowKey::call(expected_keys[i])) << i;
    }
    EXPECT_EQ(line_text(body.lines()[7]), "");
    EXPECT_EQ(target_on(body, 7), nullptr);
}

// The argument column takes what the fixed columns leave: 23 cells at 80 columns here and 33 at 90
// in the test of odd texts, but not less than 10 in a narrow frame. The name column shows the part
// after "<locals>.", padded to 17 cells.
TEST(OverviewScreen, InFlightRowAt80Columns) {
    App app = empty_app();
    // The tick count picks the spinner's frame: 13 gives "⠸" here, while the agent rows further
    // down, drawn at tick 0, show "⠋".
    app.tick_count = 13;
    app.state.apply_event(call_start("1:1", 100, "app.main.<locals>.summarize", {{"text", "hello"}, {"n", "3"}}));
    // Three seconds have passed and no call of this function has finished, so the bar measures
    // against 10 seconds: 3 / 10 of 12 cells is 3.6, which rounds to the 4 filled cells expected
    // below.
    app.state.set_now(103);
    Body body = draw_overview(app, 80, 30);
    const Line& row = body.lines()[1];
    EXPECT_EQ(span_texts(row),
              (std::vector<std::string>{"   ", "⠸", " ", "summarize        ", " ", "text=hello, n=3        ",
                                        " attempt 1 ", "   3.0s", "  ", "████░░░░░░░░"}));
    EXPECT_EQ(row.spans[0].style, tone_style(Tone::Accent));
    EXPECT_EQ(row.spans[1].style, tone_style(Tone::Accent));
    EXPECT_EQ(row.spans[3].style, bold());
    EXPECT_EQ(row.spans[5].style, tone_style(Tone::Muted));
    EXPECT_EQ(row.spans[6].style, tone_style(Tone::Muted));
    EXPECT_EQ(row.spans[9].style, tone_style(Tone::Accent));
    EXPECT_EQ(row.style, Style{});
}

TEST(OverviewScreen, CallOnItsSecondAttemptShowsItInWarn) {
    App app = empty_app();
    app.state.apply_event(call_start("1:1", 100, "f"));
    app.state.apply_event(call_attempt("1:1", 101, 1, 1.0, false, "no"));
    app.state.set_now(101);
    app.rows.selected = RowKey::call("1:1");
    const Line row = draw_overview(app, 80, 30).lines()[1];
    EXPECT_EQ(row.spans[0].text(), " ▸ ");
    EXPECT_EQ(row.style, look_style(Look::SelectedRow));
    EXPECT_EQ(row.spans[6].text(), " attempt 2 ");
    EXPECT_EQ(row.spans[6].style, tone_style(Tone::Warn));
    EXPECT_EQ(row.spans[9].style, tone_style(Tone::Warn));
}

TEST(OverviewScreen, ProgressBarMeasuresAgainstTheFunctionsP95) {
    struct Case {
        const char* what;
        std::vector<double> durations;  // finished calls of the function before the one in flight
        double elapsed;
        const char* bar;
    };
    // The bar has 12 cells and fills by elapsed over expected time. For durations 2, 2, 2 and 4
    // the p95 is 4, so 2 seconds fill 6 cells. For 0.1 and 0.1 the expected time is raised to 1
    // second, so 0.5 also fills 6. The ratio is held between empty and full: 9 seconds against 2
    // stop at 12 cells, and -3 seconds stop at 0.
    const Case cases[] = {
        {"no statistics: 10 seconds", {}, 5, "██████░░░░░░"},
        {"p95 of the durations", {2, 2, 2, 4}, 2, "██████░░░░░░"},
        {"at least one second", {0.1, 0.1}, 0.5, "██████░░░░░░"},
        {"full once past the expected time", {2}, 9, "████████████"},
        {"a clock behind the start is empty", {}, -3, "░░░░░░░░░░░░"},
    };
    for (const Case& c : cases) {
        // A new App for each case keeps the durations of one case out of the p95 of the next.
        App app = empty_app();
        int id = 0;
        for (double d : c.durations) {
            const std::string key = "1:" + std::to_string(id++);
            app.state.apply_event(call_start(key, 10, "f"));
            app.state.apply_event(call_end(key, 10 + d, {.seconds = d}));
        }
        app.state.apply_event(call_start("2:1", 100, "f"));
        app.state.set_now(100 + c.elapsed);
        EXPECT_EQ(draw_overview(app, 80, 30).lines()[1].spans[9].text(), c.bar) << c.what;
    }
}

// Twelve functions named f00..f11, each with one finished call.
App twelve_functions() {
    App app = empty_app();
    for (int i = 0; i < 12; ++i) {
        const std::string key = "1:" + std::to_string(i);
        // The numbers are padded to two digits so that the order of first appearance is also the
        // alphabetical one, and a test can build the name expected at any position from its index.
        app.state.apply_event(call_start(key, 100, fmt::format("mod.f{:02}", i)));
        app.state.apply_event(call_end(key, 101));
    }
    return app;
}

TEST(OverviewScreen, FunctionWindowFollowsTheSelection) {
    struct Case {
        std::optional<std::string> selected;
        size_t first;
    };
    const Case cases[] = {
        {std::nullopt, 0}, {"mod.f00", 0}, {"mod.f04", 0}, {"mod.f05", 1},
        {"mod.f10", 4},    {"mod.f11", 4}, {"f03", 0},  // a name not in the list
    };
    for (const Case& c : cases) {
        App app = twelve_functions();
        if (c.selected) app.rows.selected = RowKey::function(*c.selected);
        // A body of 25 rows keeps the table to 8 rows.
        Body body = draw_overview(app, 100, 25);
        const size_t header = line_starting(body, "   FUNCTION");
        for (size_t i = 0; i < 8; ++i) {
            const std::string name = fmt::format("mod.f{:02}", c.first + i);
            const Line& row = body.lines()[header + 1 + i];
            const Action* a = target_on(body, header + 1 + i);
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(*a->row_key(), RowKey::function(name)) << c.selected.value_or("none");
            EXPECT_EQ(row.spans[1].text(), fit(name, 17));
            const bool marked = c.selected == name;
            EXPECT_EQ(row.spans[0].text(), marked ? " ▸ " : "   ") << name;
            EXPECT_EQ(row.style, marked ? look_style(Look::SelectedRow) : Style{}) << name;
        }
        // The cut table says how many it hides, and where they all are.
        EXPECT_EQ(line_text(body.lines()[header + 9]), "   +4 more functions: 4 Summary");
        EXPECT_EQ(target_on(body, header + 9), nullptr);
        EXPECT_EQ(line_text(body.lines()[header + 10]), "");
    }
}

// A body tall enough gives the table more rows than 8, half of what the other sections leave, and
// a table that lists every function has no hint; on a short body the hint takes a row of the
// table's rather than one of the sections below.
TEST(OverviewScreen, FunctionTableUsesATallBody) {
    struct Case {
        std::uint16_t height;
        size_t rows;
        std::string after;
    };
    // 4 lines stand above the rows and 7 below them besides the events.
    const Case cases[] = {
        {19, 7, "   +5 more functions: 4 Summary"},  // the hint takes a row of the table's 8
        {25, 8, "   +4 more functions: 4 Summary"},
        {33, 11, "   +1 more function: 4 Summary"},
        {35, 12, ""},
        {60, 12, ""},
    };
    for (const Case& c : cases) {
        App app = twelve_functions();
        Body body = draw_overview(app, 100, c.height);
        const size_t header = line_starting(body, "   FUNCTION");
        for (size_t i = 0; i < c.rows; ++i) {
            const Action* a = target_on(body, header + 1 + i);
            ASSERT_NE(a, nullptr) << c.height;
            EXPECT_EQ(*a->row_key(), RowKey::function(fmt::format("mod.f{:02}", i))) << c.height;
        }
        EXPECT_EQ(line_text(body.lines()[header + 1 + c.rows]), c.after) << c.height;
    }
}

// The function table in each order: its rows, its heading's mark, and the window of eight rows
// following the selection through the sorted list. Function i has i + 1 calls, so sorting by calls
// turns the list round; by p95 the older functions (slower here) stay first.
TEST(OverviewScreen, SortKeyOrdersTheFunctionTableAndMarksItsColumn) {
    App app = empty_app();
    for (int i = 0; i < 12; ++i) {
        for (int k = 0; k <= i; ++k) {
            const std::string key = fmt::format("1:{}:{}", i, k);
            app.state.apply_event(call_start(key, 100, fmt::format("mod.f{:02}", i)));
            app.state.apply_event(call_end(key, 101, {.seconds = 12.0 - i}));
        }
    }
    app.rows.selected = RowKey::function("mod.f00");
    struct Case {
        FunctionOrder order;
        std::string mark;         // in the heading
        std::vector<int> window;  // the functions shown, top to bottom
    };
    const std::vector<Case> cases = {
        {FunctionOrder::Calls, " ▼CALLS", {7, 6, 5, 4, 3, 2, 1, 0}},  // f00 is last: the window ends with it
        // Totals (i + 1) × (12 − i) tie in pairs, kept as first seen; f00 is eleventh of twelve.
        {FunctionOrder::Total, "FUNCTION ▼total", {3, 8, 2, 9, 1, 10, 0, 11}},
        {FunctionOrder::P95, "      ▼P95", {0, 1, 2, 3, 4, 5, 6, 7}},
        {FunctionOrder::Failures, " ▼FAILED", {0, 1, 2, 3, 4, 5, 6, 7}},  // no failures: as first seen
        {FunctionOrder::FirstSeen, "", {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(function_order_name(c.order));
        handle_key(app, KeyEvent::character(U's'), MonoTime{});
        ASSERT_EQ(app.function_order, c.order);
        // A body of 25 rows keeps the table to a window of 8.
        const Body body = draw_overview(app, 100, 25);
        const size_t header = line_starting(body, "   FUNCTION");
        const std::string heading = line_text(body.lines()[header]);
        if (c.mark.empty()) {
            EXPECT_EQ(heading, function_header);
        } else {
            EXPECT_NE(heading.find(c.mark), std::string::npos) << heading;
        }
        EXPECT_EQ(text_width(heading), text_width(function_header));
        for (size_t i = 0; i < c.window.size(); ++i) {
            const Action* a = target_on(body, header + 1 + i);
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(*a->row_key(), RowKey::function(fmt::format("mod.f{:02}", c.window[i]))) << i;
        }
    }
}

// The start is the selected index minus 4, held between 0 and the count minus 8: index 50 of 100
// gives 46, and index 11 of 12 gives 4 instead of 7. A list of eight or fewer starts at 0, where
// an unsigned count minus 8 would wrap round for three functions.
TEST(OverviewScreen, FunctionWindowStart) {
    EXPECT_EQ(function_window_start(12, 10), 4u);
    EXPECT_EQ(function_window_start(12, 11), 4u);
    EXPECT_EQ(function_window_start(12, 5), 1u);
    EXPECT_EQ(function_window_start(12, 3), 0u);
    EXPECT_EQ(function_window_start(12, std::nullopt), 0u);
    EXPECT_EQ(function_window_start(8, 7), 0u);
    EXPECT_EQ(function_window_start(3, 2), 0u);
    EXPECT_EQ(function_window_start(100, 50), 46u);
}

TEST(OverviewScreen, FunctionRows) {
    App app = empty_app();
    const std::string f = "app.main.<locals>.classify";
    app.state.apply_event(call_start("1:1", 100, f));
    app.state.apply_event(call_end("1:1", 101, {.seconds = 1.0}));
    app.state.apply_event(call_start("1:2", 100, f));
    for (std::uint32_t n = 1; n <= 3; ++n) app.state.apply_event(call_attempt("1:2", 100 + n, n, 1.0, n == 3));
    app.state.apply_event(call_end("1:2", 103, {.seconds = 3.0, .attempts = 3}));
    app.state.apply_event(call_start("1:3", 100, f));
    app.state.apply_event(call_end("1:3", 100, {.seconds = 0.0, .cached = true, .attempts = 0}));
    app.state.apply_event(call_start("1:4", 100, f));
    app.state.apply_event(call_end("1:4", 102, {.seconds = 2.0, .ok = false, .error = "bad"}));
    app.state.apply_event(call_start("1:5", 100, "idle"));  // listed, nothing finished

    Body body = draw_overview(app, 120, 40);
    const size_t header = line_starting(body, "   FUNCTION");
    EXPECT_EQ(line_text(body.lines()[header]), function_header);

    const Line& busy = body.lines()[header + 1];
    EXPECT_EQ(line_text(busy),
              "   classify              4       1        2       1      2.0s      3.0s      3.0s   ▃█▁▆");
    EXPECT_EQ(span_widths(busy), (std::vector<size_t>{3, 17, 6, 8, 9, 8, 10, 10, 10, 3, 4}));
    EXPECT_EQ(busy.spans[1].style, bold());
    EXPECT_EQ(busy.spans[2].style, tone_style(Tone::Plain));
    EXPECT_EQ(busy.spans[3].style, tone_style(Tone::Info));
    EXPECT_EQ(busy.spans[4].style, tone_style(Tone::Warn));
    EXPECT_EQ(busy.spans[5].style, tone_style(Tone::Bad));
    EXPECT_EQ(busy.spans[8].style, tone_style(Tone::Muted));
    EXPECT_EQ(busy.spans[10].style, tone_style(Tone::Warn));  // one of the recent calls failed

    const Line& idle = body.lines()[header + 2];
    EXPECT_EQ(line_text(idle), "   idle                  0       0        0       0         -         -       0ms   ");
    EXPECT_EQ(idle.spans[3].style, tone_style(Tone::Faint));
    EXPECT_EQ(idle.spans[4].style, tone_style(Tone::Faint));
    EXPECT_EQ(idle.spans[5].style, tone_style(Tone::Faint));
    EXPECT_EQ(idle.spans[10].style, tone_style(Tone::Accent));
    EXPECT_EQ(*target_on(body, header + 2)->row_key(), RowKey::function("idle"));
    EXPECT_EQ(*target_on(body, header + 1)->row_key(), RowKey::function(f));
}

TEST(OverviewScreen, AgentRowsByState) {
    struct Case {
        const char* what;
        std::vector<Event> events;
        std::vector<std::string> spans;  // icon, step, state, time
        Tone icon;
        Tone state;
    };
    const std::string k = "2:1";
    const Case cases[] = {
        {"waiting for the model",
         {agent_start(k, 100, "coder", "t")},
         {"⠋", " step 1  ", "model   waiting for reply", "    5.0s"},
         Tone::Accent,
         Tone::Info},
        {"working after a reply",
         {agent_start(k, 100, "coder", "t"), agent_reply(k, 101, 1, 1.0)},
         {"⠋", " step 1  ", "working", "    4.0s"},
         Tone::Accent,
         Tone::Muted},
        {"using a tool",
         {agent_start(k, 100, "coder", "t"), agent_reply(k, 101, 1, 1.0), agent_step(k, 102, 1, "read", "a", 1),
          agent_tool(k, 103, "edit", "src/main.py")},
         {"⠋", " step 2  ", "edit    src/main.py", "    2.0s"},
         Tone::Accent,
         Tone::Accent},
        {"finished",
         {agent_start(k, 100, "coder", "t"), agent_end(k, 162.5, true, 4)},
         {"✓", "", "finished · 4 steps", " 1m02.5s"},
         Tone::Good,
         Tone::Good},
        {"failed",
         {agent_start(k, 100, "coder", "t"), agent_end(k, 101, false, 0, std::nullopt, "out of budget")},
         {"✗", "", "failed: out of budget", "    1.0s"},
         Tone::Bad,
         Tone::Bad},
        {"failed without an error",
         {agent_start(k, 100, "coder", "t"), agent_end(k, 101, false, 0)},
         {"✗", "", "failed: ", "    1.0s"},
         Tone::Bad,
         Tone::Bad},
    };
    for (const Case& c : cases) {
        App app = empty_app();
        for (const Event& e : c.events) app.state.apply_event(e);
        app.state.set_now(105);
        Body body = draw_overview(app, 80, 40);
        const size_t title = line_starting(body, " AGENTS");
        const Line& row = body.lines()[title + 1];
        ASSERT_EQ(row.spans.size(), 9u) << c.what;
        // The short task keeps its floor of 31 cells and the state takes the rest; the step column
        // takes no room when no run is running.
        const size_t step = c.spans[1].empty() ? 0 : 9;
        EXPECT_EQ(span_widths(row), (std::vector<size_t>{3, 1, 1, 15, 1, 31, step, 19 - step, 8})) << c.what;
        EXPECT_EQ(row.spans[1].text(), c.spans[0]) << c.what;
        EXPECT_EQ(row.spans[1].style, tone_style(c.icon)) << c.what;
        EXPECT_EQ(row.spans[3].text(), "coder          ");
        EXPECT_EQ(row.spans[3].style, bold());
        EXPECT_EQ(row.spans[5].text(), fit("t()", 31));
        EXPECT_EQ(row.spans[5].style, tone_style(Tone::Muted));
        EXPECT_EQ(row.spans[6].text(), c.spans[1]) << c.what;
        EXPECT_EQ(row.spans[7].text(), fit(c.spans[2], 19 - step)) << c.what;
        EXPECT_EQ(row.spans[7].style, tone_style(c.state)) << c.what;
        EXPECT_EQ(row.spans[8].text(), c.spans[3]) << c.what;
        EXPECT_EQ(row.spans[8].style, tone_style(Tone::Muted));
        EXPECT_EQ(*target_on(body, title + 1)->row_key(), RowKey::run(k));
        // The state column grows with the frame.
        EXPECT_NE(line_text(draw_overview(app, 120, 40).lines()[title + 1]).find(c.spans[2]), std::string::npos)
            << c.what;
    }
}

// Running runs are listed in the order they started, at most three of them. With 2:1 finished,
// four are left, and 2:4 counts in the title but gets no row. Ended runs have no row as long as
// others are running.
TEST(OverviewScreen, AgentsShowTheRunningRunsOrTheLastOne) {
    App app = empty_app();
    for (int i = 0; i < 5; ++i)
        app.state.apply_event(
            agent_start("2:" + std::to_string(i), 100 + i, "a" + std::to_string(i), "job", {{"x", std::to_string(i)}}));
    app.state.apply_event(agent_end("2:1", 110, true, 2));

    Body body = draw_overview(app, 100, 40);
    size_t title = line_starting(body, " AGENTS");
    EXPECT_EQ(line_text(body.lines()[title]), " AGENTS  4 running");
    for (size_t i = 0; i < 3; ++i) {
        const char* keys[] = {"2:0", "2:2", "2:3"};
        EXPECT_EQ(*target_on(body, title + 1 + i)->row_key(), RowKey::run(keys[i]));
    }
    EXPECT_EQ(line_text(body.lines()[title + 4]), "");
    EXPECT_EQ(body.lines()[title + 2].spans[5].text(), fit("job(x=2)", 31));

    // With nothing running the section falls back to a single run. 2:4 started last and is also
    // the last to end, and it alone fails, so the "✗" below confirms that its row is the one
    // drawn.
    for (int i : {0, 2, 3, 4}) app.state.apply_event(agent_end("2:" + std::to_string(i), 120, i != 4, 1));
    body = draw_overview(app, 100, 40);
    // The title is looked up again because the lines above it may have changed with the new body.
    title = line_starting(body, " AGENTS");
    EXPECT_EQ(line_text(body.lines()[title]), " AGENTS  0 running");
    EXPECT_EQ(*target_on(body, title + 1)->row_key(), RowKey::run("2:4"));
    EXPECT_EQ(body.lines()[title + 1].spans[1].text(), "✗");
    EXPECT_EQ(line_text(body.lines()[title + 2]), "");
}

TEST(OverviewScreen, ActivityCountsTheLastSeconds) {
    App app = empty_app();
    // Results at seconds 190 (outside the window), 191, 195 (twice) and 200.
    int id = 0;
    for (double t : {190.5, 191.2, 195.0, 195.9, 200.7}) {
        const std::string key = "1:" + std::to_string(id++);
        app.state.apply_event(call_start(key, t - 1, "f"));
        app.state.apply_event(call_end(key, t, {.seconds = 1}));
    }
    app.state.set_now(200.99);
    EXPECT_EQ(activity_values(app.state, 10), (std::vector<double>{1, 0, 0, 0, 2, 0, 0, 0, 0, 1}));

    // 66 columns: 10 seconds. Five calls of one second each: the sum 5 over the union 4.6 (the
    // first two overlap, and the two that end in second 195).
    Body body = draw_overview(app, 66, 40);
    const Line& line = body.lines()[line_starting(body, " ACTIVITY")];
    EXPECT_EQ(line_text(line), " ACTIVITY  results per second, last 10s  ▅▁▁▁█▁▁▁▁▅   overlap 1.1x");
    // Narrower, the overlap is left out whole rather than cut at the edge, and below 52 columns the
    // sparkline covers fewer seconds so that it stands whole.
    struct Narrow {
        std::uint16_t width;
        std::string line;
    };
    for (const Narrow& n : {Narrow{65, " ACTIVITY  results per second, last 10s  ▅▁▁▁█▁▁▁▁▅"},
                            Narrow{50, " ACTIVITY  results per second, last 8s  ▁▁█▁▁▁▁▅"}}) {
        Body narrow = draw_overview(app, n.width, 40);
        EXPECT_EQ(line_text(narrow.lines()[line_starting(narrow, " ACTIVITY")]), n.line) << n.width;
    }
    EXPECT_EQ(line.spans[2].style, tone_style(Tone::Muted));
    EXPECT_EQ(line.spans[3].style, tone_style(Tone::Accent));
    EXPECT_EQ(line.spans[4].style, tone_style(Tone::Muted));
}

TEST(OverviewScreen, ActivityWidthAndOverlap) {
    struct Case {
        std::uint16_t width;
        size_t seconds;
    };
    App app = empty_app();
    app.state.apply_event(call_start("1:1", 100, "f"));
    app.state.apply_event(call_end("1:1", 102, {.seconds = 2}));
    app.state.apply_event(call_start("1:2", 101, "f"));
    app.state.apply_event(call_end("1:2", 103, {.seconds = 2}));
    app.state.set_now(103);
    // Below 52 columns the sparkline covers fewer seconds and the overlap is left out: both stand
    // whole or not at all.
    for (Case c : {Case{50, 8}, Case{72, 10}, Case{80, 18}, Case{152, 90}, Case{200, 90}}) {
        Body body = draw_overview(app, c.width, 40);
        const Line& line = body.lines()[line_starting(body, " ACTIVITY")];
        EXPECT_EQ(line.spans[2].text(), fmt::format("  results per second, last {}s  ", c.seconds));
        EXPECT_EQ(text_width(line.spans[3].text()), c.seconds);
        // Spans 100..102 and 101..103: sum 4 over a union of 3.
        if (c.width < 66) {
            EXPECT_EQ(line.spans.size(), 4u);
            continue;
        }
        ASSERT_EQ(line.spans.size(), 5u);
        EXPECT_EQ(line.spans[4].text(), "   overlap 1.3x");
    }
}

// Turning a time into a whole second must not overflow or trip over NaN, since converting a double
// out of range to an integer is undefined in C++. With no results yet, each of these clocks has to
// give ten zeros.
TEST(OverviewScreen, ActivityNearTheEndsOfTime) {
    WatchState state(0);
    for (double now : {-1e300, 1e300, std::nan(""), -9.2e18}) {
        state.set_now(now);
        EXPECT_EQ(activity_values(state, 10), std::vector<double>(10, 0.0)) << now;
    }
    // A result at the smallest second there is: the window ends there and reaches no further back.
    state.apply_event(call_end("1:1", -1e300));
    // A time below the range of the integer is held at the smallest second. The result is counted
    // although its call was never started.
    ASSERT_EQ(state.activity().begin()->first, std::numeric_limits<std::int64_t>::min());
    state.set_now(-1e300);
    std::vector<double> expected(10, 0.0);
    // The newest slot is the smallest second itself. The nine before it would lie below the
    // integer's range, so they must stay 0 and not wrap round to the far end of time.
    expected.back() = 1;
    EXPECT_EQ(activity_values(state, 10), expected);
    // Doubles of this size lie 1024 apart, so adding a few seconds would round back to the same
    // value. 4096 is a step that really moves the clock.
    state.set_now(-9.223372036854775e18 + 4096);  // a few thousand seconds later: out of the window
    EXPECT_EQ(activity_values(state, 10), std::vector<double>(10, 0.0));
}

TEST(OverviewScreen, EventsFillTheRowsLeftNewestLast) {
    App app = empty_app();
    app.state.apply_event(call_start("1:0", 100, "f"));
    for (int i = 1; i <= 12; ++i) {
        std::string problem = "p";  // appended, not "p" + ...: g++ 12 warns falsely (-Wrestrict) at -O3
        problem += std::to_string(i);
        app.state.apply_event(call_attempt("1:0", 100 + i, static_cast<std::uint32_t>(i), 0.5, false, problem));
    }
    // One function row and no runs: 12 lines stand above the events.
    Body body = draw_overview(app, 80, 20);
    ASSERT_EQ(line_starting(body, " EVENTS"), 11u);
    ASSERT_EQ(body.size(), 20u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_TRUE(line_text(body.lines()[12 + i]).find(fmt::format("attempt {}: p{} ", i + 5, i + 5)) !=
                    std::string::npos)
            << line_text(body.lines()[12 + i]);
        // The call's in-flight row comes first: its feed rows are its next ones.
        EXPECT_EQ(*target_on(body, 12 + i)->row_key(), (RowKey{RowKey::Kind::Call, "1:0", i + 1}));
    }
    // No room, no rows; room for more than the feed holds, the whole feed.
    EXPECT_EQ(draw_overview(app, 80, 5).size(), 12u);
    EXPECT_EQ(draw_overview(app, 80, 60).size(), 24u);
}

TEST(OverviewScreen, EventRowsByKind) {
    struct Case {
        FeedKind kind;
        const char* icon;
        Tone icon_tone;
        Tone text_tone;
    };
    const Case cases[] = {
        {FeedKind::CallOk, "✓", Tone::Good, Tone::Plain},       {FeedKind::CallCached, "◆", Tone::Info, Tone::Plain},
        {FeedKind::AttemptFailed, "↻", Tone::Warn, Tone::Warn}, {FeedKind::CallFailed, "✗", Tone::Bad, Tone::Bad},
        {FeedKind::RunStarted, "▶", Tone::Accent, Tone::Plain}, {FeedKind::StepDone, "·", Tone::Muted, Tone::Plain},
        {FeedKind::StepDenied, "⊘", Tone::Bad, Tone::Bad},      {FeedKind::RunFinished, "✓", Tone::Good, Tone::Plain},
        {FeedKind::RunFailed, "✗", Tone::Bad, Tone::Bad},
    };
    const double t = 86400.0 * 19000 + 13 * 3600 + 62 + 0.9;  // 13:01:02.9 UTC
    App app = empty_app();
    app.state.apply_event(call_start("1:1", t - 1, "pkg.<locals>.judge"));
    app.state.apply_event(call_attempt("1:1", t, 1, 0.25, false, "too long"));    // AttemptFailed
    app.state.apply_event(call_end("1:1", t, {.seconds = 1.5, .value = "yes"}));  // CallOk
    app.state.apply_event(call_start("1:2", t, "judge"));
    app.state.apply_event(call_end("1:2", t, {.cached = true, .value = "no"}));  // CallCached
    app.state.apply_event(call_start("1:3", t, "judge"));
    app.state.apply_event(call_end("1:3", t, {.seconds = 2, .ok = false, .error = "gave up"}));  // CallFailed
    app.state.apply_event(agent_start("2:1", t - 10, "coder", "fix"));                           // RunStarted
    app.state.apply_event(agent_step("2:1", t, 1, "read", "a.py", 0.5));                         // StepDone
    app.state.apply_event(agent_step("2:1", t, 2, "rm", "/", 0.5, true));                        // StepDenied
    app.state.apply_event(agent_end("2:1", t, true, 2, "done"));                                 // RunFinished
    app.state.apply_event(agent_start("2:2", t - 3, "coder", "fix"));                            // RunStarted
    app.state.apply_event(agent_end("2:2", t, false, 0, std::nullopt, "stuck"));                 // RunFailed
    // The run's row among the agents is its first; its feed rows its second and third.
    app.rows.selected = RowKey{RowKey::Kind::Run, "2:2", 2};

    Body body = draw_overview(app, 80, 60);
    const size_t first = line_starting(body, " EVENTS") + 1;
    ASSERT_EQ(body.size(), first + app.state.feed().size());
    for (size_t i = 0; i < app.state.feed().size(); ++i) {
        const FeedEntry& entry = app.state.feed()[i];
        const Line& row = body.lines()[first + i];
        const Case* c = nullptr;
        for (const Case& k : cases)
            if (k.kind == entry.kind) c = &k;
        ASSERT_NE(c, nullptr);
        const std::string what = feed_text(entry);
        ASSERT_EQ(span_widths(row), (std::vector<size_t>{3, 8, 2, 1, 1, 15, 1, 40, 8})) << what;
        // The runs started 10 and 3 seconds before the rest.
        const char* time = entry.t == t ? "13:01:02" : entry.t == t - 10 ? "13:00:52" : "13:00:59";
        EXPECT_EQ(row.spans[1].text(), time) << what;
        EXPECT_EQ(row.spans[1].style, tone_style(Tone::Muted));
        EXPECT_EQ(row.spans[3].text(), c->icon) << what;
        EXPECT_EQ(row.spans[3].style, tone_style(c->icon_tone)) << what;
        EXPECT_EQ(row.spans[5].style, bold());
        EXPECT_EQ(row.spans[7].text(), fit(what, 40)) << what;
        EXPECT_EQ(row.spans[7].style, tone_style(c->text_tone)) << what;
        const Action* a = target_on(body, first + i);
        ASSERT_NE(a, nullptr);
        const bool is_call = entry.link.kind == LinkKind::Call;
        EXPECT_EQ(a->row_key()->kind, is_call ? RowKey::Kind::Call : RowKey::Kind::Run);
        EXPECT_EQ(a->row_key()->text, entry.link.key);
        const bool marked = entry.kind == FeedKind::RunFailed;
        EXPECT_EQ(row.spans[0].text(), marked ? " ▸ " : "   ") << what;
        EXPECT_EQ(row.style, marked ? look_style(Look::SelectedRow) : Style{}) << what;
    }
    const std::vector<std::string> rows = texts(body);
    EXPECT_EQ(rows[first], "   13:01:02  ↻ judge           attempt 1: too long                        250ms");
    EXPECT_EQ(rows[first + 2], "   13:01:02  ◆ judge           → no                                      cached");
    EXPECT_EQ(body.lines()[first + 2].spans[8].style, tone_style(Tone::Info));
    EXPECT_EQ(rows[first + 4], "   13:00:52  ▶ coder           started fix()                                   ");
    EXPECT_EQ(body.lines()[first + 4].spans[8].style, tone_style(Tone::Muted));
    EXPECT_EQ(rows[first + 7], "   13:01:02  ✓ coder           finished in 2 steps → done                 10.0s");
}

TEST(OverviewScreen, NarrowFrameKeepsTenCellColumns) {
    App app = empty_app();
    app.state.apply_event(call_start("1:1", 100, "f", {{"text", "a long input text"}}));
    app.state.apply_event(agent_start("2:1", 100, "coder", "fix"));
    app.state.apply_event(call_start("1:2", 100, "g"));
    app.state.apply_event(call_end("1:2", 101, {.value = "a long returned value"}));
    Body body = draw_overview(app, 50, 40);
    // The attempt and the bar cannot stand beside the inputs' ten cells: they are left out, and
    // the inputs take their room.
    EXPECT_EQ(body.lines()[1].spans[5].text(), "text=a long input…");
    EXPECT_EQ(body.lines()[1].spans.size(), 7u);
    const size_t title = line_starting(body, " AGENTS");
    // The step is left out too; the state keeps its ten cells.
    EXPECT_EQ(text_width(body.lines()[title + 1].spans[6].text()), 10u);
    const Line& event = body.lines().back();
    EXPECT_EQ(event.spans[7].text(), "→ a long …");
    // A frame narrower than the fixed columns: the events text has no cells left.
    Body tiny = draw_overview(app, 30, 40);
    EXPECT_EQ(tiny.lines().back().spans[7].text(), "");
}

// Texts from events that could break the layout: every span keeps its width and no control
// character reaches the screen.
TEST(OverviewScreen, UntrustedTextsKeepEveryCellInPlace) {
    const std::string hostile[] = {
        std::string(300, 'x'),
        "漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字",
        "a\x1b[31mred\x1b[0m\x1b]0;title\x07z",
        "line one\nline two\r\tthree",
        "\xff\xfe broken \xc3",
        "e\xcc\x81\xcc\x81\xcc\x81 combining",
    };
    for (const std::string& text : hostile) {
        App app = empty_app();
        app.state.apply_event(call_start("1:1", 100, text, {{text, text}}));
        app.state.apply_event(call_start("1:2", 100, text));
        app.state.apply_event(call_attempt("1:2", 100, 1, 1, false, text));
        app.state.apply_event(call_end("1:2", 101, {.value = text}));
        app.state.apply_event(agent_start("2:1", 100, text, text, {{text, text}}));
        app.state.apply_event(agent_tool("2:1", 101, text, text));
        app.state.apply_event(agent_start("2:2", 100, text, text));
        app.state.set_now(102);
        Body body = draw_overview(app, 90, 40);

        // Every row of a section keeps the width the section's columns give it.
        const auto total = [](const Line& line) {
            size_t w = 0;
            for (size_t x : span_widths(line)) w += x;
            return w;
        };
        EXPECT_EQ(span_widths(body.lines()[1]).size(), 10u);
        EXPECT_EQ(total(body.lines()[1]), 88u);
        const size_t functions = line_starting(body, "   FUNCTION");
        std::vector<size_t> function_widths = span_widths(body.lines()[functions + 1]);
        function_widths.pop_back();  // the sparkline has one cell per result
        EXPECT_EQ(function_widths, (std::vector<size_t>{3, 17, 6, 8, 9, 8, 10, 10, 10, 3}));
        const size_t agents = line_starting(body, " AGENTS");
        for (size_t row : {agents + 1, agents + 2}) EXPECT_EQ(total(body.lines()[row]), 89u) << row;
        const size_t events = line_starting(body, " EVENTS");
        ASSERT_GT(body.size(), events + 4);
        for (size_t row = events + 1; row < body.size(); ++row) EXPECT_EQ(total(body.lines()[row]), 89u) << row;
        // Ended, the last run shows its error in the state column.
        app.state.apply_event(agent_end("2:1", 103, false, 0, std::nullopt, text));
        app.state.apply_event(agent_end("2:2", 103, false, 0, std::nullopt, text));
        Body ended = draw_overview(app, 90, 40);
        const Line& last_run = ended.lines()[agents + 1];
        EXPECT_EQ(total(last_run), 89u);
        EXPECT_TRUE(last_run.spans[7].text().starts_with("failed: "));
        for (const Body* b : {&body, &ended})
            for (const Line& line : b->lines())
                for (const Span& s : line.spans)
                    for (char ch : s.text()) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f);
    }
}

// The rows it draws are the ones the keys move through, in screen order; rows of one call or run
// (its agent row and its feed rows) are told apart, so that one row at a time is marked.
TEST(OverviewScreen, KeysMoveThroughTheRowsItDrawsOneMarkedAtATime) {
    App app = empty_app();
    app.state.apply_event(call_start("1:1", 100, "f"));
    app.state.apply_event(agent_start("2:1", 100, "coder", "fix"));
    app.state.apply_event(agent_step("2:1", 101, 1, "read", "a.py", 1));
    const auto run = [](std::size_t at) { return RowKey{RowKey::Kind::Run, "2:1", at}; };
    const std::vector<std::pair<RowKey, std::string>> order = {
        {RowKey::call("1:1"), " ▸ ⠋ f "},  {RowKey::function("f"), " ▸ f "},  {run(0), " ▸ ⠋ coder "},
        {run(1), " ▸ 00:01:40  ▶ coder "}, {run(2), " ▸ 00:01:41  · coder "},
    };
    Drawn d = draw(app, 100, 30);
    for (const auto& [expected, row] : order) {
        keep(app, d);
        move_selection(app, false, 1);
        EXPECT_EQ(app.rows.selected, expected);
        d = draw(app, 100, 30);
        std::vector<std::string> marked;
        for (const std::string& r : d.rows)
            if (r.starts_with(" ▸ ")) marked.push_back(r);
        ASSERT_EQ(marked.size(), 1u);
        EXPECT_TRUE(marked[0].starts_with(row)) << marked[0];
    }
    // End, then Home: the last row and the first, each alone.
    keep(app, d);
    move_selection(app, false, move_all);
    EXPECT_EQ(app.rows.selected, run(2));
    move_selection(app, true, move_all);
    EXPECT_EQ(app.rows.selected, RowKey::call("1:1"));
}

// The demo's recording played to its end, at the dashboard's 100x30: its feed holds several rows
// of one call (translate's retries), which the keys once could not get past.
TEST(OverviewScreen, KeysReachEveryRowOfTheDemoOneMarkedAtATime) {
    App app = empty_app();
    std::ifstream in(VW_SOURCE_DIR "/examples/demo.jsonl");
    ASSERT_TRUE(in.good());
    double last = 0;
    EventDecoder decoder;
    for (std::string line; std::getline(in, line);) {
        if (std::optional<Event> event = decoder.parse_event_line(line)) {
            last = std::max(last, event->t);
            app.state.apply_event(std::move(*event));
        }
    }
    app.state.set_now(last);
    const auto marked_rows = [](const Drawn& d) {
        std::vector<std::size_t> rows;
        for (std::size_t i = 0; i < d.rows.size(); ++i)
            if (d.rows[i].starts_with(" ▸ ")) rows.push_back(i);
        return rows;
    };
    Drawn d = draw(app, 100, 30);
    std::vector<std::uint16_t> rows;  // the screen rows that can be selected, top to bottom
    for (const ClickTarget& t : d.targets)
        if (t.action.is_select()) rows.push_back(t.row);
    ASSERT_GT(rows.size(), 12u);

    // Down from nothing selects the first row (Home would take the last), then Down row after row:
    // each selectable row in turn is the one marked, to the last.
    keep(app, d);
    move_selection(app, false, 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        d = draw(app, 100, 30);
        EXPECT_EQ(marked_rows(d), std::vector<std::size_t>{rows[i]}) << "row " << i;
        keep(app, d);
        move_selection(app, false, 1);
    }
    // End marks the last row alone, and Up from it walks back to the first.
    move_selection(app, false, move_all);
    for (std::size_t i = rows.size(); i-- > 0;) {
        d = draw(app, 100, 30);
        EXPECT_EQ(marked_rows(d), std::vector<std::size_t>{rows[i]}) << "row " << i;
        keep(app, d);
        move_selection(app, true, 1);
    }
}

}  // namespace
}  // namespace vw
