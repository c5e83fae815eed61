#include "app/key_table.hpp"

#include <algorithm>

namespace vw {

namespace {

constexpr Modifiers ctrl{true, false, false};
constexpr Modifiers shift{false, false, true};

constexpr KeyMatch named(KeyCode code, std::string_view name, Modifiers held = {}) {
    return KeyMatch{code, 0, 0, held, name};
}
constexpr KeyMatch named(char32_t c, std::string_view name, Modifiers held = {}) {
    return KeyMatch{KeyCode::Char, c, c, held, name};
}
// A dialog's key, or one the help leaves out.
constexpr KeyMatch unnamed(KeyCode code) { return named(code, ""); }
constexpr KeyMatch unnamed(char32_t c) { return named(c, ""); }

// The help's rows, in the order the table brings them.
constexpr KeyHelp switch_help{"1–5  ← →  tab", "switch screens"};
constexpr KeyHelp move_help{"↑ ↓  j k", "move the selection (PgUp PgDn, Home End)"};
constexpr KeyHelp letters_help{"h l  g G", "the same as ← → and Home End"};
constexpr KeyHelp open_help{"⏎", "open it: a function's calls, a call, an agent run"};
constexpr KeyHelp back_help{"esc", "go back, or clear the filters"};
constexpr KeyHelp failures_help{"f", "show only retries and failures"};
constexpr KeyHelp pause_help{"p  space", "pause the display (the program keeps running)"};
constexpr KeyHelp output_help{"o", "what the program printed"};
constexpr KeyHelp copy_help{"y  e", "copy / save the selected call or run as JSON"};
constexpr KeyHelp quit_help{"q", "quit; Ctrl+C stops the program"};
constexpr KeyHelp no_help{};

// 1 to 5: there are five tabs at most.
constexpr KeyMatch digits{KeyCode::Char, U'1', U'5', {}, "1–5"};
constexpr KeyMatch back_tab = named(KeyCode::BackTab, "tab");
constexpr KeyMatch shift_tab = named(KeyCode::Tab, "tab", shift);
constexpr ScreenSet with_rows = screen_set({Screen::Overview, Screen::Summary});
// The screens whose selection can be a call or a run.
constexpr ScreenSet with_records = screen_set({Screen::Overview, Screen::Agents, Screen::Calls});

using enum KeyAction;
using enum KeyScope;

// clang-format off
constexpr KeyBinding table[] = {
    // Shift+Tab before Tab: the tab key goes left with shift held.
    {{named(KeyCode::Left, "←"), back_tab, shift_tab},              PreviousScreen, Screens,    switch_help},
    {{named(KeyCode::Right, "→"), named(KeyCode::Tab, "tab")},      NextScreen,     Screens,    switch_help},
    {{digits},                                                      NumberedScreen, Screens,    switch_help},
    {{named(KeyCode::Up, "↑"), named(U'k', "k")},                   Up,             Screens,    move_help},
    {{named(KeyCode::Down, "↓"), named(U'j', "j")},                 Down,           Screens,    move_help},
    {{named(KeyCode::PageUp, "PgUp")},                              PageUp,         Screens,    move_help},
    {{named(KeyCode::PageDown, "PgDn")},                            PageDown,       Screens,    move_help},
    {{named(KeyCode::Home, "Home")},                                Top,            Screens,    move_help},
    {{named(KeyCode::End, "End")},                                  Bottom,         Screens,    move_help},
    {{named(U'h', "h")},                                            PreviousScreen, Screens,    letters_help},
    {{named(U'l', "l")},                                            NextScreen,     Screens,    letters_help},
    {{named(U'g', "g")},                                            Top,            Screens,    letters_help},
    {{named(U'G', "G")},                                            Bottom,         Screens,    letters_help},
    {{named(KeyCode::Enter, "⏎")},                                  Open,           Screens,    open_help, with_rows},
    // Backspace does as esc; the help names esc only.
    {{named(KeyCode::Esc, "esc"), unnamed(KeyCode::Backspace)},     Back,           Screens,    back_help},
    {{named(U'f', "f")},                                            Failures,       Screens,    failures_help},
    {{named(U'p', "p"), named(U' ', "space")},                      Pause,          Screens,    pause_help},
    {{named(U'o', "o")},                                            Output,         Screens,    output_help},
    {{named(U'y', "y")},                                            Copy,           Screens,    copy_help, with_records},
    {{named(U'e', "e")},                                            Export,         Screens,    copy_help, with_records},
    {{named(U'q', "q")},                                            Quit,           Screens,    quit_help},
    {{named(U'c', "Ctrl+C", ctrl)},                                 Interrupt,      Everywhere, quit_help},
    // The footer's Help button names ?.
    {{unnamed(U'?')},                                               Help,           Screens,    no_help},
    {{unnamed(KeyCode::Esc), unnamed(KeyCode::Enter), unnamed(U'?'), unnamed(U'q'), unnamed(U'n')},
                                                                    CloseDialog,    HelpDialog, no_help},
    {{unnamed(KeyCode::Enter), unnamed(U'q'), unnamed(U's'), unnamed(U'y')},
                                                                    StopAndQuit,    QuitDialog, no_help},
    {{unnamed(KeyCode::Esc), unnamed(U'n'), unnamed(U'?')},         CloseDialog,    QuitDialog, no_help},
};
// clang-format on

bool in_scope(KeyScope scope, Overlay overlay) {
    switch (scope) {
        case Everywhere: return true;
        case Screens: return overlay == Overlay::None;
        case HelpDialog: return overlay == Overlay::Help;
        case QuitDialog: return overlay == Overlay::QuitDialog;
    }
    return false;
}

bool acts_on(const KeyBinding& binding, const App& app, const KeyEvent& key) {
    if (!in_scope(binding.scope, app.overlay)) return false;
    if ((binding.screens & screen_set({app.screen})) == 0) return false;
    return std::any_of(binding.keys.begin(), binding.keys.end(), [&](const KeyMatch& k) { return k.matches(key); });
}

}  // namespace

bool KeyMatch::matches(const KeyEvent& key) const {
    if (key.code != code) return false;
    if (code == KeyCode::Char && (key.ch < first || key.ch > last)) return false;
    return (!held.ctrl || key.modifiers.ctrl) && (!held.alt || key.modifiers.alt) &&
           (!held.shift || key.modifiers.shift);
}

std::span<const KeyBinding> key_table() { return table; }

const KeyBinding* find_key_binding(const App& app, const KeyEvent& key) {
    for (const bool everywhere : {true, false}) {
        for (const KeyBinding& binding : table) {
            if ((binding.scope == Everywhere) == everywhere && acts_on(binding, app, key)) return &binding;
        }
    }
    return nullptr;
}

std::vector<KeyHelp> key_help() {
    std::vector<KeyHelp> rows;
    for (const KeyBinding& binding : table) {
        if (binding.help.keys.empty() || std::find(rows.begin(), rows.end(), binding.help) != rows.end()) continue;
        rows.push_back(binding.help);
    }
    return rows;
}

}  // namespace vw
