#include "screens/screen_dump.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "app/run_control.hpp"
#include "kit/grid.hpp"
#include "screens/frame.hpp"

namespace vw {

std::string render_text(const App& app, std::uint16_t columns, std::uint16_t rows) {
    // The command line accepts sides up to 65535, but a grid of 65535 × 65535 cells would need
    // about a hundred gigabytes; no terminal is anywhere near 1000 cells on a side.
    Grid grid(std::min(columns, max_dump_side), std::min(rows, max_dump_side));
    (void)draw_frame(app, grid);
    return grid_text(grid);
}

std::string dump_screens(App& app, std::uint16_t columns, std::uint16_t rows, std::optional<double> at,
                         const PollTime& now, std::optional<Screen> only) {
    if (Replay* replay = app.source.replay()) {
        if (at) {
            // Before the first poll the replay's clock rests on its first (earliest) event.
            replay->fix_clock_at(replay->total() > 0 ? replay->clock() + *at : *at);
        } else {
            replay->set_speed(0);
        }
    }
    tick(app, now.wall, now.monotonic);

    // Without mouse reporting the help dialog has no line about selecting text.
    app.mouse = false;
    std::string out;
    if (only) {
        app.screen = *only;
        out += render_text(app, columns, rows);
        out += '\n';
        return out;
    }
    constexpr std::array<Screen, 4> screens = {Screen::Overview, Screen::Agents, Screen::Calls, Screen::Summary};
    for (const Screen screen : screens) {
        app.screen = screen;
        out += render_text(app, columns, rows);
        out += "\n\n";
    }
    app.overlay = Overlay::Help;
    app.screen = Screen::Overview;
    out += render_text(app, columns, rows);
    out += '\n';
    return out;
}

}  // namespace vw
