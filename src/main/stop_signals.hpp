// The signals that end a plain run (SIGINT, SIGTERM, SIGHUP): their handlers only note the signal
// and wake the loop's sleep; the loop notices and ends the run after releasing the source.
#pragma once

#include <chrono>

#include "sys/error.hpp"

namespace vw {

// Installs the handlers (once per process; later calls do nothing) and ignores SIGPIPE, so that a
// closed standard output shows up as EPIPE from write instead of killing the process before the
// source is released. A launched program gets default dispositions back when it is spawned.
Status install_stop_signals();

// The number of the first stop signal received since installation, or 0.
int stop_signal();

// Whether that first signal was a Ctrl+C typed at the terminal, which the terminal sends to the
// whole foreground process group (a launched program sharing it has had it too), rather than a
// SIGINT sent by some process to vorda-watch alone.
bool stop_signal_typed();

// How many stop signals have arrived since installation.
unsigned stop_signal_count();

// Sleeps up to `limit`, returning early when a stop signal arrives (also one that arrived just
// before the call, so none is missed between checking and sleeping) or, when `wake_fd` is not -1,
// as soon as that descriptor has something to read.
void sleep_unless_stopped(std::chrono::milliseconds limit, int wake_fd = -1);

// Sleeps up to `limit`, returning early once more than `seen` stop signals have arrived, or when
// `wake_fd` (unless -1) has something to read.
void sleep_unless_signalled(std::chrono::milliseconds limit, unsigned seen, int wake_fd = -1);

}  // namespace vw
