// Stop requests to a launched program, as Ctrl+C, the quit dialog and its button make them.
#pragma once

#include "app/app.hpp"
#include "source/program_run.hpp"

namespace vw {

// Whether the source is a launched program whose exit has not been seen yet.
bool program_running(const App& app);

// Counts one more stop request and asks the runner to stop the program: the first request
// interrupts it, later ones kill it. The count stays at its largest value rather than wrapping
// back to a gentle stop. A failure to signal is ignored: the exit shows at a later poll or not.
void request_stop(ProgramRun& run);

}  // namespace vw
