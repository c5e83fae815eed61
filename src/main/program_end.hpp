// The end of a launched program that is still running when the run ends: asked to stop, awaited
// for a while with a note on standard error, killed if it will not go, so that nothing launched
// outlives vorda-watch and its events file is deleted only once it has ended.
#pragma once

#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "source/program_run.hpp"

namespace vw {

inline constexpr const char* program_wait_note = "Waiting for the program to stop (Ctrl+C to force it)…";

struct ProgramWait {
    std::chrono::milliseconds grace{5000};      // before the program is killed
    std::chrono::milliseconds check{50};        // how often its exit is checked meanwhile
    std::chrono::milliseconds note_after{250};  // a program that ends this soon goes without a note
    int err_fd = STDERR_FILENO;                 // where the note goes
    // How many requests to force the stop (Ctrl+C, a signal) have arrived so far; each new one
    // kills the program at once.
    std::function<unsigned()> force_requests = [] { return 0u; };
    // Sleeps up to the given time, or less once force_requests() passes the given count.
    std::function<void(std::chrono::milliseconds, unsigned)> sleep = [](std::chrono::milliseconds d, unsigned) {
        std::this_thread::sleep_for(d);
    };
};

// The wait of the displays that use the plain stop signals (plain mode, the screen dump): each
// new stop signal forces the stop, and sleeps end early when one arrives.
ProgramWait stop_signal_wait();

// Waits for a program that has not been seen to exit (and that has been asked to stop): checks
// every `check` for up to `grace`, then kills it and waits without limit. While it waits longer
// than `note_after` it says so once on `err_fd`.
void await_program_exit(ProgramRun& program, const ProgramWait& wait);

}  // namespace vw
