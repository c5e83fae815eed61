// The signals of a dashboard run. Their handlers only note what arrived (a request to end, an
// interrupt from outside, a job stop or continue) for the loop to act on; the failure hooks are
// the exception: they restore the terminal, with async-signal-safe calls, before the usual report.
#pragma once

#include "sys/error.hpp"

namespace vw {

struct PendingSignals {
    int terminate = 0;        // SIGTERM, SIGHUP or a SIGINT sent by a process: the first one, 0 if none
    unsigned interrupts = 0;  // Ctrl+C typed while the terminal is not in raw mode
    bool stop = false;        // SIGTSTP: the job is to stop
    bool continued = false;   // SIGCONT: the job has been continued

    bool operator==(const PendingSignals&) const = default;
};

// Notes SIGTERM, SIGHUP, SIGINT, SIGTSTP and SIGCONT from now on, ignores SIGPIPE, and installs
// the failure hooks. Installed before the terminal is set up, so that the terminal library leaves
// these signals to us. Once per process; later calls do nothing.
Status install_dashboard_signals();

// What arrived since the last call: the interrupts, the stop and the continue are taken; the
// request to end stays noted.
PendingSignals take_pending_signals();

// Whether a request to end or an interrupt has arrived, without taking anything.
bool end_requested();

// Stops this process as a job stop from the keyboard would, and returns once it is continued.
void stop_this_process();

// The failure hooks: a terminate handler, and handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and
// SIGABRT, that restore the terminal (mouse reporting first) and then hand over to whatever was
// there before, so that the usual report and exit follow. Once per process.
Status install_failure_hooks();

}  // namespace vw
