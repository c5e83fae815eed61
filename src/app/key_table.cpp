/*
 * The single table that turns a key event into an action, and the lookups over it. A binding
 * applies when its scope is active in the App's state, the current screen is in its set and one of
 * its keys matches; the first such binding wins, so the order of rows carries meaning. The same
 * rows supply the help's text, which keeps the help in the table's order. The table is constant
 * and the App is only read here: the caller gets a binding back and carries out its action.
 */
#include "app/key_table.hpp"

#include <algorithm>

namespace vw {

namespace {

// Modifiers are given by position: ctrl first, shift last. These two serve as the held part of a
// KeyMatch, so they say what must be held.
constexpr Modifiers ctrl{true, false, false};
constexpr Modifiers shift{false, false, true};

// For a key that isn't a character. The run's two ends stay 0 because matches reads them only for
// KeyCode::Char.
constexpr KeyMatch named(KeyCode code, std::string_view name, Modifiers held = {}) {
    return KeyMatch{code, 0, 0, held, name};
}
// A single character is a run whose first and last are the same, so matches needs no separate case
// for it. Case counts: g and G are different characters with bindings of their own, and neither
// asks for Shift.
constexpr KeyMatch named(char32_t c, std::string_view name, Modifiers held = {}) {
    return KeyMatch{KeyCode::Char, c, c, held, name};
}
// A dialog's key, or one the help leaves out.
constexpr KeyMatch unnamed(KeyCode code) { return named(code, ""); }
// The empty name only affects how the key is shown; matching never reads it, so an unnamed key
// works like a named one.
constexpr KeyMatch unnamed(char32_t c) { return named(c, ""); }

// The help's rows, in the order the table brings them.
constexpr KeyHelp switch_help{"1–6  ← →  tab", "switch screens"};
// Shown through the binding of t alone. The 6 in the text is handled by the digits row, whose own
// help is switch_help.
constexpr KeyHelp timeline_help{"6  t", "the Timeline: every call and run on a time axis"};
constexpr KeyHelp move_help{"↑ ↓  j k", "move the selection (PgUp PgDn, Home End)"};
// On the Timeline h and l leave this row's bindings and pan instead, while g and G keep their
// meaning on every screen.
constexpr KeyHelp letters_help{"h l  g G", "the same as ← → and Home End"};
// Enter is split over three help rows with separate screen sets. On Calls, for example, the Open
// row and the Agents row both fail the screen test and the Calls row gives GoInside. No set holds
// Output, so Enter finds no binding there.
constexpr KeyHelp open_help{"⏎", "open it: a function's calls, a call, an agent run"};
constexpr KeyHelp steps_help{"⏎ on Agents", "into the run's steps, then open the step"};
constexpr KeyHelp call_help{"⏎ on Calls", "the whole call, every text in full"};
constexpr KeyHelp back_help{"esc", "go back, or clear the filters"};
constexpr KeyHelp backspace_help{"backspace", "the same as esc"};
constexpr KeyHelp search_help{"/", "search calls or runs: ⏎ keeps it, esc cancels"};
constexpr KeyHelp sort_help{"s", "sort functions: calls, total, p95, failures"};
constexpr KeyHelp help_help{"?", "this help; ↑↓ scroll it, esc closes it"};
constexpr KeyHelp failures_help{"f", "show only retries and failures"};
constexpr KeyHelp problem_help{"n N", "the next / previous failed or retried call or run"};
constexpr KeyHelp pause_help{"p  space", "pause the display (the program keeps running)"};
constexpr KeyHelp output_help{"o", "what the program printed"};
constexpr KeyHelp zoom_help{"+ -", "zoom the Timeline in and out at the selected row"};
// The pan bindings act on the Timeline alone and the switching ones on every other screen, so Left
// matches just one of them wherever it is pressed. Tab and Shift+Tab still switch screens on the
// Timeline.
constexpr KeyHelp pan_help{"← → on Timeline", "earlier and later by a quarter; h l too"};
// The general End row stands earlier in the table, covers the Timeline too and has the same
// action, so a key press finds that one first. The row carrying this text adds its line to the
// help.
constexpr KeyHelp follow_help{"End on Timeline", "the newest row; again: follow the clock"};
// Shared by the bindings of y and e; key_help shows it once, where y stands.
constexpr KeyHelp copy_help{"y  e", "copy / save the call, run or step as JSON"};
// Shared by q and Ctrl+C, though they differ in reach: q quits only with no dialog or prompt open,
// while Ctrl+C acts everywhere. In the dialogs and the prompt q has other bindings.
constexpr KeyHelp quit_help{"q", "quit; Ctrl+C stops the program"};
// Its empty keys text is the mark by which key_help leaves a binding out.
constexpr KeyHelp no_help{};

// 1 to 6: each screen's own digit (screen_digit).
constexpr KeyMatch digits{KeyCode::Char, U'1', U'6', {}, "1–6"};
// Going left by tab can arrive as a key code of its own or as Tab with Shift held, so one binding
// takes both. Both carry the name "tab", as the plain Tab key does.
constexpr KeyMatch back_tab = named(KeyCode::BackTab, "tab");
// Plain Tab asks for no modifier and would match Shift+Tab as well, so the binding with this key
// must stay above the one for Tab; the other way round Shift+Tab would go right.
constexpr KeyMatch shift_tab = named(KeyCode::Tab, "tab", shift);
// Where s sorts; on the other screens the key finds no binding.
constexpr ScreenSet with_rows = screen_set({Screen::Overview, Screen::Summary});
// Where the search and the jumps between problems work.
constexpr ScreenSet with_lists = screen_set({Screen::Agents, Screen::Calls, Screen::Timeline});
// Lower case sets it apart from Timeline, the action that using enum brings into scope below.
constexpr ScreenSet timeline = screen_set({Screen::Timeline});
// On the Timeline the arrows and h l move its window instead.
constexpr ScreenSet with_tabs_on_arrows = every_screen & ~timeline;
// Enter opens the selected row.
constexpr ScreenSet with_openings = screen_set({Screen::Overview, Screen::Summary, Screen::Timeline});
// Every character a prompt takes: from the space up (Ctrl+C comes first, everywhere).
constexpr KeyMatch typed{KeyCode::Char, U' ', U'\U0010FFFF', {}, ""};
// The screens whose selection can be a call or a run.
constexpr ScreenSet with_records = screen_set({Screen::Overview, Screen::Agents, Screen::Calls, Screen::Timeline});

using enum KeyAction;
using enum KeyScope;

// clang-format off
constexpr KeyBinding table[] = {
    // Shift+Tab before Tab: the tab key goes left with shift held.
    {{named(KeyCode::Left, "←")},                                   PreviousScreen, Screens,    switch_help,
                                                                                    with_tabs_on_arrows},
    {{back_tab, shift_tab},                                         PreviousScreen, Screens,    switch_help},
    {{named(KeyCode::Right, "→")},                                  NextScreen,     Screens,    switch_help,
                                                                                    with_tabs_on_arrows},
    {{named(KeyCode::Tab, "tab")},                                  NextScreen,     Screens,    switch_help},
    {{digits},                                                      NumberedScreen, Screens,    switch_help},
    {{named(KeyCode::Up, "↑"), named(U'k', "k")},                   Up,             Screens,    move_help},
    {{named(KeyCode::Down, "↓"), named(U'j', "j")},                 Down,           Screens,    move_help},
    {{named(KeyCode::PageUp, "PgUp")},                              PageUp,         Screens,    move_help},
    {{named(KeyCode::PageDown, "PgDn")},                            PageDown,       Screens,    move_help},
    {{named(KeyCode::Home, "Home")},                                Top,            Screens,    move_help},
    {{named(KeyCode::End, "End")},                                  Bottom,         Screens,    move_help},
    {{named(U'h', "h")},                                            PreviousScreen, Screens,    letters_help,
                                                                                    with_tabs_on_arrows},
    {{named(U'l', "l")},                                            NextScreen,     Screens,    letters_help,
                                                                                    with_tabs_on_arrows},
    {{named(U'g', "g")},                                            Top,            Screens,    letters_help},
    {{named(U'G', "G")},                                            Bottom,         Screens,    letters_help},
    {{named(KeyCode::Enter, "⏎")},                                  Open,           Screens,    open_help, with_openings},
    {{named(KeyCode::Enter, "⏎")},                                  GoInside,       Screens,    steps_help,
                                                                                    screen_set({Screen::Agents})},
    {{named(KeyCode::Enter, "⏎")},                                  GoInside,       Screens,    call_help,
                                                                                    screen_set({Screen::Calls})},
    {{named(KeyCode::Esc, "esc")},                                  Back,           Screens,    back_help},
    {{named(KeyCode::Backspace, "backspace")},                      Back,           Screens,    backspace_help},
    {{named(U'/', "/")},                                            Search,         Screens,    search_help, with_lists},
    {{named(U's', "s")},                                            Sort,           Screens,    sort_help, with_rows},
    {{named(U'f', "f")},                                            Failures,       Screens,    failures_help},
    {{named(U'n', "n")},                                            NextProblem,    Screens,    problem_help, with_lists},
    {{named(U'N', "N")},                                            PreviousProblem, Screens,   problem_help, with_lists},
    {{named(U'p', "p"), named(U' ', "space")},                      Pause,          Screens,    pause_help},
    {{named(U'o', "o")},                                            Output,         Screens,    output_help},
    {{named(U'y', "y")},                                            Copy,           Screens,    copy_help, with_records},
    {{named(U'e', "e")},                                            Export,         Screens,    copy_help, with_records},
    {{named(U't', "t")},                                            Timeline,       Screens,    timeline_help},
    {{named(U'+', "+")},                                            ZoomIn,         Screens,    zoom_help, timeline},
    {{named(U'-', "-")},                                            ZoomOut,        Screens,    zoom_help, timeline},
    {{named(KeyCode::Left, "←"), named(U'h', "h")},                 PanEarlier,     Screens,    pan_help, timeline},
    {{named(KeyCode::Right, "→"), named(U'l', "l")},                PanLater,       Screens,    pan_help, timeline},
    {{named(KeyCode::End, "End")},                                  Bottom,         Screens,    follow_help, timeline},
    {{named(U'q', "q")},                                            Quit,           Screens,    quit_help},
    {{named(U'c', "Ctrl+C", ctrl)},                                 Interrupt,      Everywhere, quit_help},
    {{named(U'l', "", ctrl)},                                       Redraw,         Everywhere, no_help},
    {{named(U'?', "?")},                                            Help,           Screens,    help_help},
    // The prompt's own keys: the help's row for / tells them.
    {{unnamed(KeyCode::Enter)},                                     SearchKeep,     SearchPrompt, no_help},
    {{unnamed(KeyCode::Esc)},                                       SearchCancel,   SearchPrompt, no_help},
    {{unnamed(KeyCode::Backspace)},                                 SearchErase,    SearchPrompt, no_help},
    {{unnamed(KeyCode::Delete)},                                    SearchDelete,   SearchPrompt, no_help},
    {{unnamed(KeyCode::Left)},                                      SearchLeft,     SearchPrompt, no_help},
    {{unnamed(KeyCode::Right)},                                     SearchRight,    SearchPrompt, no_help},
    {{unnamed(KeyCode::Home), named(U'a', "", ctrl)},               SearchStart,    SearchPrompt, no_help},
    {{unnamed(KeyCode::End), named(U'e', "", ctrl)},                SearchEnd,      SearchPrompt, no_help},
    {{named(U'w', "", ctrl)},                                       SearchEraseWord, SearchPrompt, no_help},
    {{named(U'k', "", ctrl)},                                       SearchEraseToEnd, SearchPrompt, no_help},
    {{named(U'u', "", ctrl)},                                       SearchClear,    SearchPrompt, no_help},
    {{typed},                                                       SearchType,     SearchPrompt, no_help},
    {{unnamed(KeyCode::Esc), unnamed(KeyCode::Enter), unnamed(U'?'), unnamed(U'q'), unnamed(U'n')},
                                                                    CloseDialog,    HelpDialog, no_help},
    // The help scrolls when it is taller than the terminal.
    {{unnamed(KeyCode::Up), unnamed(U'k')},                         Up,             HelpDialog, no_help},
    {{unnamed(KeyCode::Down), unnamed(U'j')},                       Down,           HelpDialog, no_help},
    {{unnamed(KeyCode::PageUp)},                                    PageUp,         HelpDialog, no_help},
    {{unnamed(KeyCode::PageDown)},                                  PageDown,       HelpDialog, no_help},
    {{unnamed(KeyCode::Home), unnamed(U'g')},                       Top,            HelpDialog, no_help},
    {{unnamed(KeyCode::End), unnamed(U'G')},                        Bottom,         HelpDialog, no_help},
    {{unnamed(KeyCode::Enter), unnamed(U'q'), unnamed(U's'), unnamed(U'y')},
                                                                    StopAndQuit,    QuitDialog, no_help},
    {{unnamed(KeyCode::Esc), unnamed(U'n'), unnamed(U'?')},         CloseDialog,    QuitDialog, no_help},
};
// clang-format on

bool acts_on(const KeyBinding& binding, const App& app, const KeyEvent& key) {
    // Prompt and dialog bindings keep the default of every screen, so for them the scope decides
    // and the screen test below lets them through.
    if (!scope_active(binding.scope, app)) return false;
    if ((binding.screens & screen_set({app.screen})) == 0) return false;
    return std::any_of(binding.keys.begin(), binding.keys.end(), [&](const KeyMatch& k) { return k.matches(key); });
}

}  // namespace

// Reads only the code, the character and the modifiers, so a caller that wants releases ignored
// has to sort them out itself.
bool KeyMatch::matches(const KeyEvent& key) const {
    if (key.code != code) return false;
    if (code == KeyCode::Char) {
        // Both ends belong to the run: for 1 to 6, the characters 1 and 6 match and 7 does not.
        if (key.ch < first || key.ch > last) return false;
        // The exact comparison also keeps the prompt's editing keys apart from typing: Ctrl+W has
        // ctrl set, the typed run has it clear, so it erases a word and is not entered as w.
        if (key.modifiers.ctrl != held.ctrl || key.modifiers.alt != held.alt) return false;
    }
    // Each modifier asked for must be held, and extra ones do no harm: Ctrl+Left still acts as
    // Left. For characters ctrl and alt are already settled above, so only Shift can decide here.
    return (!held.ctrl || key.modifiers.ctrl) && (!held.alt || key.modifiers.alt) &&
           (!held.shift || key.modifiers.shift);
}

// The span points at constant static data, so it and the bindings in it stay valid for the whole
// run.
std::span<const KeyBinding> key_table() { return table; }

// Apart from Everywhere, at most one scope is active at a time: an open dialog rules out both the
// screens and the prompt, and the prompt rules out the screens.
bool scope_active(KeyScope scope, const App& app) {
    switch (scope) {
        case Everywhere: return true;
        case Screens: return app.overlay == Overlay::None && !app.search_prompt;
        // A prompt counts as open as soon as it exists, even with no text in it. While a dialog is
        // open its keys are off, though the prompt itself is left as it is.
        case SearchPrompt: return app.overlay == Overlay::None && app.search_prompt.has_value();
        case HelpDialog: return app.overlay == Overlay::Help;
        case QuitDialog: return app.overlay == Overlay::QuitDialog;
    }
    // Reached only by a value that names no scope; such a binding never acts.
    return false;
}

// The pointer leads into the static table, so the caller neither frees it nor has to copy the
// binding.
const KeyBinding* find_key_binding(const App& app, const KeyEvent& key) {
    // Two passes over the table: first the Everywhere bindings alone, then the rest. Ctrl+C
    // therefore wins in any dialog or prompt although its row stands far down the table, and new
    // Everywhere rows can go wherever the help wants them.
    for (const bool everywhere : {true, false}) {
        for (const KeyBinding& binding : table) {
            if ((binding.scope == Everywhere) == everywhere && acts_on(binding, app, key)) return &binding;
        }
    }
    return nullptr;
}

// Goes over the whole table whatever the App's state, so the help lists the keys of all screens
// and not just the current one.
std::vector<KeyHelp> key_help() {
    std::vector<KeyHelp> rows;
    for (const KeyBinding& binding : table) {
        // Rows are the same only when both texts are equal. The bindings of + and - share one help
        // and give one row, at the place of the first; the three Enter rows differ and all stay.
        if (binding.help.keys.empty() || std::find(rows.begin(), rows.end(), binding.help) != rows.end()) continue;
        rows.push_back(binding.help);
    }
    return rows;
}

}  // namespace vw
