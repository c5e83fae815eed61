/*
 * Switches the display between paused and live; resuming feeds the held events to the state.
 */
#include "app/pause.hpp"

#include <utility>

namespace vw {

void toggle_pause(App& app, MonoTime now) {
    if (!app.paused) {
        app.paused = true;
        set_status(app, "Paused: the program keeps running and its events wait here. Press p to resume.", now);
        return;
    }
    app.paused = false;
    std::vector<Event> held = std::move(app.held_events);
    // A moved-from vector has no promised contents, hence the clear.
    app.held_events.clear();
    for (Event& event : held) app.state.apply_event(std::move(event));
    set_status(app, "Resumed.", now);
}

}  // namespace vw
