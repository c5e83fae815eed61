/*
 * Moves the user between tabs, into the steps or calls below a list, and back out. Opening a row
 * saves the current view on the back stack before changing it, and going back undoes one layer per
 * call, the innermost first. A change of tab goes through go_to_screen, which empties that stack;
 * opening and returning set the screen directly to keep it.
 */
#include "app/navigation.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "app/app.hpp"
#include "app/selection_lists.hpp"

namespace vw {

namespace {

constexpr std::array<Screen, 6> with_output = {Screen::Overview, Screen::Agents, Screen::Calls,
                                               Screen::Summary,  Screen::Output, Screen::Timeline};
constexpr std::array<Screen, 5> without_output = {Screen::Overview, Screen::Agents, Screen::Calls, Screen::Summary,
                                                  Screen::Timeline};

}  // namespace

std::span<const Screen> visible_screens(SourceKind kind) {
    if (kind == SourceKind::ProgramRun) return with_output;
    return without_output;
}

void step_screen(App& app, int delta) {
    const auto screens = visible_screens(app.source.kind());
    const auto count = static_cast<std::ptrdiff_t>(screens.size());
    const auto found = std::find(screens.begin(), screens.end(), app.screen);
    const std::ptrdiff_t at = found == screens.end() ? 0 : found - screens.begin();
    // Adding `count` before the last remainder keeps the result from being negative: with 5 tabs,
    // -1 from tab 0 gives (-1 + 5) % 5 = 4.
    const std::ptrdiff_t next = ((at + delta % count) % count + count) % count;
    go_to_screen(app, screens[static_cast<std::size_t>(next)]);
}

void go_to_screen(App& app, Screen screen) {
    // Choosing the screen already shown returns here, so the way back and an open search prompt
    // survive.
    if (screen == app.screen) return;
    app.back_stack.clear();
    app.search_prompt.reset();
    app.screen = screen;
}

void leave_focus(App& app) {
    // Resets the step cursor, the open flag and the scroll together. For calls only the last two
    // are reset, so the selected call stays.
    app.steps = {};
    app.calls.open = false;
    app.calls.scroll = 0;
}

void go_inside(App& app) {
    if (app.screen == Screen::Agents) {
        if (app.steps.open) return;
        if (app.steps.selected) {
            // A cursor that no longer finds a step opens nothing.
            if (selected_step(app) == nullptr) return;
            app.steps.open = true;
            app.steps.scroll = 0;
            return;
        }
        const AgentRun* run = current_run(app);
        if (run == nullptr || run->steps.empty()) return;
        // The current run may only be the list's default, so its key is stored to hold the focus
        // on it. The check above ensures that it has a step, without which `size() - 1` would
        // wrap.
        app.runs.selected = run->key;
        app.steps.selected = run->steps.size() - 1;
    } else if (app.screen == Screen::Calls) {
        if (app.calls.open) return;
        const CallRecord* call = current_call(app);
        if (call == nullptr) return;
        app.calls.selected = call->key;
        app.calls.open = true;
        app.calls.scroll = 0;
    }
}

void open(App& app, const RowKey& key) {
    // Saved before anything below changes the filters or the screen, since going back restores
    // these values.
    app.back_stack.push_back(BackEntry{key, app.function_filter, app.failures_only, app.screen});
    app.failures_only = false;
    // Must come before the switch: it clears the step cursor, which opening a step then sets.
    leave_focus(app);
    switch (key.kind) {
        case RowKey::Kind::Run:
            app.runs.selected = key.text;
            app.screen = Screen::Agents;
            break;
        case RowKey::Kind::Step:
            app.runs.selected = key.text;
            app.steps.selected = key.index;
            app.screen = Screen::Agents;
            break;
        case RowKey::Kind::Call:
            app.function_filter.reset();
            app.calls.selected = key.text;
            app.screen = Screen::Calls;
            break;
        case RowKey::Kind::Function:
            app.function_filter = key.text;
            // The call selected before may belong to another function, so its key is dropped with
            // the change of filter.
            app.calls.selected.reset();
            app.screen = Screen::Calls;
            break;
    }
}

// The order of the branches is the order of undoing. With a step open in a run reached from the
// Overview, the first call closes the step, the second drops the step cursor and the third returns
// to the Overview with its filters.
void go_back(App& app) {
    if (app.screen == Screen::Agents && app.steps.open) {
        app.steps.open = false;
        app.steps.scroll = 0;
    } else if (app.screen == Screen::Agents && app.steps.selected) {
        app.steps.selected.reset();
    } else if (app.screen == Screen::Calls && app.calls.open) {
        app.calls.open = false;
        app.calls.scroll = 0;
    } else if (!app.back_stack.empty()) {
        // Moved out before the pop, which destroys the element on the stack.
        BackEntry entry = std::move(app.back_stack.back());
        app.back_stack.pop_back();
        app.screen = entry.screen;
        app.function_filter = std::move(entry.function_filter);
        app.failures_only = entry.failures_only;
        // The row that was opened is selected again where it was opened.
        if (entry.screen == Screen::Timeline) {
            app.timeline.rows.selected = std::move(entry.opened);
        } else {
            app.rows.selected = std::move(entry.opened);
        }
    } else if (app.function_filter) {
        app.function_filter.reset();
        app.failures_only = false;
    } else if (app.failures_only) {
        app.failures_only = false;
    } else if (app.search) {
        app.search.reset();
    } else if (app.rows.selected) {
        app.rows.selected.reset();
    } else if (app.screen != Screen::Overview) {
        go_to_screen(app, Screen::Overview);
    }
}

}  // namespace vw
