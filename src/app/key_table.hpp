// The dashboard's keys in one table: which keys do what, where, and how the help names them.
// handle_key dispatches through it and the help dialog is drawn from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "kit/input_events.hpp"

namespace vw {

// What a key does; handle_key carries it out.
enum class KeyAction : std::uint8_t {
    Interrupt,         // stops a running program and stays, else quits
    CloseDialog,       // closes the open dialog
    StopAndQuit,       // stops a running program, then quits
    PreviousScreen,    // one tab to the left, wrapping around
    NextScreen,        // one tab to the right, wrapping around
    NumberedScreen,    // the tab numbered by the digit typed, if there is one
    Up,                // the selection one row up, or the output one line back
    Down,              // the selection one row down, or the output one line on
    PageUp,            // as Up, ten rows or lines
    PageDown,          // as Down, ten rows or lines
    Top,               // the first row, or the output's oldest line
    Bottom,            // the last row, or the output's newest line
    Open,              // opens the selected row
    GoInside,          // go_inside: into a run's steps, a step, or a whole call
    Back,              // go_back
    Failures,          // toggles showing only retries and failures
    Pause,             // toggles the pause
    Help,              // opens the help
    Output,            // the Output screen, for a launched program
    Copy,              // the selected call or run as JSON to the clipboard
    Export,            // the selected call or run as JSON to a new file
    Quit,              // quits, or asks first while a launched program runs
    Sort,              // the function tables' next order
    Search,            // opens the search prompt
    SearchType,        // the character typed goes into the prompt
    SearchErase,       // the character before the prompt's cursor goes
    SearchDelete,      // the character under the prompt's cursor goes
    SearchLeft,        // the prompt's cursor one character back
    SearchRight,       // the prompt's cursor one character on
    SearchStart,       // the prompt's cursor to its start
    SearchEnd,         // the prompt's cursor to its end
    SearchEraseWord,   // the word before the prompt's cursor goes
    SearchEraseToEnd,  // the prompt's text from the cursor on goes
    SearchClear,       // the prompt's whole text goes
    SearchKeep,        // keeps what the prompt holds as the search (none when it is empty)
    SearchCancel,      // closes the prompt, the search as it was before
    Redraw,            // the whole screen sent again
    NextProblem,       // the selection to the next failed or retried call, or failed run
    PreviousProblem,   // ... to the previous one
    Timeline,          // the Timeline screen
    ZoomIn,            // the Timeline's window half as long, around the selected row
    ZoomOut,           // twice as long
    PanEarlier,        // the Timeline's window a quarter earlier
    PanLater,          // a quarter later
};

// Where a key acts: everywhere (before anything else), on the screens with no dialog or prompt
// open, in the search prompt, or in one of the dialogs.
enum class KeyScope : std::uint8_t { Everywhere, Screens, SearchPrompt, HelpDialog, QuitDialog };

// A key, or a run of characters. The modifiers in `held` must be held. A character also needs
// Ctrl and Alt exactly as `held` has them, so that Ctrl+E or Alt+/ never acts as "e" or "/";
// Shift, and the modifiers of the other keys, are not looked at otherwise.
struct KeyMatch {
    KeyCode code = KeyCode::Char;
    char32_t first = 0;  // with KeyCode::Char: the character, or the first of the run
    char32_t last = 0;   // the last character of the run
    Modifiers held;
    std::string_view name;  // as the help names it; empty when the help leaves it out

    bool matches(const KeyEvent& key) const;
};

// The keys of one entry of the table; a few at most.
class KeyList {
public:
    constexpr KeyList(std::initializer_list<KeyMatch> keys) {
        for (const KeyMatch& k : keys) keys_[size_++] = k;  // more than fit: not a constant
    }
    constexpr const KeyMatch* begin() const { return keys_.data(); }
    constexpr const KeyMatch* end() const { return keys_.data() + size_; }

private:
    std::array<KeyMatch, 5> keys_{};
    std::size_t size_ = 0;
};

// One row of the help: the keys as shown, and what they do.
struct KeyHelp {
    std::string_view keys;
    std::string_view what;

    bool operator==(const KeyHelp&) const = default;
};

// Screens as bits, by their value.
using ScreenSet = std::uint8_t;
constexpr ScreenSet screen_set(std::initializer_list<Screen> screens) {
    ScreenSet set = 0;
    for (const Screen s : screens) set = static_cast<ScreenSet>(set | (1u << static_cast<unsigned>(s)));
    return set;
}
inline constexpr ScreenSet every_screen =
    screen_set({Screen::Overview, Screen::Agents, Screen::Calls, Screen::Summary, Screen::Output, Screen::Timeline});

// One entry of the table: keys that do one thing, where they do it, and the help's row for them.
struct KeyBinding {
    KeyList keys;
    KeyAction action;
    KeyScope scope;
    KeyHelp help;                      // empty where the help has no row: a dialog's keys, ?
    ScreenSet screens = every_screen;  // the screens it acts on
};

// The table, in the help's order.
std::span<const KeyBinding> key_table();

// The binding `key` sets off in the App's state: Everywhere bindings first, then those of the
// open dialog, or of the current screen with no dialog; the first that matches. Null for none.
const KeyBinding* find_key_binding(const App& app, const KeyEvent& key);

// The help's rows: each binding's help once, in table order.
std::vector<KeyHelp> key_help();

// Whether a binding of `scope` can act in the App's state (dialogs, the prompt).
bool scope_active(KeyScope scope, const App& app);

}  // namespace vw
