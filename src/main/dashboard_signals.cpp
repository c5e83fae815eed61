// Dashboard signal handlers: atomic notes for the loop, and the failure hooks.
#include "main/dashboard_signals.hpp"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "sys/posix.hpp"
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
struct sigaction g_previous[fatal_signal_count];
std::terminate_handler g_previous_terminate = nullptr;
std::atomic<bool> g_hooks_installed{false};

extern "C" void on_fatal_signal(int sig, siginfo_t* info, void*) {
    restore_terminal_now();
    for (int i = 0; i < fatal_signal_count; ++i) {
        if (fatal_signals[i] == sig) ::sigaction(sig, &g_previous[i], nullptr);
    }
    // A fault returns to the faulting instruction, which faults again under the previous handler
    // (a sanitizer's report, or the default core dump). A signal that was sent (kill, raise, abort)
    // is sent again: blocked until this handler returns, it then meets the previous disposition.
    if (info == nullptr || info->si_code <= 0) ::raise(sig);
}

[[noreturn]] void on_terminate() {
    restore_terminal_now();
    if (g_previous_terminate != nullptr) g_previous_terminate();
    std::abort();
}

Status signal_error() { return Error("can't set up signal handling", posix::errno_text(errno)); }

}  // namespace

Status install_failure_hooks() {
    if (g_hooks_installed.exchange(true)) return ok_status();
    g_previous_terminate = std::set_terminate(on_terminate);
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    for (int i = 0; i < fatal_signal_count; ++i) {
        if (::sigaction(fatal_signals[i], &action, &g_previous[i]) != 0) return signal_error();
    }
    return ok_status();
}

Status install_dashboard_signals() {
    if (Status hooks = install_failure_hooks(); !hooks) return hooks;
    if (g_notes_installed.exchange(true)) return ok_status();
    struct sigaction action {};
    action.sa_sigaction = on_dashboard_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGTSTP, SIGCONT}) {
        if (::sigaction(sig, &action, nullptr) != 0) return signal_error();
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (::sigaction(SIGPIPE, &ignore, nullptr) != 0) return signal_error();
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
    struct sigaction stop_default {};
    stop_default.sa_handler = SIG_DFL;
    sigemptyset(&stop_default.sa_mask);
    struct sigaction ours {};
    ::sigaction(SIGTSTP, &stop_default, &ours);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigset_t old;
    ::pthread_sigmask(SIG_UNBLOCK, &tstp, &old);
    ::raise(SIGTSTP);  // the process stops here until it is continued
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::sigaction(SIGTSTP, &ours, nullptr);
}

}  // namespace vw
