// Keys of the dashboard on sources other than a launched program: the screen keys with no
// dialog, the help dialog's and the quit dialog's keys, Ctrl+C, modifiers and key releases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/input_handling.hpp"
#include "app_test_support.hpp"

namespace vw {
namespace {

using test::app_for;
using test::t0;
using test::view_of;

// Feeds key events to handle_key on hand-built Apps and checks the fields they may change. Where a
// key must do nothing, the test takes a view_of snapshot first and compares it afterwards, so a
// change to any field of DashboardView fails. Nothing is drawn here, so what the handler would
// learn from the last frame, such as how far a dialog scrolls, is written into app.view by hand.
// Where a loop runs independent cases, it builds a new App in each pass so that no case sees
// another's leftovers.
constexpr Modifiers ctrl{true, false, false};
// The flags stand in the order ctrl, alt, shift, so Modifiers{true, true, false} further down
// means Ctrl together with Alt.
constexpr Modifiers alt{false, true, false};
constexpr Modifiers shift{false, false, true};

KeyEvent ch(char32_t c, Modifiers m = {}) { return KeyEvent::character(c, m); }
KeyEvent key(KeyCode c, Modifiers m = {}) { return KeyEvent::key(c, m); }

// One key press on screen `from` that must end on screen `to`; equal values mean the key must not
// switch. The name is printed when the case fails.
struct ScreenCase {
    const char* name;
    KeyEvent key;
    Screen from;
    Screen to;
};

// An events file has no Output tab, so the order is Overview, Agents, Calls, Summary, Timeline,
// and Left from Overview lands on Timeline. Digits are fixed screen numbers rather than tab
// positions: 5 does nothing here, while 6 still reaches the fifth tab. From Output, which is not
// in the row of tabs, Left counts as if from Overview and so also gives Timeline.
TEST(ScreenKeys, SwitchScreensAndWrapAroundTheFiveTabsOfAnEventsFile) {
    const std::vector<ScreenCase> cases = {
        {"left wraps to the last tab", key(KeyCode::Left), Screen::Overview, Screen::Timeline},
        {"back tab", key(KeyCode::BackTab), Screen::Agents, Screen::Overview},
        {"shift tab", key(KeyCode::Tab, shift), Screen::Overview, Screen::Timeline},
        {"h", ch(U'h'), Screen::Calls, Screen::Agents},
        {"right to the Timeline after the Summary", key(KeyCode::Right), Screen::Summary, Screen::Timeline},
        {"tab wraps to the first tab", key(KeyCode::Tab), Screen::Timeline, Screen::Overview},
        {"on the Timeline the arrows move its window", key(KeyCode::Right), Screen::Timeline, Screen::Timeline},
        {"and h too", ch(U'h'), Screen::Timeline, Screen::Timeline},
        {"tab", key(KeyCode::Tab), Screen::Overview, Screen::Agents},
        {"l", ch(U'l'), Screen::Agents, Screen::Calls},
        {"ctrl l redraws and stays", ch(U'l', ctrl), Screen::Agents, Screen::Agents},
        {"alt l is not l", ch(U'l', alt), Screen::Agents, Screen::Agents},
        {"ctrl 2 is not 2", ch(U'2', ctrl), Screen::Overview, Screen::Overview},
        {"alt right acts as right", key(KeyCode::Right, alt), Screen::Calls, Screen::Summary},
        {"1", ch(U'1'), Screen::Summary, Screen::Overview},
        {"2", ch(U'2'), Screen::Overview, Screen::Agents},
        {"3", ch(U'3'), Screen::Overview, Screen::Calls},
        {"4", ch(U'4'), Screen::Overview, Screen::Summary},
        {"5: no Output tab", ch(U'5'), Screen::Calls, Screen::Calls},
        {"6 is the Timeline's, with or without the Output tab", ch(U'6'), Screen::Calls, Screen::Timeline},
        {"t", ch(U't'), Screen::Agents, Screen::Timeline},
        {"7", ch(U'7'), Screen::Calls, Screen::Calls},
        {"o: no output screen", ch(U'o'), Screen::Calls, Screen::Calls},
        {"off the tabs, left counts from the first tab", key(KeyCode::Left), Screen::Output, Screen::Timeline},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        App app = app_for(SourceKind::EventsFile);
        app.screen = c.from;
        // Without this entry the stack would be empty whether or not the screen changed, and the
        // size check below could not tell the two apart.
        app.back_stack.push_back(BackEntry{RowKey::function("f"), std::nullopt, false, Screen::Overview});
        handle_key(app, c.key, t0());
        EXPECT_EQ(app.screen, c.to);
        // The way back is forgotten only when the screen changes.
        EXPECT_EQ(app.back_stack.size(), c.from == c.to ? 1u : 0u);
    }
}

// Neither source has an Output screen, so both keys must leave everything alone. Comparing the
// whole view also rules out a status message about the missing screen.
TEST(ScreenKeys, FiveAndODoNothingForTheAgentsDirectoryAndAReplay) {
    for (const SourceKind kind : {SourceKind::AgentsDir, SourceKind::Replay}) {
        App app = app_for(kind);
        const auto before = view_of(app);
        handle_key(app, ch(U'5'), t0());
        handle_key(app, ch(U'o'), t0());
        EXPECT_EQ(view_of(app), before);
    }
}

TEST(ScreenKeys, PauseFailuresHelpAndQuit) {
    App app = app_for(SourceKind::EventsFile);

    handle_key(app, ch(U'p'), t0());
    EXPECT_TRUE(app.paused);
    EXPECT_EQ(test::status_text(app), "Paused: the program keeps running and its events wait here. Press p to resume.");
    handle_key(app, ch(U' '), t0());
    EXPECT_FALSE(app.paused);
    EXPECT_EQ(test::status_text(app), "Resumed.");
    // Space pauses as well as resumes. The App then stays paused, so the filter and help keys
    // below are also shown to work during a pause.
    handle_key(app, ch(U' '), t0());
    EXPECT_TRUE(app.paused);

    handle_key(app, ch(U'f'), t0());
    EXPECT_TRUE(app.failures_only);
    EXPECT_EQ(test::status_text(app), "Showing only retries and failures.");
    handle_key(app, ch(U'f'), t0());
    EXPECT_FALSE(app.failures_only);
    EXPECT_EQ(test::status_text(app), "Showing everything.");

    handle_key(app, ch(U'?'), t0());
    EXPECT_EQ(app.overlay, Overlay::Help);
    EXPECT_FALSE(app.quit);

    // This needs its own App: the first one has the help open, where q would only close the help.
    // With no program running, q quits at once and the quit dialog is not shown.
    App quitter = app_for(SourceKind::AgentsDir);
    handle_key(quitter, ch(U'q'), t0());
    EXPECT_TRUE(quitter.quit);
    EXPECT_EQ(quitter.overlay, Overlay::None);
}

TEST(ScreenKeys, UnknownKeysAndReleasesDoNothing) {
    const std::vector<KeyEvent> keys = {ch(U'x'),
                                        ch(U'Q'),
                                        ch(U'0'),
                                        ch(U'c'),
                                        ch(U'c', alt),
                                        KeyEvent::function_key(1),
                                        key(KeyCode::Insert),
                                        key(KeyCode::Delete),
                                        ch(U'é')};
    for (const auto& k : keys) {
        App app = app_for(SourceKind::EventsFile);
        app.screen = Screen::Calls;
        const auto before = view_of(app);
        handle_key(app, k, t0());
        // The code and the character are printed as numbers because the list has no case names;
        // they tell which key failed.
        EXPECT_EQ(view_of(app), before) << static_cast<int>(k.code) << " " << static_cast<uint32_t>(k.ch);
    }
    // One App takes all four releases in turn. As presses they would quit, move one screen to the
    // right and pause. Terminals that report releases send one after each press, so acting on both
    // would do everything twice and a toggle would undo itself.
    App app = app_for(SourceKind::EventsFile);
    for (KeyEvent k : {ch(U'q'), ch(U'c', ctrl), key(KeyCode::Right), ch(U'p')}) {
        // The loop variable is a copy, so changing its kind leaves the list as it was.
        k.kind = KeyKind::Release;
        handle_key(app, k, t0());
    }
    EXPECT_FALSE(app.quit);
    EXPECT_FALSE(app.paused);
    EXPECT_EQ(app.screen, Screen::Overview);
}

// Two repeats move two tabs, Overview to Agents to Calls, so a held key keeps going.
TEST(ScreenKeys, RepeatActsAsPress) {
    App app = app_for(SourceKind::EventsFile);
    KeyEvent right = key(KeyCode::Right);
    right.kind = KeyKind::Repeat;
    handle_key(app, right, t0());
    handle_key(app, right, t0());
    EXPECT_EQ(app.screen, Screen::Calls);
}

TEST(ScreenKeys, EnterOpensTheSelectedRowOnOverviewAndSummaryOnly) {
    App app = app_for(SourceKind::EventsFile);
    handle_key(app, key(KeyCode::Enter), t0());  // nothing selected
    EXPECT_EQ(app.screen, Screen::Overview);
    EXPECT_TRUE(app.back_stack.empty());

    // Opening a function row goes to Calls, narrows it to that function and pushes one way back.
    app.rows.selected = RowKey::function("mod.summarize");
    handle_key(app, key(KeyCode::Enter), t0());
    EXPECT_EQ(app.screen, Screen::Calls);
    EXPECT_EQ(app.function_filter, "mod.summarize");
    ASSERT_EQ(app.back_stack.size(), 1u);

    // On the Calls screen the Overview's selection is not what Enter works on.
    const auto before = view_of(app);
    // This App has no calls, so Enter finds no call to open either, and the view must stay
    // identical. If Enter still used app.rows here, it would open the function again and push a
    // second way back.
    handle_key(app, key(KeyCode::Enter), t0());
    EXPECT_EQ(view_of(app), before);

    // A run row opens the Agents screen instead. The run is not in the state, yet its key still
    // becomes the selection there.
    App summary = app_for(SourceKind::Replay);
    summary.screen = Screen::Summary;
    summary.rows.selected = RowKey::run("42:r1");
    handle_key(summary, key(KeyCode::Enter), t0());
    EXPECT_EQ(summary.screen, Screen::Agents);
    EXPECT_EQ(summary.runs.selected, "42:r1");
}

TEST(HelpDialogKeys, CloseKeysCloseItAndNothingElseActs) {
    const std::vector<KeyEvent> closers = {key(KeyCode::Esc), key(KeyCode::Enter), ch(U'?'), ch(U'q'), ch(U'n')};
    for (const auto& k : closers) {
        App app = app_for(SourceKind::EventsFile);
        app.overlay = Overlay::Help;
        handle_key(app, k, t0());
        EXPECT_EQ(app.overlay, Overlay::None);
        EXPECT_FALSE(app.quit);  // q closes the help, it does not quit
    }
    // Ctrl+N and Alt+Q are here because plain n and q close the help: a modifier makes them
    // different keys. The rest act on the screens or in the quit dialog and must not reach through
    // the help.
    const std::vector<KeyEvent> others = {ch(U'n', ctrl),
                                          ch(U'q', alt),
                                          ch(U'p'),
                                          ch(U'f'),
                                          ch(U'y'),
                                          ch(U's'),
                                          ch(U'2'),
                                          ch(U'o'),
                                          key(KeyCode::Right),
                                          key(KeyCode::Down),
                                          key(KeyCode::Backspace),
                                          key(KeyCode::Home)};
    for (const auto& k : others) {
        App app = app_for(SourceKind::EventsFile);
        app.overlay = Overlay::Help;
        // The last frame drew the whole help: it has nowhere to scroll.
        app.view.overlay = Overlay::Help;
        // The scroll limit stays at its initial value. With room to scroll, Down would change
        // help.scroll, which is part of the compared view, and the test would fail for a correct
        // move.
        app.view.scrolled = Scrolled::Help;
        // A filter gives a key that reaches the screen behind the help something to change, so
        // that it would show in the comparison.
        app.function_filter = "f";
        const auto before = view_of(app);
        handle_key(app, k, t0());
        EXPECT_EQ(view_of(app), before) << static_cast<int>(k.code) << " " << static_cast<uint32_t>(k.ch);
    }
}

// The keys fall into three groups: those that confirm, those that cancel and those that are
// swallowed. Shift+Y confirms like y, since Shift does not turn a letter into another key.
TEST(QuitDialogKeys, ConfirmQuitsCancelClosesOthersDoNothing) {
    // Without a running program there is nothing to stop: confirming just quits.
    for (const auto& k : {key(KeyCode::Enter), ch(U'q'), ch(U's'), ch(U'y'), ch(U'y', shift)}) {
        App app = app_for(SourceKind::EventsFile);
        app.overlay = Overlay::QuitDialog;
        handle_key(app, k, t0());
        EXPECT_TRUE(app.quit);
    }
    for (const auto& k : {key(KeyCode::Esc), ch(U'n'), ch(U'?')}) {
        App app = app_for(SourceKind::EventsFile);
        app.overlay = Overlay::QuitDialog;
        handle_key(app, k, t0());
        EXPECT_EQ(app.overlay, Overlay::None);
        EXPECT_FALSE(app.quit);
    }
    // Backspace, Tab, p and 1 act on the screens when no dialog is open. Here they must neither
    // get through nor close the dialog, and the snapshot covers both because it includes the
    // overlay.
    for (const auto& k : {ch(U'p'), ch(U'x'), key(KeyCode::Backspace), key(KeyCode::Tab), ch(U'1')}) {
        App app = app_for(SourceKind::EventsFile);
        app.overlay = Overlay::QuitDialog;
        const auto before = view_of(app);
        handle_key(app, k, t0());
        EXPECT_EQ(view_of(app), before);
    }
}

// What the user meets in other terminal programs: a letter typed with Ctrl or Alt is another key.
TEST(ModifiedKeys, CtrlOrAltWithALetterNeverActsAsTheLetter) {
    struct Case {
        const char* name;
        KeyEvent key;
    };
    const std::vector<Case> cases = {
        {"ctrl e does not export", ch(U'e', ctrl)},
        {"ctrl q does not quit", ch(U'q', ctrl)},
        {"ctrl f does not filter", ch(U'f', ctrl)},
        {"ctrl y does not copy", ch(U'y', ctrl)},
        {"ctrl p does not pause", ch(U'p', ctrl)},
        {"ctrl j does not move", ch(U'j', ctrl)},
        {"ctrl g does not move", ch(U'g', ctrl)},
        {"alt q does not quit", ch(U'q', alt)},
        {"alt e does not export", ch(U'e', alt)},
        {"alt / does not search", ch(U'/', alt)},
        {"alt ? does not help", ch(U'?', alt)},
        {"ctrl alt c is not ctrl c", ch(U'c', Modifiers{true, true, false})},
        {"alt 3 does not switch", ch(U'3', alt)},
        {"ctrl space does not pause", ch(U' ', ctrl)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App app = app_for(SourceKind::EventsFile);
        app.screen = Screen::Calls;
        // The call gives the copy, export and move keys something to work on. With an empty list
        // they could do nothing for lack of a row, and the test would pass without proving that
        // the modifier matters.
        app.state.apply_event(test::call_start("c", 100, "mod.f"));
        const auto before = view_of(app);
        handle_key(app, c.key, t0());
        EXPECT_EQ(view_of(app), before);
        // These four fields are not part of DashboardView, so the comparison above would miss a
        // change to them.
        EXPECT_FALSE(app.file_export.has_value());
        EXPECT_FALSE(app.clipboard.has_value());
        EXPECT_FALSE(app.search_prompt.has_value());
        EXPECT_FALSE(app.redraw);
    }
    // The same key with Shift still acts: Shift is how capitals are typed.
    App app = app_for(SourceKind::EventsFile);
    app.screen = Screen::Calls;
    handle_key(app, ch(U'q', shift), t0());
    EXPECT_TRUE(app.quit);
}

// Covers six states, three overlays each with and without a search prompt. The redraw request must
// come through even where a dialog or the prompt takes the other keys.
TEST(ModifiedKeys, CtrlLAsksForARedrawInEveryState) {
    for (const Overlay overlay : {Overlay::None, Overlay::Help, Overlay::QuitDialog}) {
        for (const bool prompt : {false, true}) {
            App app = app_for(SourceKind::EventsFile);
            app.screen = Screen::Calls;
            app.overlay = overlay;
            if (prompt) app.search_prompt = "ab";
            const auto before = view_of(app);
            handle_key(app, ch(U'l', ctrl), t0());
            EXPECT_TRUE(app.redraw);
            EXPECT_EQ(view_of(app), before);
            // The snapshot leaves out the search prompt, so its text is checked here: the l must
            // not be typed into it and turn ab into abl.
            if (prompt) {
                EXPECT_EQ(app.search_prompt, "ab");
            }
        }
    }
}

// Runs through 18 states: three sources, three overlays, paused or not. Unlike q, which only
// closes an open help, Ctrl+C quits from there too.
TEST(CtrlC, QuitsInEveryStateWhenNoProgramRuns) {
    for (const SourceKind kind : {SourceKind::EventsFile, SourceKind::AgentsDir, SourceKind::Replay}) {
        for (const Overlay overlay : {Overlay::None, Overlay::Help, Overlay::QuitDialog}) {
            for (const bool paused : {false, true}) {
                App app = app_for(kind);
                app.overlay = overlay;
                app.paused = paused;
                handle_key(app, KeyEvent::ctrl(U'c'), t0());
                EXPECT_TRUE(app.quit);
            }
        }
    }
}

}  // namespace
}  // namespace vw
