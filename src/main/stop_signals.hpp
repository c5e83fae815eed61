// The signals that end a plain run (SIGINT, SIGTERM, SIGHUP): their handlers only note the signal
// and wake the loop's sleep; the loop notices and ends the run after releasing the source.
#pragma once

#include <chrono>

#include "fmt/error.hpp"

namespace vw {

// Installs the handlers (once per process; later calls do nothing) and ignores SIGPIPE, so that a
// closed standard output shows up as EPIPE from write instead of killing the process before the
// source is released. A launched program gets default dispositions back when it is spawned.
Status install_stop_signals();

// The number of the first stop signal received since installation, or 0.
int stop_signal();

// Sleeps up to `limit`, returning early when a stop signal arrives (also one that arrived just
// before the call, so none is missed between checking and sleeping).
void sleep_unless_stopped(std::chrono::milliseconds limit);

}  // namespace vw
