#include "app/input_handling.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/key_table.hpp"
#include "app/line_edit.hpp"
#include "app/list_moves.hpp"
#include "app/record_copy.hpp"
#include "app/run_control.hpp"
#include "app/search.hpp"
#include "app/selection_lists.hpp"
#include "app/timeline_moves.hpp"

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

// Stopping is asked of the loop, which owns the program: input stays over plain data.
void ask_to_stop(App& app) {
    if (app.stop_requests < UINT32_MAX) ++app.stop_requests;
}

void stop_and_quit(App& app) {
    if (program_running(app)) ask_to_stop(app);
    app.quit = true;
}

// Ctrl+C: stop a running program and stay to show its report; otherwise quit.
void interrupt(App& app, MonoTime now) {
    if (!program_running(app)) {
        app.quit = true;
        return;
    }
    ask_to_stop(app);
    app.overlay = Overlay::None;
    set_status(app, "Stopping the program (Ctrl+C again to force it)…", now);
}

void home(App& app) {
    move_selection(app, true, move_all);
    // The Output screen's oldest line: the drawing clamps the scroll to the lines there are.
    if (app.screen == Screen::Output && app.overlay == Overlay::None) app.output.scroll = move_all;
}

void open_selected(App& app) {
    if (app.screen == Screen::Timeline) {
        const TimelineRows& rows = timeline_rows(app);
        if (const auto at = current_timeline_position(rows, app.timeline.rows.selected)) {
            const RowKey key = rows.rows()[*at].key();
            app.timeline.rows.selected = key;  // kept for the way back
            open(app, key);
        }
        return;
    }
    if (app.rows.selected) open(app, RowKey(*app.rows.selected));
}

void bottom(App& app) {
    if (app.screen == Screen::Timeline && app.overlay == Overlay::None) {
        timeline_end(app);
        return;
    }
    move_selection(app, false, move_all);
}

// The screen of the digit, when it has a tab.
void numbered_screen(App& app, char32_t digit) {
    for (const Screen screen : visible_screens(app.source.kind())) {
        if (screen_digit(screen) == static_cast<unsigned>(digit - U'0')) go_to_screen(app, screen);
    }
}

void sort_functions_next(App& app, MonoTime now) {
    app.function_order = next_function_order(app.function_order);
    if (app.function_order == FunctionOrder::FirstSeen) {
        set_status(app, "Functions in their own order again.", now);
    } else {
        set_status(app, "Functions sorted by " + std::string(function_order_name(app.function_order)) + ".", now);
    }
}

// The prompt opens empty over the list it narrows; the kept search waits until Enter or Esc.
void open_search(App& app) {
    leave_focus(app);
    app.search_prompt.emplace();
    app.search_cursor = 0;
}

// The prompt's text and cursor go through the line editor and back.
template <typename Edit>
void edit_search(App& app, Edit edit) {
    EditedLine line{std::move(*app.search_prompt), app.search_cursor};
    edit(line);
    *app.search_prompt = std::move(line.text);
    app.search_cursor = line.cursor;
}

void type_into_search(App& app, char32_t c) {
    edit_search(app, [c](EditedLine& line) { type_into_line(line, c, search_prompt_limit); });
}

void edit_search(App& app, LineEdit edit) {
    edit_search(app, [edit](EditedLine& line) { edit_line(line, edit); });
}

void keep_search(App& app) {
    if (app.search_prompt->empty()) {
        app.search.reset();
    } else {
        app.search = std::move(*app.search_prompt);
    }
    app.search_prompt.reset();
}

// The status note of a move to a failed or retried call, or a failed run: short enough for the
// footer of an 80-column terminal.
void note_problem_move(App& app, const std::optional<FlaggedMove>& move, std::optional<std::size_t> from,
                       std::string_view what, bool back, MonoTime now) {
    if (!move) {
        set_status(app, "No " + std::string(what) + "s listed.", now);
    } else if (move->at == from) {
        set_status(app, "The only " + std::string(what) + ".", now);
    } else if (move->wrapped) {
        set_status(app, back ? "Past the first: back to the last." : "Past the last: back to the first.", now);
    }
}

