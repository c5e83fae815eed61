#include "app/input.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/pause.hpp"
#include "app/program_stop.hpp"
#include "app/screens_nav.hpp"
#include "app/selection_lists.hpp"

namespace vw {

namespace {

bool is_ctrl_c(const KeyEvent& key) { return key.code == KeyCode::Char && key.ch == U'c' && key.modifiers.ctrl; }

bool is_char(const KeyEvent& key, char32_t c) { return key.code == KeyCode::Char && key.ch == c; }

// The q key, the Quit button: a running program gets the dialog first, anything else quits.
void quit_or_ask(App& app) {
    if (program_running(app)) {
        app.overlay = Overlay::QuitDialog;
    } else {
        app.quit = true;
    }
}

void stop_and_quit(App& app) {
    if (program_running(app)) request_stop(*app.source.program());
    app.quit = true;
}

// Ctrl+C: stop a running program and stay to show its report; otherwise quit.
void interrupt(App& app, MonoTime now) {
    if (!program_running(app)) {
        app.quit = true;
        return;
    }
    request_stop(*app.source.program());
    app.overlay = Overlay::None;
    set_status(app, "Stopping the program (Ctrl+C again to force it)…", now);
}

void help_key(App& app, const KeyEvent& key) {
    if (key.code == KeyCode::Esc || key.code == KeyCode::Enter || is_char(key, U'?') || is_char(key, U'q') ||
        is_char(key, U'n')) {
        app.overlay = Overlay::None;
    }
}

void quit_dialog_key(App& app, const KeyEvent& key) {
    if (key.code == KeyCode::Enter || is_char(key, U'q') || is_char(key, U's') || is_char(key, U'y')) {
        stop_and_quit(app);
    } else if (key.code == KeyCode::Esc || is_char(key, U'n') || is_char(key, U'?')) {
        app.overlay = Overlay::None;
    }
}

void home(App& app) {
    move_selection(app, true, move_all);
    // The Output screen's oldest line: the drawing clamps the scroll to the lines there are.
    if (app.screen == Screen::Output) app.output_scroll = move_all;
}

void enter(App& app) {
    if (app.screen != Screen::Overview && app.screen != Screen::Summary) return;
    if (!app.selection) return;
    if (const RowKey* key = app.selection->row_key()) open(app, RowKey(*key));
}

void screen_char(App& app, char32_t c, MonoTime now) {
    switch (c) {
        case U'h': step_screen(app, -1); break;
        case U'l': step_screen(app, +1); break;
        case U'k': move_selection(app, true, 1); break;
        case U'j': move_selection(app, false, 1); break;
        case U'g': home(app); break;
        case U'G': move_selection(app, false, move_all); break;
        case U'p':
        case U' ': press(app, ButtonId::PauseToggle, now); break;
        case U'f': press(app, ButtonId::FailuresToggle, now); break;
        case U'?': app.overlay = Overlay::Help; break;
        case U'o':
            if (app.source.kind() == SourceKind::ProgramRun) go_to_screen(app, Screen::Output);
            break;
        case U'q': quit_or_ask(app); break;
        default:
            if (c >= U'1' && c <= U'9') {
                const auto screens = visible_screens(app.source.kind());
                const auto at = static_cast<std::size_t>(c - U'1');
                if (at < screens.size()) go_to_screen(app, screens[at]);
            }
            break;
    }
}

void screen_key(App& app, const KeyEvent& key, MonoTime now) {
    switch (key.code) {
        case KeyCode::Esc:
        case KeyCode::Backspace: go_back(app); break;
        case KeyCode::Enter: enter(app); break;
        case KeyCode::Left:
        case KeyCode::BackTab: step_screen(app, -1); break;
        case KeyCode::Right: step_screen(app, +1); break;
        case KeyCode::Tab: step_screen(app, key.modifiers.shift ? -1 : +1); break;
        case KeyCode::Up: move_selection(app, true, 1); break;
        case KeyCode::Down: move_selection(app, false, 1); break;
        case KeyCode::PageUp: move_selection(app, true, 10); break;
        case KeyCode::PageDown: move_selection(app, false, 10); break;
        case KeyCode::Home: home(app); break;
        case KeyCode::End: move_selection(app, false, move_all); break;
        case KeyCode::Char: screen_char(app, key.ch, now); break;
        default: break;
    }
}

// A click on a selectable row: the Agents and Calls screens select runs and calls at once;
// elsewhere the first click selects and a click on the selected row opens it.
void click_row(App& app, const Action& action) {
    const RowKey& key = *action.row_key();
    if (app.screen == Screen::Agents && key.kind == RowKey::Kind::Run) {
        app.run_selection = key.text;
    } else if (app.screen == Screen::Calls && key.kind == RowKey::Kind::Call) {
        app.call_selection = key.text;
    } else if (app.selection == action) {
        open(app, key);
    } else {
        app.selection = action;
    }
}

void click(App& app, std::uint16_t column, std::uint16_t row, MonoTime now) {
    const ClickTarget* hit = nullptr;
    for (auto it = app.targets.rbegin(); it != app.targets.rend(); ++it) {
        if (it->contains(column, row)) {
            hit = &*it;
            break;
        }
    }
    if (hit == nullptr) {
        app.overlay = Overlay::None;  // a click outside a dialog closes it
        return;
    }
    // A copy: what follows may change the App, never mind that the targets stay as they are.
    const Action action = hit->action;
    switch (action.kind()) {
        case Action::Kind::Tab: go_to_screen(app, *action.screen()); break;
        case Action::Kind::Button: press(app, *action.button_id(), now); break;
        case Action::Kind::Select: click_row(app, action); break;
    }
}

// From position p in a list of `count` items, n up or down, stopping at the ends.
std::size_t moved(std::size_t p, std::size_t count, bool up, std::uint64_t n) {
    if (up) return n >= p ? 0 : static_cast<std::size_t>(p - n);
    const std::size_t last = count - 1;
    return n >= last - p ? last : static_cast<std::size_t>(p + n);
}

void move_row_selection(App& app, bool up, std::uint64_t n) {
    const auto rows = selectable_rows(app.targets);
    if (rows.empty()) return;
    std::optional<std::size_t> at;
    if (app.selection) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (*rows[i] == *app.selection) {
                at = i;
                break;
            }
        }
    }
    const std::size_t next = at ? moved(*at, rows.size(), up, n) : (up ? rows.size() - 1 : 0);
    app.selection = *rows[next];
}

