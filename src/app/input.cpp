/*
 * Turns key presses, clicks and wheel turns into changes of the App. A key is looked up as a
 * binding and run by act; a click is matched against the clickable areas in app.targets and
 * becomes a tab change, a button press or a row selection. Several keys go through the same press
 * as the buttons, and all moves, by key or wheel, meet in move_selection, which picks the
 * selection or scroll position belonging to the current screen. Row moves and clicks depend on
 * app.targets, so the targets must match what is on screen when input arrives.
 */
#include "app/input.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/key_table.hpp"
#include "app/record_copy.hpp"
#include "app/run_control.hpp"
#include "app/selection_lists.hpp"

namespace vw {

namespace {

// The q key, the Quit button: a running program gets the dialog first, anything else quits.
void quit_or_ask(App& app) {
    if (program_running(app)) {
        app.overlay = Overlay::QuitDialog;
    } else {
        app.quit = true;
    }
}

// Quits in both cases; the stop request comes first and is made only while the program runs, the
// condition under which source.program() is dereferenced here.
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
    // app.quit stays false on this path, so the dashboard goes on, and another Ctrl+C while the
    // program still runs comes here and requests a stop again.
    request_stop(*app.source.program());
    app.overlay = Overlay::None;
    set_status(app, "Stopping the program (Ctrl+C again to force it)…", now);
}

void home(App& app) {
    // On the Output screen this adds move_all to the scroll; the assignment below then pins it to
    // exactly move_all, so repeated presses do not push it higher.
    move_selection(app, true, move_all);
    // The Output screen's oldest line: the drawing clamps the scroll to the lines there are.
    if (app.screen == Screen::Output) app.output_scroll = move_all;
}

void open_selected(App& app) {
    if (!app.selection) return;
    // Passes a copy because open takes its key by reference and may change the App; a reference
    // into app.selection could be left dangling if the selection were replaced.
    if (const RowKey* key = app.selection->row_key()) open(app, RowKey(*key));
}

// The digit's tab, when there is one.
void numbered_screen(App& app, char32_t digit) {
    const auto screens = visible_screens(app.source.kind());
    // '1' gives index 0. '0' wraps round to 4294967295 in unsigned arithmetic, so the one upper
    // bound check below rejects it as well as digits past the last tab.
    const auto at = static_cast<std::size_t>(digit - U'1');
    if (at < screens.size()) go_to_screen(app, screens[at]);
}

void act(App& app, KeyAction action, const KeyEvent& key, MonoTime now) {
    switch (action) {
        case KeyAction::Interrupt: interrupt(app, now); break;
        case KeyAction::CloseDialog: app.overlay = Overlay::None; break;
        case KeyAction::StopAndQuit: stop_and_quit(app); break;
        case KeyAction::PreviousScreen: step_screen(app, -1); break;
        case KeyAction::NextScreen: step_screen(app, +1); break;
        case KeyAction::NumberedScreen: numbered_screen(app, key.ch); break;
        case KeyAction::Up: move_selection(app, true, 1); break;
        case KeyAction::Down: move_selection(app, false, 1); break;
        case KeyAction::PageUp: move_selection(app, true, page_rows); break;
        case KeyAction::PageDown: move_selection(app, false, page_rows); break;
        case KeyAction::Top: home(app); break;
        case KeyAction::Bottom: move_selection(app, false, move_all); break;
        case KeyAction::Open: open_selected(app); break;
        case KeyAction::Back: go_back(app); break;
        case KeyAction::Failures: press(app, ButtonId::FailuresToggle, now); break;
        case KeyAction::Pause: press(app, ButtonId::PauseToggle, now); break;
        case KeyAction::Help: app.overlay = Overlay::Help; break;
        case KeyAction::Output:
            // Only a source that runs a program leads to the Output screen; for other sources the
            // key does nothing.
            if (app.source.kind() == SourceKind::ProgramRun) go_to_screen(app, Screen::Output);
            break;
        case KeyAction::Copy: copy_selected(app, now); break;
        case KeyAction::Export: export_selected(app, now); break;
        case KeyAction::Quit: quit_or_ask(app); break;
    }
}

// A click on a selectable row: the Agents and Calls screens select runs and calls at once;
// elsewhere the first click selects and a click on the selected row opens it.
void click_row(App& app, const Action& action) {
    // Requires a Select action, as click ensures, since row_key() is null for the other kinds. The
    // reference points into click's own copy of the action, so it stays valid while open changes
    // the App.
    const RowKey& key = *action.row_key();
    if (app.screen == Screen::Agents && key.kind == RowKey::Kind::Run) {
        app.run_selection = key.text;
    } else if (app.screen == Screen::Calls && key.kind == RowKey::Kind::Call) {
        app.call_selection = key.text;
    } else if (app.selection == action) {
        // An empty selection equals no action, so with nothing selected a click goes to the branch
        // below and only selects.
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
    // Requires p < count. Testing n against p first keeps the unsigned subtraction from wrapping:
    // p = 3 with n = 10 gives 0.
    if (up) return n >= p ? 0 : static_cast<std::size_t>(p - n);
    const std::size_t last = count - 1;
    // Compares n with the room left instead of computing p + n first, so even move_all cannot
    // overflow. With count = 5 and p = 3, the room is 1, and n = 1 or more gives 4.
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
    // With no selection, or one whose row is no longer among the targets, n is ignored: moving up
    // starts at the last row and moving down at the first, so even a page down lands on row 0.
    const std::size_t next = at ? moved(*at, rows.size(), up, n) : (up ? rows.size() - 1 : 0);
    app.selection = *rows[next];
}

template <typename Record>
void move_in_list(const std::vector<const Record*>& list, std::optional<std::string>& selected, bool up,
                  std::uint64_t n) {
    const auto at = current_position(list, selected);
    if (!at) {
        // With no current position there is nothing to move from, so a stale key is dropped rather
        // than kept.
        selected.reset();
        return;
    }
    // Stores the record's key, not its position, so the selection follows the record when the list
    // changes.
    selected = list[moved(*at, list.size(), up, n)]->key;
}

}  // namespace

void handle_key(App& app, const KeyEvent& key, MonoTime now) {
    if (key.kind == KeyKind::Release) return;
    // A key without a binding in the present state of the App is ignored.
    if (const KeyBinding* binding = find_key_binding(app, key)) act(app, binding->action, key, now);
}

void handle_mouse(App& app, const MouseEvent& mouse, MonoTime now) {
    switch (mouse.kind) {
        case MouseKind::WheelUp:
        case MouseKind::WheelDown:
            // With a dialog open the wheel does nothing, so the list beneath it does not move
            // unseen.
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
            // Runs after the flip, so the message tells the new state.
            set_status(app, app.failures_only ? "Showing only retries and failures." : "Showing everything.", now);
            break;
        case ButtonId::ClearFunctionFilter: app.function_filter.reset(); break;
        // Closes the help only if it is the open dialog; from any other state, the quit dialog
        // included, it shows the help. The help key in act, by contrast, only opens it.
        case ButtonId::HelpToggle: app.overlay = app.overlay == Overlay::Help ? Overlay::None : Overlay::Help; break;
        case ButtonId::Quit: quit_or_ask(app); break;
        case ButtonId::StopAndQuit: stop_and_quit(app); break;
        case ButtonId::CloseOverlay: app.overlay = Overlay::None; break;
        // Does nothing on purpose: a click on such a target still counts as a hit, so click does
        // not take it for one outside the dialog and close it.
        case ButtonId::Inside: break;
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
                // The scroll grows upwards and stops at UINT64_MAX instead of wrapping to a small
                // value, which would jump back towards the other end.
                app.output_scroll = n > UINT64_MAX - app.output_scroll ? UINT64_MAX : app.output_scroll + n;
            } else {
                // Stops at 0: from scroll 2, a wheel notch of 3 lines down gives 0, not a huge
                // wrapped number.
                app.output_scroll = n >= app.output_scroll ? 0 : app.output_scroll - n;
            }
            break;
    }
}

}  // namespace vw
