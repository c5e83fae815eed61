#include "app/tick.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "app/end_of_run.hpp"
#include "source/event_source.hpp"

namespace vw {

void tick(App& app, double now_wall, MonoTime now_monotonic) {
    if (app.tick_count < std::numeric_limits<decltype(app.tick_count)>::max()) ++app.tick_count;

    SourcePoll poll = poll_source(app.source, PollTime{now_wall, now_monotonic});
    if (app.paused) {
        app.held_events.reserve(app.held_events.size() + poll.events.size());
        for (Event& event : poll.events) app.held_events.push_back(std::move(event));
    } else {
        for (Event& event : poll.events) app.state.apply_event(std::move(event));
    }

    // A replay's clock may be infinite or NaN (a fixed clock of +inf plays everything); the
    // events' own last time stands in for it then.
    const double clock = std::isfinite(poll.clock) ? poll.clock : app.state.last_time();
    if (!app.ended_at && app.held_events.empty() && source_ended(app.source)) {
        app.ended_at = clock;
        end_of_run(app, now_monotonic);
    }
    app.state.set_now(app.ended_at ? *app.ended_at : clock);

    tick_status(app, now_monotonic);
}

}  // namespace vw
