// One intake step of a display's loop: new events from the source, applied or held while paused,
// the end of the source noticed once, the state's clock set and an old status message dropped.
#pragma once

#include "app/app.hpp"
#include "app/status.hpp"

namespace vw {

// `now_wall` (seconds since the Unix epoch) and `now_monotonic` are read once by the caller's
// loop. The first tick that finds the source ended with no held events records `ended_at` and
// carries out the dashboard's end of the run; from then on the state's clock stays there.
void tick(App& app, double now_wall, MonoTime now_monotonic);

}  // namespace vw
