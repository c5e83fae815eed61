// Dashboard signal handlers: atomic notes for the loop, and the failure hooks.
#include "main/dashboard_signals.hpp"

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>

#include "sys/signals.hpp"
#include "terminal/failsafe.hpp"

namespace vw {

namespace {

// A signal handler can reach nothing but process-wide state: these notes are the only such
// values here, written by the handlers and taken by the loop.
std::atomic<int> g_terminate{0};
std::atomic<unsigned> g_interrupts{0};
std::atomic<bool> g_stop{false};
std::atomic<bool> g_continued{false};
std::atomic<bool> g_notes_installed{false};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free,
              "used from a signal handler");

extern "C" void on_dashboard_signal(int sig, siginfo_t* info, void*) {
    const int saved = errno;
    // Raw mode makes a typed Ctrl+C a key; a typed one arrives as a signal only while the terminal
    // is not in raw mode (before the dashboard starts, or while the program is awaited at its end).
    // Any other SIGINT was sent by a process, and ends the run as SIGTERM does.
    const bool typed = sig == SIGINT && info != nullptr && info->si_code == SI_KERNEL;
    switch (sig) {
        case SIGTERM:
        case SIGHUP:
        case SIGINT: {
            if (typed) {
                g_interrupts.fetch_add(1);
                break;
            }
            int none = 0;
            g_terminate.compare_exchange_strong(none, sig);
            break;
        }
        case SIGTSTP: g_stop.store(true); break;
        case SIGCONT: g_continued.store(true); break;
        default: break;
    }
    errno = saved;
}

// The failure hooks and what they hand over to.
constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int fatal_signal_count = sizeof fatal_signals / sizeof fatal_signals[0];
posix::SignalDisposition g_previous[fatal_signal_count];
std::terminate_handler g_previous_terminate = nullptr;
std::atomic<bool> g_hooks_installed{false};

extern "C" void on_fatal_signal(int sig, siginfo_t* info, void*) {
    restore_terminal_now();
    for (int i = 0; i < fatal_signal_count; ++i) {
        if (fatal_signals[i] == sig) posix::restore_signal(sig, g_previous[i]);
    }
    // A fault returns to the faulting instruction, which faults again under the previous handler
    // (a sanitizer's report, or the default core dump). A signal that was sent (kill, raise, abort)
    // is sent again: blocked until this handler returns, it then meets the previous disposition.
    if (info == nullptr || info->si_code <= 0) posix::raise_signal(sig);
}

[[noreturn]] void on_terminate() {
    restore_terminal_now();
    if (g_previous_terminate != nullptr) g_previous_terminate();
    std::abort();
}

Error signal_error(const Error& cause) { return cause.wrap("can't set up signal handling"); }

}  // namespace

Status install_failure_hooks() {
    if (g_hooks_installed.exchange(true)) return ok_status();
    g_previous_terminate = std::set_terminate(on_terminate);
    for (int i = 0; i < fatal_signal_count; ++i) {
        // Without SA_RESTART: the handler never returns to a call it interrupted.
        auto handled = posix::handle_signal(fatal_signals[i], on_fatal_signal, posix::InterruptedCalls::Fail);
        if (!handled) return signal_error(handled.error());
        g_previous[i] = *handled;
    }
    return ok_status();
}

Status install_dashboard_signals() {
    if (Status hooks = install_failure_hooks(); !hooks) return hooks;
    if (g_notes_installed.exchange(true)) return ok_status();
    for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGTSTP, SIGCONT}) {
        auto handled = posix::handle_signal(sig, on_dashboard_signal, posix::InterruptedCalls::Restart);
        if (!handled) return signal_error(handled.error());
    }
    if (auto ignored = posix::ignore_signal(SIGPIPE); !ignored) return signal_error(ignored.error());
    return ok_status();
}

PendingSignals take_pending_signals() {
    PendingSignals p;
    p.terminate = g_terminate.load();
    p.interrupts = g_interrupts.exchange(0);
    p.stop = g_stop.exchange(false);
    p.continued = g_continued.exchange(false);
    return p;
}

bool end_requested() { return g_terminate.load() != 0 || g_interrupts.load() != 0; }

void stop_this_process() {
    // Not stopped (SIGTSTP could not be made to stop): the loop goes on as if continued at once.
    posix::stop_as_job();
}

}  // namespace vw
