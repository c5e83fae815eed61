// The dashboard display: the terminal in full-screen mode, the loop (take in events, draw a frame,
// wait for input and handle it) until the user quits, and the end of the run: the terminal
// restored, a still running program given time and then stopped, its output and the report printed.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>

#include "app/app.hpp"
#include "main/dashboard_signals.hpp"
#include "sys/error.hpp"
#include "terminal/terminal.hpp"

namespace vw {

// What the dashboard uses besides the App and the terminal; tests replace the parts that touch
// the process.
struct DashboardEnv {
    int out_fd = STDOUT_FILENO;  // the program's standard output lines, after the run
    int err_fd = STDERR_FILENO;  // notes, the program's standard error lines, the run report
    std::function<PendingSignals()> signals = take_pending_signals;
    std::function<void()> stop_process = stop_this_process;  // for a job stop from outside
    std::chrono::milliseconds input_wait{100};               // the loop's pace
    std::chrono::milliseconds grace{5000};                   // for a still running program to exit at the end
    std::chrono::milliseconds exit_check{50};                // how often the exit is checked meanwhile
    std::chrono::milliseconds output_wait{1000};             // for the output readers to reach the end of their pipes
    // Whether writing after the dashboard (the output, the report) stops waiting for a terminal
    // that does not read: once the run is asked to end.
    std::function<bool()> give_up_writing = end_requested;
};

// The whole dashboard on the process's terminal: signals noted, the terminal set up (an error
// "failed to initialize terminal" with its cause when it cannot be), the loop and the end.
// Returns the exit status: the source's (run_status), or 128 + N when signal N (SIGTERM, SIGHUP,
// a SIGINT sent by a process) ended the run; a terminal that can no longer be read or written
// (written on standard error) ends it as SIGHUP does; a source that fails (a replay whose
// recording cannot be loaded) ends it with its error, once the terminal is restored. A launched
// program still running is asked to stop and awaited, and killed after the grace period, before
// this returns.
Result<std::uint32_t> run_dashboard(App& app);

// The loop and the end of the run over a terminal already set up; it is closed before this returns.
Result<std::uint32_t> run_dashboard(App& app, Terminal& terminal, const DashboardEnv& env);

}  // namespace vw
