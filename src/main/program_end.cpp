// Awaiting a launched program at the end of a run.
#include "main/program_end.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "app/run_control.hpp"
#include "main/line_writer.hpp"
#include "main/stop_signals.hpp"

namespace vw {

ProgramWait stop_signal_wait() {
    ProgramWait wait;
    wait.force_requests = [] { return stop_signal_count(); };
    wait.sleep = [](std::chrono::milliseconds d, unsigned seen) { sleep_unless_signalled(d, seen); };
    return wait;
}

void await_program_exit(ProgramRun& program, const ProgramWait& wait) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + wait.grace;
    bool noted = false;
    unsigned seen = wait.force_requests();
    while (!program.check_exit()) {
        const unsigned requests = wait.force_requests();
        if (requests > seen) {
            seen = requests;
            request_stop(program);  // the program has been asked once already: this kills it
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) break;
        if (!noted && now - start >= wait.note_after) {
            noted = true;
            // Instead of a blank terminal while the program takes its time; a failure changes nothing.
            // Only as much as the terminal takes at once: one that does not read must not hold
            // up the stop.
            LineWriter err(wait.err_fd, [] { return true; });
            err.line(program_wait_note);
        }
        wait.sleep(wait.check, seen);
    }
    if (program.exit_code()) return;
    // The final stop is always a kill, and the count never wraps back to a gentle one.
    std::uint8_t count = std::max<std::uint8_t>(program.stop_count(), 2);
    if (count < std::numeric_limits<std::uint8_t>::max()) ++count;
    program.set_stop_count(count);
    (void)program.stop();  // errors are ignored: the wait below learns the outcome
    (void)program.wait();
}

}  // namespace vw
