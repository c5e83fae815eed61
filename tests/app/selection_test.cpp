// The three selection models: the lists of the Calls and Agents screens with their filters and
// orders, the selectable rows of the last frame, and moving through each, stopping at the ends.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/input_handling.hpp"
#include "app/selection_lists.hpp"
#include "app_test_support.hpp"

namespace vw {
namespace {

using namespace vw::test;

// Keeps the order it is given, so comparing the keys checks both which calls are listed and in
// what order.
std::vector<std::string> keys_of(const std::vector<const CallRecord*>& calls) {
    std::vector<std::string> keys;
    for (const auto* c : calls) keys.push_back(c->key);
    return keys;
}

// The same for runs; the element type of the list picks the overload.
std::vector<std::string> keys_of(const std::vector<const AgentRun*>& runs) {
    std::vector<std::string> keys;
    for (const auto* r : runs) keys.push_back(r->key);
    return keys;
}

// Calls of two functions, in creation order:
//   a  f  started 10  ok
//   b  g  started 30  failed
//   c  f  started 20  ok after a rejected attempt
//   d  f  started 30  in flight (ties with b, created after it)
//   e  g  started 5   in flight with a rejected attempt
App calls_app() {
    App app = app_for(SourceKind::EventsFile);
    auto& s = app.state;
    s.apply_event(call_start("a", 10, "f"));
    s.apply_event(call_end("a", 11));
    s.apply_event(call_start("b", 30, "g"));
    s.apply_event(call_end("b", 31, EndFields{1.0, false, false, 1, std::nullopt, "boom"}));
    s.apply_event(call_start("c", 20, "f"));
    // A rejected attempt is enough for c to count as a failure, although its second attempt passes
    // and the call ends ok.
    s.apply_event(call_attempt("c", 21, 1, 0.5, false, "bad"));
    s.apply_event(call_attempt("c", 22, 2, 0.5, true));
    s.apply_event(call_end("c", 23, EndFields{1.0, true, false, 2}));
    s.apply_event(call_start("d", 30, "f"));
    s.apply_event(call_start("e", 5, "g"));
    // No end follows, so e is in flight and counts as a failure by this attempt alone.
    s.apply_event(call_attempt("e", 6, 1, 0.5, false, "bad"));
    return app;
}

TEST(VisibleCalls, CallsThatArriveInTheOrderTheyStartedKeepTiesInThatOrder) {
    // Already in starting order (the usual case), with runs of equal times at both ends and inside.
    App app = app_for(SourceKind::EventsFile);
    // Equal times stand at the start, in the middle and at the end. Simply reversing the creation
    // order would put e2 before e1; the ties must keep e1, e2 while the times themselves run from
    // 5 down to 1.
    const std::vector<std::pair<std::string, double>> calls = {{"a1", 1}, {"a2", 1}, {"b", 2},  {"c1", 3}, {"c2", 3},
                                                               {"c3", 3}, {"d", 4},  {"e1", 5}, {"e2", 5}};
    for (const auto& [key, t] : calls) app.state.apply_event(call_start(key, t, "f"));
    EXPECT_EQ(keys_of(visible_calls(app)),
              (std::vector<std::string>{"e1", "e2", "d", "c1", "c2", "c3", "b", "a1", "a2"}));
}

TEST(VisibleCalls, NewestFirstTiesInCreationOrderWithTheFilters) {
    App app = calls_app();
    struct Case {
        std::optional<std::string> filter;
        bool failures_only;
        std::vector<std::string> keys;
    };
    // b and d both started at 30, and b comes first because it was created first. With failures
    // only, b stays for its failed end, c and e for a rejected attempt. Both filters together
    // leave c, the one call of f with a failure.
    const std::vector<Case> cases = {
        {std::nullopt, false, {"b", "d", "c", "a", "e"}},
        {"f", false, {"d", "c", "a"}},
        {std::nullopt, true, {"b", "c", "e"}},
        {"f", true, {"c"}},
        {"nobody", false, {}},
    };
    for (const auto& c : cases) {
        // Both filters are set anew in each round, so one App can serve the whole table.
        app.function_filter = c.filter;
        app.failures_only = c.failures_only;
        EXPECT_EQ(keys_of(visible_calls(app)), c.keys) << c.filter.value_or("-") << " " << c.failures_only;
    }
}

TEST(VisibleCalls, StartTimesThatAreNotNumbersStillGiveOneStableOrder) {
    App app = app_for(SourceKind::EventsFile);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Straight into the records' times: the decoder never yields such times, the order must
    // hold all the same (plain < on a NaN would make the sort undefined).
    for (const auto& [key, t] : std::vector<std::pair<std::string, double>>{
             {"one", 1}, {"nan", nan}, {"inf", inf}, {"neg", -inf}, {"two", 2}, {"nan2", nan}}) {
        // Built with an ordinary time, which the next line replaces by the one under test.
        Event e = call_start(key, 1, "f");
        e.t = t;
        app.state.apply_event(std::move(e));
    }
    std::vector<std::string> keys = keys_of(visible_calls(app));
    // No record may be lost, whatever its time.
    ASSERT_EQ(keys.size(), 6u);
    // Finite times newest first, NaN above +inf in the total order.
    std::vector<std::string> finite;
    for (const auto& k : keys) {
        // The two NaN calls and "inf" are left out of this comparison; for them the test relies on
        // the repeated listing at the end.
        if (k == "one" || k == "two" || k == "neg") finite.push_back(k);
    }
    EXPECT_EQ(finite, (std::vector<std::string>{"two", "one", "neg"}));
    // Lists the same records a second time: an order that depended on chance could differ here.
    EXPECT_EQ(keys_of(visible_calls(app)), keys);
}

// Runs, in creation order:
//   r1  started 10  ended ok
//   r2  started 20  running
//   r3  started 30  ended failed
//   r4  started 5   running, one denied step
//   r5  started 30  ended ok after a denied step (ties with r3)
App runs_app() {
    App app = app_for(SourceKind::AgentsDir);
    auto& s = app.state;
    s.apply_event(agent_start("r1", 10, "a", "t"));
    s.apply_event(agent_end("r1", 11, true, 0));
    s.apply_event(agent_start("r2", 20, "a", "t"));
    s.apply_event(agent_start("r3", 30, "a", "t"));
    s.apply_event(agent_end("r3", 31, false, 0, std::nullopt, "boom"));
    s.apply_event(agent_start("r4", 5, "a", "t"));
    // The last argument marks the step as denied. That makes r4 count as a failure while it is
    // still running.
    s.apply_event(agent_step("r4", 6, 1, "write", "x", 0.1, true));
    s.apply_event(agent_start("r5", 30, "a", "t"));
    s.apply_event(agent_step("r5", 31, 1, "write", "x", 0.1, true));
    s.apply_event(agent_end("r5", 32, true, 1));
    return app;
}

TEST(VisibleRuns, RunningFirstThenNewestFirstWithFailuresOnly) {
    App app = runs_app();
    // r4 started at 5, before the others, and still comes ahead of r3 from 30: running counts
    // before the start time. r3 and r5 tie at 30 and keep their creation order.
    EXPECT_EQ(keys_of(visible_runs(app)), (std::vector<std::string>{"r2", "r4", "r3", "r5", "r1"}));
    app.failures_only = true;
    // r5 ended ok but stays for its denied step; r2 and r1 have nothing against them and go.
    EXPECT_EQ(keys_of(visible_runs(app)), (std::vector<std::string>{"r4", "r3", "r5"}));
}

TEST(CurrentItem, TheSelectedOneIfListedElseTheFirst) {
    App app = runs_app();
    EXPECT_EQ(current_run(app)->key, "r2");
    app.runs.selected = "r5";
    EXPECT_EQ(current_run(app)->key, "r5");
    app.runs.selected = "gone";
    EXPECT_EQ(current_run(app)->key, "r2");
    app.failures_only = true;
    app.runs.selected = "r1";  // filtered out
    EXPECT_EQ(current_run(app)->key, "r4");

    App calls = calls_app();
    calls.calls.selected = "c";
    EXPECT_EQ(current_call(calls)->key, "c");
    calls.function_filter = "g";
    EXPECT_EQ(current_call(calls)->key, "b");
    calls.function_filter = "nobody";
    EXPECT_EQ(current_call(calls), nullptr);
    EXPECT_FALSE(current_position(visible_calls(calls), calls.calls.selected).has_value());
}

// One movement for the tables below: the direction and how many rows. move_all stands for Home
// when going up and for End when going down.
struct Move {
    bool up;
    std::uint64_t n;
};

TEST(MoveSelection, OverviewRowsFromNothingSelectedAndFromARow) {
    const auto sel = [](const char* name) { return RowKey::function(name); };
    struct Case {
        const char* name;
        std::optional<RowKey> from;
        Move move;
        RowKey to;
    };
    const std::vector<Case> cases = {
        {"down from nothing: first", std::nullopt, {false, 1}, sel("a")},
        {"up from nothing: last", std::nullopt, {true, 1}, sel("d")},
        {"home from nothing: last", std::nullopt, {true, move_all}, sel("d")},
        {"end from nothing: first", std::nullopt, {false, move_all}, sel("a")},
        {"page down from nothing: first", std::nullopt, {false, 10}, sel("a")},
        {"selection not on screen counts as nothing", sel("gone"), {false, 2}, sel("a")},
        {"down one", sel("b"), {false, 1}, sel("c")},
        {"up one", sel("b"), {true, 1}, sel("a")},
        {"up stops at the first", sel("a"), {true, 1}, sel("a")},
        {"down stops at the last", sel("d"), {false, 1}, sel("d")},
        {"page up stops at the first", sel("c"), {true, 10}, sel("a")},
        {"page down stops at the last", sel("b"), {false, 10}, sel("d")},
        {"home", sel("c"), {true, move_all}, sel("a")},
        {"end", sel("b"), {false, move_all}, sel("d")},
    };
    for (const Screen screen : {Screen::Overview, Screen::Summary}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            App app = app_for(SourceKind::EventsFile);
            app.screen = screen;
            // The rows are those the last frame laid out for the screen (tests/screens draw them).
            app.view.screen = screen;
            app.view.body_rows = 20;
            app.view.rows = {{sel("a"), 3}, {sel("b"), 4}, {sel("c"), 5}, {sel("d"), 6}};
            app.rows.selected = c.from;
            move_selection(app, c.move.up, c.move.n);
            EXPECT_EQ(app.rows.selected, c.to);
        }
    }
    App none = app_for(SourceKind::EventsFile);
    none.rows.selected = sel("kept");
    move_selection(none, false, 1);  // no rows on screen: nothing changes
    EXPECT_EQ(none.rows.selected, sel("kept"));
    // Rows laid out for another screen (a key read with the one that switched) are not moved over.
    App other = app_for(SourceKind::EventsFile);
    other.view.screen = Screen::Summary;
    other.view.rows = {{sel("a"), 3}};
    move_selection(other, false, 1);
    EXPECT_FALSE(other.rows.selected.has_value());
}

TEST(MoveSelection, CallsListTheFirstCountsAsCurrent) {
    // The list is b d c a e.
    struct Case {
        const char* name;
        std::optional<std::string> from;
        Move move;
        std::string to;
    };
    const std::vector<Case> cases = {
        {"down from nothing: the second", std::nullopt, {false, 1}, "d"},
        {"up from nothing stays on the first", std::nullopt, {true, 1}, "b"},
        {"selection not listed counts as the first", "zzz", {false, 1}, "d"},
        {"down", "d", {false, 1}, "c"},
        {"down stops at the last", "e", {false, 1}, "e"},
        {"page down stops at the last", "d", {false, 10}, "e"},
        {"page up stops at the first", "a", {true, 10}, "b"},
        {"end", "b", {false, move_all}, "e"},
        {"home", "a", {true, move_all}, "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        App app = calls_app();
        app.screen = Screen::Calls;
        app.calls.selected = c.from;
        move_selection(app, c.move.up, c.move.n);
        EXPECT_EQ(app.calls.selected, c.to);
    }
    App empty = calls_app();
    empty.screen = Screen::Calls;
    empty.function_filter = "nobody";
    empty.calls.selected = "b";
    move_selection(empty, false, 1);
    EXPECT_FALSE(empty.calls.selected.has_value());
}

TEST(MoveSelection, AgentsListFollowsFailuresOnly) {
    App app = runs_app();
    app.screen = Screen::Agents;
    handle_key(app, KeyEvent::key(KeyCode::Down), t0());
    EXPECT_EQ(app.runs.selected, "r4");
    handle_key(app, KeyEvent::key(KeyCode::End), t0());
    EXPECT_EQ(app.runs.selected, "r1");
    handle_key(app, KeyEvent::character(U'k'), t0());
    EXPECT_EQ(app.runs.selected, "r5");
    app.failures_only = true;  // r4 r3 r5
    handle_key(app, KeyEvent::key(KeyCode::PageUp), t0());
    EXPECT_EQ(app.runs.selected, "r4");
    handle_key(app, KeyEvent::character(U'G'), t0());
    EXPECT_EQ(app.runs.selected, "r5");
    handle_key(app, KeyEvent::character(U'g'), t0());
    EXPECT_EQ(app.runs.selected, "r4");

    App none = app_for(SourceKind::AgentsDir);
    none.runs.selected = "old";
    handle_key(none, KeyEvent::key(KeyCode::Up), t0());
    EXPECT_FALSE(none.runs.selected.has_value());
}

TEST(MoveSelection, OutputScrollsUpFromTheNewestLine) {
    App app = app_for(SourceKind::EventsFile);
    app.screen = Screen::Output;
    handle_key(app, KeyEvent::key(KeyCode::PageUp), t0());
    handle_key(app, KeyEvent::key(KeyCode::Up), t0());
    EXPECT_EQ(app.output.scroll, 11u);
    handle_key(app, KeyEvent::key(KeyCode::PageDown), t0());
    EXPECT_EQ(app.output.scroll, 1u);
    handle_key(app, KeyEvent::character(U'j'), t0());
    handle_key(app, KeyEvent::character(U'j'), t0());  // stops at the newest line
    EXPECT_EQ(app.output.scroll, 0u);

    const auto oldest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    for (const auto& home : {KeyEvent::key(KeyCode::Home), KeyEvent::character(U'g')}) {
        app.output.scroll = 5;
        handle_key(app, home, t0());
        EXPECT_EQ(app.output.scroll, oldest);
    }
    handle_key(app, KeyEvent::key(KeyCode::End), t0());
    EXPECT_EQ(app.output.scroll, 0u);

    app.output.scroll = std::numeric_limits<std::uint64_t>::max() - 1;
    move_selection(app, true, move_all);  // never wraps round to the newest line
    EXPECT_EQ(app.output.scroll, std::numeric_limits<std::uint64_t>::max());
}

// After Home the view shows the oldest lines: moving down scrolls on from there, by what the last
// frame of the Output screen could scroll (40 lines up from the newest).
TEST(MoveSelection, OutputHomeThenDownScrollsDownFromTheOldestLine) {
    App app = app_for(SourceKind::EventsFile);
    app.screen = Screen::Output;
    app.view.screen = Screen::Output;
    app.view.scrolled = Scrolled::Output;
    app.view.scroll_limit = 40;
    handle_key(app, KeyEvent::key(KeyCode::Home), t0());
    handle_key(app, KeyEvent::key(KeyCode::Down), t0());
    EXPECT_EQ(app.output.scroll, 39u);
    handle_key(app, KeyEvent::key(KeyCode::PageDown), t0());
    EXPECT_EQ(app.output.scroll, 29u);
    handle_key(app, KeyEvent::character(U'g'), t0());
    handle_mouse(app, MouseEvent::wheel(MouseKind::WheelDown), t0());
    EXPECT_EQ(app.output.scroll, 37u);
    handle_key(app, KeyEvent::character(U'g'), t0());
    handle_key(app, KeyEvent::key(KeyCode::Up), t0());  // already at the oldest line
    handle_key(app, KeyEvent::key(KeyCode::Down), t0());
    EXPECT_EQ(app.output.scroll, 39u);
}

// n and N go from the current call to the next and previous failed or retried one, round the list
// with a note; on Agents, to the failed runs and those with a denied step; on the Timeline, to
// either. Each press in turn.
TEST(ProblemKeys, MoveToTheNextFailedOrRetriedCallOrRunAndSayWhenTheyWrap) {
    struct Press {
        char32_t key;
        std::string selected;
        std::optional<std::string> note;
    };
    const std::string wrapped_first = "Past the last: back to the first.";
    const std::string wrapped_last = "Past the first: back to the last.";
    // Listed b d c a e; b, c and e failed or were retried. Nothing selected: b is current.
    const std::vector<Press> calls = {{U'n', "c", std::nullopt},
                                      {U'n', "e", std::nullopt},
                                      {U'n', "b", wrapped_first},
                                      {U'N', "e", wrapped_last},
                                      {U'N', "c", std::nullopt}};
    App app = calls_app();
    app.screen = Screen::Calls;
    app.calls.open = true;  // a call open in full stays open, shown from its top
    app.calls.scroll = 7;
    for (const Press& p : calls) {
        app.status_message.reset();
        handle_key(app, KeyEvent::character(p.key), t0());
        EXPECT_EQ(app.calls.selected, p.selected);
        EXPECT_EQ(status_text(app), p.note) << p.selected;
        EXPECT_TRUE(app.calls.open);
        EXPECT_EQ(app.calls.scroll, 0u);
    }

    // Listed r2 r4 r3 r5 r1; r4 has a denied step, r3 failed, r5 had a denied step.
    App runs = runs_app();
    runs.screen = Screen::Agents;
    runs.runs.selected = "r5";
    handle_key(runs, KeyEvent::character(U'n'), t0());
    EXPECT_EQ(runs.runs.selected, "r4");
    EXPECT_EQ(status_text(runs), wrapped_first);
    handle_key(runs, KeyEvent::character(U'N'), t0());
    EXPECT_EQ(runs.runs.selected, "r5");
    EXPECT_EQ(status_text(runs), wrapped_last);

    // Only one to go to, and none at all.
    runs.search = "nothing matches this";
    handle_key(runs, KeyEvent::character(U'n'), t0());
    EXPECT_EQ(status_text(runs), "No failed or denied runs listed.");
    App one = calls_app();
    one.screen = Screen::Calls;
    one.function_filter = "f";  // d c a: c alone was retried
    one.calls.selected = "c";
    handle_key(one, KeyEvent::character(U'N'), t0());
    EXPECT_EQ(one.calls.selected, "c");
    EXPECT_EQ(status_text(one), "The only failed or retried call.");

    // On the Timeline the rows go by start: e a c b d, of which e, c and b are flagged.
    App timeline = calls_app();
    timeline.screen = Screen::Timeline;
    for (const Press& p : std::vector<Press>{{U'n', "e", std::nullopt},
                                             {U'n', "c", std::nullopt},
                                             {U'n', "b", std::nullopt},
                                             {U'n', "e", wrapped_first},
                                             {U'N', "b", wrapped_last}}) {
        timeline.status_message.reset();
        handle_key(timeline, KeyEvent::character(p.key), t0());
        EXPECT_EQ(timeline.timeline.rows.selected, RowKey::call(p.selected));
        EXPECT_EQ(status_text(timeline), p.note) << p.selected;
    }
}

}  // namespace
}  // namespace vw
