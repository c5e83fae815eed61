/*
 * Moves between the dashboard's tabs: the kind of source picks the tab list, step_screen counts
 * within it, and go_to_screen makes the change and drops the way back.
 */
#include "app/screens_nav.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace vw {

namespace {

constexpr std::array<Screen, 5> with_output = {Screen::Overview, Screen::Agents, Screen::Calls, Screen::Summary,
                                               Screen::Output};
constexpr std::array<Screen, 4> without_output = {Screen::Overview, Screen::Agents, Screen::Calls,
                                                  Screen::Summary};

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
    // Adding count makes a negative remainder a valid index: with five tabs, Overview (0) by -1
    // gives -1, then 4, which is Output.
    const std::ptrdiff_t next = ((at + delta % count) % count + count) % count;
    go_to_screen(app, screens[static_cast<std::size_t>(next)]);
}

void go_to_screen(App& app, Screen screen) {
    // Must come before the clear, or choosing the current tab would empty the back stack.
    if (screen == app.screen) return;
    app.back_stack.clear();
    app.screen = screen;
}

}  // namespace vw