// n and N: the selection to the next or previous call that failed or was retried on Calls (the
// call opened in full stays open, from its top), to the run that failed or had a step denied on
// Agents, and to either on the Timeline.
void move_to_problem(App& app, bool back, MonoTime now) {
    if (app.screen == Screen::Calls) {
        const std::vector<const CallRecord*>& calls = visible_calls(app);
        const std::optional<std::size_t> from = current_position(calls, app.calls.selected);
        const auto move = next_flagged(std::span<const CallRecord* const>(calls), from, back,
                                       [](const CallRecord* c) { return call_failed_or_retried(*c); });
        if (move) {
            app.calls.selected = calls[move->at]->key;
            app.calls.scroll = 0;
        }
        note_problem_move(app, move, from, "failed or retried call", back, now);
    } else if (app.screen == Screen::Agents) {
        const std::vector<const AgentRun*>& runs = visible_runs(app);
        const std::optional<std::size_t> from = current_position(runs, app.runs.selected);
        const auto move = next_flagged(std::span<const AgentRun* const>(runs), from, back,
                                       [](const AgentRun* r) { return run_failed_or_denied(*r); });
        if (move && move->at != from) {
            leave_focus(app);
            app.runs.selected = runs[move->at]->key;
        }
        note_problem_move(app, move, from, "failed or denied run", back, now);
    } else if (app.screen == Screen::Timeline) {
        const TimelineRows& listed = timeline_rows(app);
        const std::vector<TimelineRow>& rows = listed.rows();
        const std::optional<std::size_t> from =
            app.timeline.rows.selected ? listed.position(*app.timeline.rows.selected) : std::nullopt;
        const auto move = next_flagged(std::span<const TimelineRow>(rows), from, back, [](const TimelineRow& r) {
            return r.call != nullptr ? call_failed_or_retried(*r.call) : run_failed_or_denied(*r.run);
        });
        if (move) select_timeline_row(app, move->at);
        note_problem_move(app, move, from, "failed or retried row", back, now);
    }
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
        case KeyAction::Bottom: bottom(app); break;
        case KeyAction::Open: open_selected(app); break;
        case KeyAction::GoInside: go_inside(app); break;
        case KeyAction::Back: go_back(app); break;
        case KeyAction::Failures: press(app, ButtonId::FailuresToggle, now); break;
        case KeyAction::Pause: press(app, ButtonId::PauseToggle, now); break;
        case KeyAction::Help: app.overlay = Overlay::Help; break;
        case KeyAction::Output:
            if (app.source.kind() == SourceKind::ProgramRun) go_to_screen(app, Screen::Output);
            break;
        case KeyAction::Copy: copy_selected(app, now); break;
        case KeyAction::Export: export_selected(app, now); break;
        case KeyAction::Quit: quit_or_ask(app); break;
        case KeyAction::Sort: sort_functions_next(app, now); break;
        case KeyAction::Search: open_search(app); break;
        case KeyAction::SearchType: type_into_search(app, key.ch); break;
        case KeyAction::SearchErase: edit_search(app, LineEdit::EraseBack); break;
        case KeyAction::SearchDelete: edit_search(app, LineEdit::EraseHere); break;
        case KeyAction::SearchLeft: edit_search(app, LineEdit::Left); break;
        case KeyAction::SearchRight: edit_search(app, LineEdit::Right); break;
        case KeyAction::SearchStart: edit_search(app, LineEdit::Start); break;
        case KeyAction::SearchEnd: edit_search(app, LineEdit::End); break;
        case KeyAction::SearchEraseWord: edit_search(app, LineEdit::EraseWord); break;
        case KeyAction::SearchEraseToEnd: edit_search(app, LineEdit::EraseToEnd); break;
        case KeyAction::SearchClear: edit_search(app, LineEdit::EraseAll); break;
        case KeyAction::SearchKeep: keep_search(app); break;
        case KeyAction::SearchCancel: app.search_prompt.reset(); break;
        case KeyAction::Redraw: app.redraw = true; break;
        case KeyAction::NextProblem: move_to_problem(app, false, now); break;
        case KeyAction::PreviousProblem: move_to_problem(app, true, now); break;
        case KeyAction::Timeline: go_to_screen(app, Screen::Timeline); break;
        case KeyAction::ZoomIn: zoom_timeline(app, true); break;
        case KeyAction::ZoomOut: zoom_timeline(app, false); break;
        case KeyAction::PanEarlier: pan_timeline(app, false); break;
        case KeyAction::PanLater: pan_timeline(app, true); break;
    }
}

// A click on a step of the run shown: the focus goes into its steps with the cursor on it; a
// click on the step under the cursor opens it.
void click_step(App& app, const RowKey& key) {
    if (app.steps.selected && !app.steps.open && selected_step_index(app) == key.index) {
        app.steps.open = true;
        app.steps.scroll = 0;
        return;
    }
    app.runs.selected = key.text;
    app.steps = ListState<std::size_t>{.selected = key.index};
}