template <typename Record>
void move_in_list(const std::vector<const Record*>& list, std::optional<std::string>& selected, bool up,
                  std::uint64_t n) {
    const auto at = current_position(list, selected);
    if (!at) {
        selected.reset();
        return;
    }
    selected = list[moved(*at, list.size(), up, n)]->key;
}

}  // namespace

void handle_key(App& app, const KeyEvent& key, MonoTime now) {
    if (key.kind == KeyKind::Release) return;
    if (is_ctrl_c(key)) {
        interrupt(app, now);
        return;
    }
    switch (app.overlay) {
        case Overlay::Help: help_key(app, key); break;
        case Overlay::QuitDialog: quit_dialog_key(app, key); break;
        case Overlay::None: screen_key(app, key, now); break;
    }
}

void handle_mouse(App& app, const MouseEvent& mouse, MonoTime now) {
    switch (mouse.kind) {
        case MouseKind::WheelUp:
        case MouseKind::WheelDown:
            if (app.overlay != Overlay::None) return;
            move_selection(app, mouse.kind == MouseKind::WheelUp,
                           app.screen == Screen::Output ? wheel_output_lines : wheel_rows);
            return;
        case MouseKind::Press:
            if (mouse.button == MouseButton::Left) click(app, mouse.column, mouse.row, now);
            return;
        default: return;
    }
}

void press(App& app, ButtonId button, MonoTime now) {
    switch (button) {
        case ButtonId::PauseToggle: toggle_pause(app, now); break;
        case ButtonId::FailuresToggle:
            app.failures_only = !app.failures_only;
            set_status(app, app.failures_only ? "Showing only retries and failures." : "Showing everything.", now);
            break;
        case ButtonId::ClearFunctionFilter: app.function_filter.reset(); break;
        case ButtonId::HelpToggle:
            app.overlay = app.overlay == Overlay::Help ? Overlay::None : Overlay::Help;
            break;
        case ButtonId::Quit: quit_or_ask(app); break;
        case ButtonId::StopAndQuit: stop_and_quit(app); break;
        case ButtonId::CloseOverlay: app.overlay = Overlay::None; break;
        case ButtonId::Inside: break;
    }
}

void open(App& app, const RowKey& key) {
    app.back_stack.push_back(BackEntry{key, app.function_filter, app.failures_only, app.screen});
    app.failures_only = false;
    switch (key.kind) {
        case RowKey::Kind::Run:
            app.run_selection = key.text;
            app.screen = Screen::Agents;
            break;
        case RowKey::Kind::Call:
            app.function_filter.reset();
            app.call_selection = key.text;
            app.screen = Screen::Calls;
            break;
        case RowKey::Kind::Function:
            app.function_filter = key.text;
            app.call_selection.reset();
            app.screen = Screen::Calls;
            break;
    }
}

void go_back(App& app) {
    if (!app.back_stack.empty()) {
        BackEntry entry = std::move(app.back_stack.back());
        app.back_stack.pop_back();
        app.screen = entry.screen;
        app.function_filter = std::move(entry.function_filter);
        app.failures_only = entry.failures_only;
        app.selection = Action::select(std::move(entry.opened));
    } else if (app.function_filter) {
        app.function_filter.reset();
        app.failures_only = false;
    } else if (app.failures_only) {
        app.failures_only = false;
    } else if (app.selection) {
        app.selection.reset();
    } else if (app.screen != Screen::Overview) {
        go_to_screen(app, Screen::Overview);
    }
}

void move_selection(App& app, bool up, std::uint64_t n) {
    switch (app.screen) {
        case Screen::Overview:
        case Screen::Summary: move_row_selection(app, up, n); break;
        case Screen::Calls: move_in_list(visible_calls(app), app.call_selection, up, n); break;
        case Screen::Agents: move_in_list(visible_runs(app), app.run_selection, up, n); break;
        case Screen::Output:
            if (up) {
                app.output_scroll = n > UINT64_MAX - app.output_scroll ? UINT64_MAX : app.output_scroll + n;
            } else {
                app.output_scroll = n >= app.output_scroll ? 0 : app.output_scroll - n;
            }
            break;
    }
}

}  // namespace vw
