// The search of the Calls and Agents lists: the prompt narrowing the list as one types, Enter
// keeping it, Esc cancelling, an empty Enter clearing it, the texts it looks in, and failures only
// on top of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/input_handling.hpp"
#include "app/search.hpp"
#include "app/selection_lists.hpp"
#include "app_test_support.hpp"

namespace vw {
namespace {

using namespace vw::test;

// Sends one key event per code point, as a keyboard would, so a letter such as é arrives as a
// single event although it takes two bytes in UTF-8.
void type(App& app, std::u32string_view text) {
    for (const char32_t c : text) handle_key(app, KeyEvent::character(c), t0());
}
void press_key(App& app, KeyCode code) { handle_key(app, KeyEvent::key(code), t0()); }

// Reads the list through visible_calls, so the keys come in display order with the search and the
// filters already applied. The tests call it after each step to see what the user would see.
std::vector<std::string> listed(const App& app) {
    std::vector<std::string> keys;
    for (const CallRecord* c : visible_calls(app)) keys.push_back(c->key);
    return keys;
}

// Calls newest first as listed: e d c b a. The customer is 42 in a (an input's text), c (the
// value), d (the error, failed) and e (a rejected attempt's problem, retried); b is customer 7.
App calls_app() {
    App app = app_for(SourceKind::Replay);
    app.screen = Screen::Calls;
    auto& s = app.state;
    // Start times rise from a to e, which is why the list shows them in reverse. The customer is
    // spelled in different cases from call to call, so a search that minds case would miss some of
    // them.
    s.apply_event(call_start("a", 1, "lookup", {{"note", "for customer 42"}}));
    s.apply_event(call_end("a", 2));
    s.apply_event(call_start("b", 2, "lookup", {{"note", "for customer 7"}}));
    s.apply_event(call_end("b", 3));
    s.apply_event(call_start("c", 3, "bill"));
    s.apply_event(call_end("c", 4, {.value = "billed Customer 42"}));
    s.apply_event(call_start("d", 4, "bill"));
    s.apply_event(call_end("d", 5, {.ok = false, .error = "no CUSTOMER 42 here"}));
    s.apply_event(call_start("e", 5, "bill"));
    // There is no end for e: it stays in flight, and its one rejected attempt is what makes it
    // count under failures only.
    s.apply_event(call_attempt("e", 6, 1, 0.5, false, "customer 42 unknown"));
    return app;
}

// Two fields carry the search: search_prompt while the prompt is open and search once it is kept.
// The test follows one App through both, so each step starts from what the last one left.
TEST(Search, ThePromptNarrowsAsOneTypesEnterKeepsEscCancelsAnEmptyEnterClears) {
    App app = calls_app();
    handle_key(app, KeyEvent::character(U'/'), t0());
    // An empty optional does not compare equal to "", so this also proves that the prompt is open.
    EXPECT_EQ(app.search_prompt, "");
    EXPECT_EQ(listed(app), (std::vector<std::string>{"e", "d", "c", "b", "a"}));
    type(app, U"customer 4");
    // Only b drops out: its text reads "customer 7", which does not contain "customer 4".
    EXPECT_EQ(listed(app), (std::vector<std::string>{"e", "d", "c", "a"}));
    type(app, U"3");
    // The text is now "customer 43", found in no call; taking the 3 back and typing 2 must bring
    // the four calls back.
    EXPECT_TRUE(listed(app).empty());
    press_key(app, KeyCode::Backspace);
    type(app, U"2");
    EXPECT_EQ(app.search_prompt, "customer 42");
    press_key(app, KeyCode::Enter);
    EXPECT_EQ(app.search, "customer 42");
    EXPECT_FALSE(app.search_prompt.has_value());
    EXPECT_EQ(listed(app), (std::vector<std::string>{"e", "d", "c", "a"}));

    // A new prompt starts empty and lists everything while open; Esc brings the kept search back.
    handle_key(app, KeyEvent::character(U'/'), t0());
    type(app, U"lookup");
    // b does not match the kept "customer 42", yet it is listed: an open prompt's text stands in
    // for the kept search and is not added to it.
    EXPECT_EQ(listed(app), (std::vector<std::string>{"b", "a"}));
    press_key(app, KeyCode::Esc);
    EXPECT_EQ(app.search, "customer 42");
    EXPECT_EQ(listed(app), (std::vector<std::string>{"e", "d", "c", "a"}));

    // / then Enter on the empty prompt clears it.
    handle_key(app, KeyEvent::character(U'/'), t0());
    press_key(app, KeyCode::Enter);
    // Clearing leaves no search at all, not an empty text.
    EXPECT_FALSE(app.search.has_value());
    EXPECT_EQ(listed(app).size(), 5u);
}

TEST(Search, CombinesWithFailuresOnlyAndTheFunctionFilter) {
    App app = calls_app();
    app.search = "customer 42";
    handle_key(app, KeyEvent::character(U'f'), t0());
    // Of the four calls that match, e has a rejected attempt and d failed; a and c ended well and
    // drop out.
    EXPECT_EQ(listed(app), (std::vector<std::string>{"e", "d"}));
    app.function_filter = "lookup";
    // The f key above switched this on. Neither lookup call has a failure, so the list would be
    // empty if it stayed on.
    app.failures_only = false;
    // The function filter leaves a and b, and the search then drops b.
    EXPECT_EQ(listed(app), (std::vector<std::string>{"a"}));
}

TEST(Search, ThePromptTakesEveryCharacterAndOnlyCtrlCActsOnTheScreen) {
    App app = calls_app();
    handle_key(app, KeyEvent::character(U'/'), t0());
    type(app, U"qfp?1 /éh");
    EXPECT_EQ(app.search_prompt, "qfp?1 /éh");
    EXPECT_FALSE(app.quit);
    EXPECT_FALSE(app.failures_only);
    EXPECT_FALSE(app.paused);
    EXPECT_EQ(app.overlay, Overlay::None);
    EXPECT_EQ(app.screen, Screen::Calls);
    press_key(app, KeyCode::Backspace);
    press_key(app, KeyCode::Backspace);
    EXPECT_EQ(app.search_prompt, "qfp?1 /");  // é went whole
    press_key(app, KeyCode::Down);            // not the prompt's: nothing
    EXPECT_EQ(app.calls.selected, std::nullopt);
    handle_key(app, KeyEvent::ctrl(U'c'), t0());
    EXPECT_TRUE(app.quit);
}

TEST(Search, TheSlashOpensThePromptOnTheListsOnly) {
    for (const Screen screen : {Screen::Overview, Screen::Summary}) {
        App app = calls_app();
        app.screen = screen;
        handle_key(app, KeyEvent::character(U'/'), t0());
        EXPECT_FALSE(app.search_prompt.has_value());
    }
    App agents = calls_app();
    agents.screen = Screen::Agents;
    handle_key(agents, KeyEvent::character(U'/'), t0());
    EXPECT_TRUE(agents.search_prompt.has_value());
    // A tab clicked meanwhile cancels it.
    go_to_screen(agents, Screen::Overview);
    EXPECT_FALSE(agents.search_prompt.has_value());
}

// The records are built by hand, without an App, to put a different text into each field and so
// tell which field a search was found in.
TEST(Search, LooksInEveryTextOfACallAndOfARun) {
    CallRecord call;
    call.function = "mod.classify";
    call.inputs = {{"ticket_id", "T-1001"}};
    call.attempts = {AttemptRecord{1, 1, false, "label missing", "{'x': 1}"}};
    call.outcome = CallOutcome{"'billing'", "VordaError: gave up", 1, 1, true, false};
    AgentRun run;
    run.agent = "fixer";
    run.task = "repair_tests";
    run.inputs = {{"repo", "./shop"}};
    run.steps = {StepRecord{1, "read", "tests/test_cart.py", "12 tests, 2 failing", 0.1, false}};
    run.outcome = RunOutcome{true, 1, {}, "all green", "nothing broke", 10};
    struct Case {
        const char* text;
        bool call;
        bool run;
    };
    // Capitals in the search, or in the record as with T-1001, make no difference. "label miss"
    // ends inside a word, so parts of words count, and "ticket_id" and "repo" are names of inputs,
    // not values. An empty search finds both records.
    const std::vector<Case> cases = {
        {"CLASSIFY", true, false},  {"ticket_id", true, false}, {"t-1001", true, false},    {"label miss", true, false},
        {"'x'", true, false},       {"billing", true, false},   {"gave up", true, false},   {"FIXER", false, true},
        {"repair", false, true},    {"repo", false, true},      {"./shop", false, true},    {"read", false, true},
        {"TEST_CART", false, true}, {"2 failing", false, true}, {"all green", false, true}, {"broke", false, true},
        {"nowhere", false, false},  {"", true, true},
    };
    for (const Case& c : cases) {
        // The same folded search is tried on both records, so each row also shows that a text of
        // one is not found in the other.
        const FoldedSearch search(c.text);
        EXPECT_EQ(call_found(call, search), c.call) << c.text;
        EXPECT_EQ(run_found(run, search), c.run) << c.text;
    }
}

// Typed into the prompt, letters beyond ASCII find every spelling their folding shares: İ finds
// "I" and "i", the Kelvin sign finds itself and "K" and "k", and ß finds "SS".
TEST(Search, TypedLettersFindEverySpellingOfTheirFolding) {
    App app = app_for(SourceKind::Replay);
    app.screen = Screen::Calls;
    const std::vector<std::pair<std::string, std::string>> cities = {
        {"1", "İstanbul"},   {"2", "istanbul"}, {"3", "ISTANBUL"}, {"4", "Ankara"},
        {"5", "300 \u212A"}, {"6", "300 k"},    {"7", "300 K"},    {"8", "STRASSE"},
    };
    for (const auto& [key, city] : cities)
        app.state.apply_event(call_start(key, std::stod(key), "book", {{"city", city}}));
    struct Case {
        std::u32string typed;
        std::vector<std::string> keys;
    };
    const std::vector<Case> cases = {
        {U"/İSTANBUL", {"3", "2", "1"}},
        {U"/istanbul", {"3", "2", "1"}},
        {U"/300 \u212A", {"7", "6", "5"}},
        {U"/straße", {"8"}},
    };
    for (const Case& c : cases) {
        type(app, c.typed);
        EXPECT_EQ(listed(app), c.keys);
        press_key(app, KeyCode::Esc);
    }
}

TEST(Search, NarrowsTheRunsToo) {
    App app = app_for(SourceKind::Replay);
    app.screen = Screen::Agents;
    app.state.apply_event(agent_start("r1", 1, "fixer", "repair"));
    app.state.apply_event(agent_step("r1", 2, 1, "edit", "src/cart.py", 1));
    app.state.apply_event(agent_start("r2", 3, "reviewer", "review"));
    // Set directly, as a kept search. Only the target of r1's step contains it, in small letters;
    // neither agent nor task does.
    app.search = "CART.PY";
    const auto runs = visible_runs(app);
    // Must hold before the first element is read below.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]->key, "r1");
}

}  // namespace
}  // namespace vw
