/*
 * Tells whether a launched program is still running and passes stop requests on to it, raising the
 * count before calling stop.
 */
#include "app/program_stop.hpp"

#include <cstdint>
#include <limits>

namespace vw {

bool program_running(const App& app) {
    const ProgramRun* run = app.source.program();
    return run != nullptr && !run->exit_code().has_value();
}

void request_stop(ProgramRun& run) {
    if (run.stop_count() < std::numeric_limits<std::uint8_t>::max()) {
        run.set_stop_count(static_cast<std::uint8_t>(run.stop_count() + 1));
    }
    (void)run.stop();
}

}  // namespace vw