// A click on a selectable row: the Agents and Calls screens select runs and calls at once (and
// steps of the run shown, see click_step); elsewhere the first click selects and a click on the
// selected row opens it.
void click_row(App& app, const Action& action) {
    const RowKey& key = *action.row_key();
    if (app.screen == Screen::Agents && key.kind == RowKey::Kind::Run) {
        // Another run leaves the focus in the steps of the one before.
        const AgentRun* run = current_run(app);
        const bool again = app.runs.selected == key.text && run != nullptr && run->key == key.text;
        // The run already selected, clicked again, takes the focus into its steps as Enter would;
        // another run leaves the focus in the steps of the one before.
        if (again && !app.steps.selected) {
            go_inside(app);
            return;
        }
        if (!again) leave_focus(app);
        app.runs.selected = key.text;
    } else if (app.screen == Screen::Agents && key.kind == RowKey::Kind::Step) {
        click_step(app, key);
    } else if (app.screen == Screen::Calls && key.kind == RowKey::Kind::Call) {
        // The call already selected, clicked again, opens in full as Enter would.
        if (app.calls.selected == key.text && !app.calls.open) {
            go_inside(app);
        } else {
            app.calls.selected = key.text;
        }
    } else if (app.screen == Screen::Timeline) {
        // The row already selected, clicked again, opens on its own screen.
        const TimelineRows& rows = timeline_rows(app);
        const auto at = current_timeline_position(rows, app.timeline.rows.selected);
        if (at && rows.rows()[*at].key() == key) {
            app.timeline.rows.selected = key;
            open(app, key);
        } else {
            app.timeline.rows.selected = key;
        }
    } else if (app.rows.selected == key) {
        open(app, key);
    } else {
        app.rows.selected = key;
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

// The rows the last frame laid out for the current screen's selection; none when that frame
// showed another screen (keys read together with the one that changed the screen), or the help,
// whose scroll limit the view then holds.
const std::vector<ViewRow>* laid_out_rows(const App& app) {
    if (app.view.screen != app.screen || app.view.overlay == Overlay::Help) return nullptr;
    return &app.view.rows;
}

// How far the last frame let `view` scroll; none when it did not draw that view.
std::optional<std::size_t> drawn_limit(const App& app, Scrolled view) {
    if (app.view.scrolled != view) return std::nullopt;
    return app.view.scroll_limit;
}

}  // namespace

void handle_key(App& app, const KeyEvent& key, MonoTime now) {
    if (key.kind == KeyKind::Release) return;
    ++app.changes;  // counted here, once for every action, so that none can be missed
    if (const KeyBinding* binding = find_key_binding(app, key)) act(app, binding->action, key, now);
}

void handle_mouse(App& app, const MouseEvent& mouse, MonoTime now) {
    switch (mouse.kind) {
        case MouseKind::WheelUp:
        case MouseKind::WheelDown:
            // The help scrolls under the wheel as under the arrows; the quit dialog has nothing to.
            if (app.overlay == Overlay::QuitDialog) return;
            ++app.changes;
            move_selection(app, mouse.kind == MouseKind::WheelUp,
                           app.screen == Screen::Output ? wheel_output_lines : wheel_rows);
            return;
        case MouseKind::Press:
            if (mouse.button != MouseButton::Left) return;
            ++app.changes;
            click(app, mouse.column, mouse.row, now);
            return;
        default: return;
    }
}

void press(App& app, ButtonId button, MonoTime now) {
    switch (button) {
        case ButtonId::PauseToggle: toggle_pause(app, now); break;
        case ButtonId::FailuresToggle:
            // The lists change under the focus: back to them.
            leave_focus(app);
            app.failures_only = !app.failures_only;
            set_status(app, app.failures_only ? "Showing only retries and failures." : "Showing everything.", now);
            break;
        case ButtonId::ClearFunctionFilter: app.function_filter.reset(); break;
        case ButtonId::HelpToggle: app.overlay = app.overlay == Overlay::Help ? Overlay::None : Overlay::Help; break;
        case ButtonId::Quit: quit_or_ask(app); break;
        case ButtonId::StopAndQuit: stop_and_quit(app); break;
        case ButtonId::CloseOverlay: app.overlay = Overlay::None; break;
        case ButtonId::Inside: break;
        case ButtonId::ClearSearch: app.search.reset(); break;
    }
}

void move_selection(App& app, bool up, std::uint64_t n) {
    if (app.overlay == Overlay::Help) {
        scroll_within(app.help.scroll, up, n, drawn_limit(app, Scrolled::Help));
        return;
    }
    switch (app.screen) {
        case Screen::Overview:
            if (const std::vector<ViewRow>* rows = laid_out_rows(app)) move_over_rows(app.rows, *rows, up, n);
            break;
        case Screen::Summary:
            if (laid_out_rows(app) != nullptr) move_over_report(app.rows, app.view, up, n);
            break;
        case Screen::Calls:
            if (app.calls.open) {
                scroll_within(app.calls.scroll, up, n, drawn_limit(app, Scrolled::Call));
            } else {
                move_in_list(app.calls, visible_calls(app), up, n);
            }
            break;
        case Screen::Agents:
            if (app.steps.open) {
                scroll_within(app.steps.scroll, up, n, drawn_limit(app, Scrolled::Step));
            } else if (app.steps.selected) {
                const AgentRun* run = current_run(app);
                if (run != nullptr) move_in_steps(app.steps, run->steps.size(), up, n);
            } else {
                move_in_list(app.runs, visible_runs(app), up, n);
            }
            break;
        case Screen::Output: scroll_back(app.output, up, n, drawn_limit(app, Scrolled::Output)); break;
        case Screen::Timeline: move_on_timeline(app, up, n); break;
    }
}

}  // namespace vw
