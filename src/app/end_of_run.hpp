// What the dashboard does once the run has ended: the report on the Summary screen.
#pragma once

#include "app/app.hpp"
#include "app/status.hpp"

namespace vw {

// Called once, when the loop first sees the source ended with no held events. Unless it is a
// replay that produced neither calls nor agent runs: shows the Summary screen (emptying the back
// stack when the screen changes), closes the quit dialog and says that the program has ended.
void end_of_run(App& app, MonoTime now);

}  // namespace vw
