// The Calls screen: title, list window, row looks and the detail of the current call.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit/palette.hpp"
#include "screens/calls_screen.hpp"
#include "screens/frame_test_support.hpp"
#include "state/event_builders.hpp"
#include "text/width.hpp"

namespace vw {
namespace {

using namespace vw::test;

// The span whose text contains `needle`, on the first line that has one.
const Span* span_with(const Body& body, std::string_view needle) {
    // Looks inside one span at a time, so a needle that runs across two spans is not found. The
    // pointer leads into body and must not outlive it.
    for (const Line& l : body.lines())
        for (const Span& s : l.spans)
            if (s.text().find(needle) != std::string_view::npos) return &s;
    // Null is an answer tests rely on: some expect it for a text that must be absent, and others
    // assert against it before they read the style.
    return nullptr;
}

// Comparing all lines at once shows that the body is not filled up to its 20 rows when there is
// nothing to list.
TEST(CallsScreen, NoCallsShowsTitleAndNotice) {
    App app = empty_app();
    Body body = draw_calls(app, 80, 20);
    EXPECT_EQ(texts(body), (std::vector<std::string>{" CALLS  0 calls", "   no calls match"}));
}

TEST(CallsScreen, TitleNamesTheFiltersInForce) {
    App app = empty_app();
    for (int i = 0; i < 5; ++i) {
        std::string key = "1:" + std::to_string(i);
        app.state.apply_event(call_start(key, 100 + i, "summarize"));
        app.state.apply_event(call_end(key, 101 + i, {.ok = false, .error = "bad"}));
    }
    app.state.apply_event(call_start("1:9", 100, "app.other"));
    app.function_filter = "summarize";
    app.failures_only = true;
    Body body = draw_calls(app, 80, 20);
    EXPECT_TRUE(texts(body)[0].starts_with(" CALLS  5 calls  ·  function summarize, only retries and failures  ·  "))
        << texts(body)[0];
}

// Listing one function, the title gives its percentiles and maximum, as many as fit whole (the
// least read left out first), and the line below spreads its durations over buckets from the
// shortest to the longest, the p95's in the warning tone.
TEST(CallsScreen, OneFunctionListedShowsItsPercentilesAndHistogram) {
    App app = empty_app();
    for (int i = 1; i <= 20; ++i) finished_call(app.state, "1:" + std::to_string(i), i, "f", 0.1 * i);
    app.function_filter = "f";
    struct Case {
        std::uint16_t width;
        std::string title;
    };
    const Case cases[] = {
        {200, " CALLS  20 calls  ·  function f  ·  p50 1.0s  p90 1.8s  p95 1.9s  p99 2.0s  max 2.0s"},
        {74, " CALLS  20 calls  ·  function f  ·  p50 1.0s  p95 1.9s  p99 2.0s  max 2.0s"},
        {73, " CALLS  20 calls  ·  function f  ·  p50 1.0s  p95 1.9s  max 2.0s"},
        {60, " CALLS  20 calls  ·  function f  ·  p50 1.0s  p95 1.9s"},
        {44, " CALLS  20 calls  ·  function f  ·  p95 1.9s"},
        {43, " CALLS  20 calls  ·  function f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const Body body = draw_calls(app, c.width, 30);
        const std::vector<std::string> t = texts(body);
        EXPECT_EQ(t[0], c.title);
        ASSERT_TRUE(t[1].starts_with("   100ms ")) << t[1];
        EXPECT_LE(text_width(t[1]), c.width);
        const Line& h = body.lines()[1];
        // The shortest, the buckets before the p95's, the p95's, those after, the longest.
        ASSERT_GE(h.spans.size(), 5u);
        EXPECT_EQ(h.spans[2].style, tone_style(Tone::Warn));
        EXPECT_EQ(text_width(h.spans[2].text()), 1u);
        EXPECT_EQ(h.spans[4].text(), " 2.0s");
    }
    const std::string wide = texts(draw_calls(app, 200, 30))[1];
    EXPECT_TRUE(wide.ends_with(" 2.0s  ·  p95 in 1.8s–2.0s")) << wide;
    // Without a function, or for one without durations, neither.
    app.function_filter.reset();
    EXPECT_EQ(texts(draw_calls(app, 200, 30))[0], " CALLS  20 calls");
    EXPECT_TRUE(texts(draw_calls(app, 200, 30))[1].starts_with(" ▸ ✓"));
}

// The rows the search lists show where it found the text: in the cells, or on the "…" of a cell
// whose cut hid it; the other rows of the frame are not marked.
TEST(CallsScreen, ListedRowsMarkTheSearchedText) {
    App app = empty_app();
    app.state.apply_event(call_start("1:1", 100, "book", {{"city", "'İstanbul'"}}));
    app.state.apply_event(call_start("1:2", 101, "book", {{"note", "'" + std::string(200, 'x') + " ISTANBUL'"}}));
    app.state.apply_event(call_start("1:3", 102, "book", {{"city", "'Ankara'"}}));
    app.search = "istanbul";
    const Body body = draw_calls(app, 100, 30);
    std::vector<std::string> marked;
    for (const Line& l : body.lines())
        for (const Span& s : l.spans)
            if (s.style.has(Attr::Bold) && s.style.fg == tone_style(Tone::Accent).fg) marked.emplace_back(s.text());
    // Newest first: the long note cut, then the city shown whole; the detail below is not marked.
    EXPECT_EQ(marked, (std::vector<std::string>{"…", "İstanbul"}));
    EXPECT_EQ(texts(body)[0], " CALLS  2 calls  ·  / istanbul");
}

TEST(CallsScreen, ListRowsFollowTheBodyHeight) {
    struct Case {
        std::uint16_t height;
        std::size_t rows;
    };
    // The values fit two fifths of the height, held between 3 and 14: 20 gives 8 and 10 gives 4,
    // while 60 would give 24 and 5 would give 2. A height of 0 still yields 3 rows.
    for (Case c : {Case{20, 8}, Case{5, 3}, Case{60, 14}, Case{0, 3}, Case{7, 3}, Case{10, 4}}) {
        EXPECT_EQ(calls_list_rows(c.height), c.rows) << c.height;
    }
}

TEST(CallsScreen, WindowKeepsTheCurrentCallInView) {
    App app = empty_app();
    for (int i = 0; i < 30; ++i) app.state.apply_event(call_start("1:" + std::to_string(i), 100 + i, "f"));
    // Newest first: position 19 is the call started 19 places before the newest.
    app.calls.selected = "1:10";
    // A call in flight without inputs has a detail of three lines: the list takes the 15 rows
    // they leave of the 20 beside the title and the rule.
    ASSERT_EQ(calls_list_rows(20, 3), 15u);
    Body body = draw_calls(app, 80, 20);
    ASSERT_EQ(body.targets().size(), 15u);
    // The rule under the list counts the calls it hides.
    EXPECT_TRUE(line_text(body.lines()[16]).starts_with("─── +15 more calls: ↑↓ ───")) << line_text(body.lines()[16]);
    EXPECT_EQ(text_width(line_text(body.lines()[16])), 80u);
    // The window starts 7 rows above position 19: positions 12 to 26.
    EXPECT_EQ(*body.targets().front().action.row_key(), RowKey::call("1:17"));
    EXPECT_EQ(*body.targets().back().action.row_key(), RowKey::call("1:3"));
    EXPECT_EQ(body.targets().front().row, 1u);
    // The current call is marked and styled as the selected row.
    const Line& current = body.lines()[8];
    EXPECT_EQ(current.spans[0].text(), " ▸ ");
    EXPECT_EQ(current.style, look_style(Look::SelectedRow));
}

// On a wide frame a result that needs no more than an equal part of the text columns' room is
// shown whole beside long inputs, which take the rest; a list with every call shown has a plain rule.
TEST(CallsScreen, ResultsAndInputsShareTheWidthByWhatTheyHold) {
    App app = empty_app();
    const std::string value = "{'label': 'complaint', 'score': 4}";
    app.state.apply_event(call_start("1:1", 100, "f", {{"text", std::string(300, 'x')}}));
    app.state.apply_event(call_end("1:1", 101, {.value = value}));
    Body body = draw_calls(app, 200, 55);
    const std::string row = line_text(body.lines()[1]);
    EXPECT_NE(row.find("→ " + value), std::string::npos) << row;
    EXPECT_EQ(text_width(row), 200u);
    std::string rule;
    for (int i = 0; i < 200; ++i) rule += "─";
    EXPECT_EQ(line_text(body.lines()[2]), rule);
    // At 100 columns neither fits in half: the result keeps its 22 cells, the inputs the rest.
    const std::string narrow = line_text(draw_calls(app, 100, 30).lines()[1]);
    EXPECT_TRUE(narrow.ends_with("  → {'label': 'complain…")) << narrow;
}

// A cached call has zero attempts and is marked apart from an ordinary success, in the row as well
// as in the detail below the list.
TEST(CallsScreen, CachedCall) {
    App app = empty_app();
    app.state.apply_event(call_start("1:1", 100, "f"));
    app.state.apply_event(call_end("1:1", 100.5, {.seconds = 0.5, .cached = true, .attempts = 0, .value = "v"}));
    Body body = draw_calls(app, 80, 20);
    const Line& row = body.lines()[1];
    EXPECT_EQ(row.spans[1].text(), "◆");
    EXPECT_EQ(row.spans[1].style, tone_style(Tone::Info));
    EXPECT_TRUE(row.spans[8].text().starts_with("cached → v ")) << row.spans[8].text();
    // Stops the test before the next line reads the style through a null pointer.
    ASSERT_NE(span_with(body, "answered from the cache"), nullptr);
    EXPECT_EQ(span_with(body, "answered from the cache")->style, tone_style(Tone::Info));
}

TEST(CallsScreen, CallThatSucceededOnItsThirdAttempt) {
    App app = empty_app();
    app.state.apply_event(call_start("1:1", 100, "f", {{"text", "hello"}}));
    app.state.apply_event(call_attempt("1:1", 101, 1, 1, false, "too long"));
    app.state.apply_event(call_attempt("1:1", 102, 2, 1, false, "no json"));
    app.state.apply_event(call_attempt("1:1", 103, 3, 1, true));
    app.state.apply_event(call_end("1:1", 103, {.seconds = 3, .attempts = 3, .value = "done"}));
    Body body = draw_calls(app, 100, 30);
    const Line& row = body.lines()[1];
    EXPECT_EQ(row.spans[5].text(), "  3×");
    EXPECT_EQ(row.spans[5].style, tone_style(Tone::Warn));
    EXPECT_EQ(row.spans[1].text(), "✓");
    EXPECT_EQ(row.spans[1].style, tone_style(Tone::Warn));

    std::vector<std::string> t = texts(body);
    EXPECT_EQ(t[3], " f(text=hello)");
    EXPECT_EQ(t[4], " backend/model  ·  3 attempts  ·  3.0s  ·  ok");
    EXPECT_EQ(t[6].substr(0, 20), "   ATTEMPT  TIME    ");
    EXPECT_TRUE(t[7].ends_with("✗ too long")) << t[7];
    EXPECT_TRUE(t[8].ends_with("✗ no json")) << t[8];
    EXPECT_TRUE(t[9].ends_with("✓ accepted")) << t[9];
    // The two rejected attempts took 2 of the call's 3 seconds.
    EXPECT_EQ(t[10], "   retries cost 2.0s of 3.0s (67%)");
    EXPECT_EQ(body.lines()[10].spans.front().style, tone_style(Tone::Warn));
    EXPECT_EQ(t[12], " RETURNED  done");
    EXPECT_EQ(t[14], " INPUTS  previews; run with --capture to see them whole");
    EXPECT_EQ(t[15], "   text: hello");
    // The name with its colon is one Info span; the text stays plain.
    ASSERT_EQ(body.lines()[15].spans.size(), 2u);
    EXPECT_EQ(body.lines()[15].spans[0].text(), "   text: ");
    EXPECT_EQ(body.lines()[15].spans[0].style, tone_style(Tone::Info));
    EXPECT_EQ(body.lines()[15].spans[1].style, tone_style(Tone::Plain));
}

// The row and the detail flatten the value: the line break becomes a space and the colour sequence
// vanishes whole, which turns it into "a bc".
TEST(CallsScreen, UntrustedTextsStayOnOneLine) {
    App app = empty_app();
    app.state.apply_event(call_start("1:1", 100, "f"));
    app.state.apply_event(call_end("1:1", 101, {.value = "a\nb\x1b[31mc"}));
    Body body = draw_calls(app, 80, 20);
    for (const Line& l : body.lines())
        for (const Span& s : l.spans) EXPECT_EQ(s.text().find('\x1b'), std::string_view::npos);
    ASSERT_NE(span_with(body, "a bc"), nullptr);
}

TEST(CallsScreen, CallInFlightWaits) {
    App app = empty_app();
    // Picks the spinner's frame: tick 3 shows the fourth one, counting from 0.
    app.tick_count = 3;
    app.state.apply_event(call_start("1:1", 100, "f"));
    app.state.apply_event(call_attempt("1:1", 101, 1, 1, false, "x"));
    app.state.set_now(102.5);
    Body body = draw_calls(app, 80, 20);
    const Line& row = body.lines()[1];
    EXPECT_EQ(row.spans[1].text(), "⠸");
    // One attempt has failed and no second has been reported, so the row already counts the one
    // being waited for.
    EXPECT_EQ(row.spans[5].text(), "  2×");
    // The 2.5 seconds run from the start of the call at 100, not from the failed attempt at 101.
    EXPECT_EQ(line_text(body.lines()[4]), " backend/model  ·  waiting for attempt 2  ·  2.5s  ·  waiting");
    EXPECT_EQ(span_with(body, "RAISED"), nullptr);
    EXPECT_EQ(span_with(body, "RETURNED"), nullptr);
}

// The error shows in three places: the row's last column turns Bad, the status says what was
// raised, and the detail gives the message after the error's name.
TEST(CallsScreen, FailedCallShowsWhatItRaised) {
    App app = empty_app();
    app.state.apply_event(call_start("1:1", 100, "f"));
    app.state.apply_event(call_end("1:1", 101, {.ok = false, .error = "gave up"}));
    Body body = draw_calls(app, 80, 20);
    EXPECT_EQ(body.lines()[1].spans[8].style, tone_style(Tone::Bad));
    ASSERT_NE(span_with(body, "   VordaError: gave up"), nullptr);
    EXPECT_NE(span_with(body, "raised VordaError"), nullptr);
}

// The status line counts the attempts in words ("1 attempt"), and what the call raised is named
// VordaError once, whether or not the error's own text already begins so; in the detail and in
// the call opened whole alike.
TEST(CallsScreen, EndedCallCountsItsAttemptsAndNamesTheErrorOnce) {
    struct Case {
        std::uint32_t attempts;
        std::string error;
        std::string attempts_text;
        std::string raised;
    };
    const Case cases[] = {
        {0, "gave up", "0 attempts", "   VordaError: gave up"},
        {1, "VordaError: gave up", "1 attempt", "   VordaError: gave up"},
        {2, "ValueError: bad", "2 attempts", "   VordaError: ValueError: bad"},
        {3, "VordaError:gave up", "3 attempts", "   VordaError: VordaError:gave up"},
    };
    for (const Case& c : cases) {
        for (const bool open : {false, true}) {
            SCOPED_TRACE(c.error + (open ? ", opened" : ""));
            App app = empty_app();
            app.state.apply_event(call_start("1:1", 100, "f"));
            app.state.apply_event(call_end("1:1", 101, {.ok = false, .attempts = c.attempts, .error = c.error}));
            app.screen = Screen::Calls;
            app.calls.open = open;
            const std::vector<std::string> t = texts(draw_calls(app, 80, 30));
            const std::string status = " backend/model  ·  " + c.attempts_text + "  ·  1.0s  ·  raised VordaError";
            EXPECT_NE(std::find(t.begin(), t.end(), status), t.end()) << status;
            EXPECT_NE(std::find(t.begin(), t.end(), c.raised), t.end()) << c.raised;
        }
    }
}

TEST(CallsScreen, AnOpenCallShowsEveryTextWholeWithItsLineBreaks) {
    App app = empty_app();
    const std::string long_input(150, 'i');
    app.state.apply_event(
        call_start("c", 100, "mod.review", {{"code", "def f():\n    return 1\n"}, {"note", long_input}}));
    app.state.apply_event(call_attempt("c", 101, 1, 0.5, false, "line one\nline two"));
    app.state.apply_event(call_attempt("c", 102, 2, 0.5, true));
    app.state.apply_event(call_end(
        "c", 103, {.seconds = 3.0, .ok = false, .attempts = 2, .error = "Traceback:\n  File x\r\nValueError: bad"}));
    app.screen = Screen::Calls;
    app.calls.open = true;
    const Body body = draw_calls(app, 60, 60);
    const std::vector<std::string> t = texts(body);
    const std::vector<std::string> expected = {
        " mod.review(code=def f():     return 1 , note=" + long_input + ")",
        " backend/model  ·  2 attempts  ·  3.0s  ·  raised VordaError",
        "",
        " ATTEMPTS",
        "   attempt 1  ·  500ms  ·  ✗ rejected",
        "     problem  line one",
        "              line two",
        "   attempt 2  ·  500ms  ·  ✓ accepted",
        "   retries cost 500ms of 3.0s (17%)",
        "",
        " RAISED",
        "   VordaError: Traceback:",
        "     File x",
        "   ValueError: bad",
        "",
        " INPUTS  previews; run with --capture to see them whole",
        "   code",
        "     def f():",
        "         return 1",
        "     ",
        "   note",
        "     " + long_input.substr(0, 55),
        "     " + long_input.substr(55, 55),
        "     " + long_input.substr(110),
    };
    ASSERT_GE(t.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(t[i], expected[i]) << i;
    EXPECT_EQ(body.scroll_limit(), 0u);
    EXPECT_EQ(body.lines()[5].spans.back().style, tone_style(Tone::Bad));
}

TEST(CallsScreen, AnOpenCallScrollsBelowItsTitleAndStatus) {
    App app = empty_app();
    std::string value;
    for (int i = 0; i < 40; ++i) value += "row " + std::to_string(i) + "\n";
    app.state.apply_event(call_start("c", 100, "f"));
    app.state.apply_event(call_end("c", 101, {.value = value}));
    app.calls.open = true;
    const Body top = draw_calls(app, 80, 20);
    ASSERT_EQ(top.size(), 20u);
    // RETURNED, 40 rows and the empty row the last line break leaves, then an empty line: 43 lines
    // under 3 that stay.
    EXPECT_EQ(top.scroll_limit(), 43u - 17u);
    EXPECT_EQ(line_text(top.lines()[3]), " RETURNED");
    EXPECT_EQ(line_text(top.lines()[19]), "   ↓ 27 more lines");
    app.calls.scroll = 5;
    const Body down = draw_calls(app, 80, 20);
    EXPECT_EQ(line_text(down.lines()[0]), " f()");
    EXPECT_EQ(line_text(down.lines()[3]), "   row 4");
}

}  // namespace
}  // namespace vw
