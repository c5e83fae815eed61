// Signal dispositions, signals sent to a thread or to this process, and the job stop: the
// sigaction(2) family wrapped once. The calls marked async-signal-safe allocate nothing and may be
// made from a handler.
#pragma once

#include <pthread.h>
#include <signal.h>

#include "sys/error.hpp"

namespace vw::posix {

// What a handler is given: the signal and, from SA_SIGINFO, who sent it (si_code).
using SignalHandler = void (*)(int sig, siginfo_t* info, void* context);

// A signal's disposition as it was before a change, to be put back with restore_signal.
struct SignalDisposition {
    struct sigaction action {};
};

// Whether a system call that the handler interrupts goes on afterwards (SA_RESTART) or fails with
// EINTR, so that a blocked write or wait returns early.
enum class InterruptedCalls { Restart, Fail };

// sigaction(2): `handler` runs for `sig` with no other signal blocked meanwhile. Gives back what
// was there before.
Result<SignalDisposition> handle_signal(int sig, SignalHandler handler, InterruptedCalls calls);

// sigaction(2) with SIG_IGN, or SIG_DFL: the signal is ignored, or has its default action.
Result<SignalDisposition> ignore_signal(int sig);
Result<SignalDisposition> default_signal(int sig);

// Puts back a disposition that one of the above gave. Async-signal-safe; false when it failed.
bool restore_signal(int sig, const SignalDisposition& previous) noexcept;

// raise(3): sends `sig` to the calling thread. Async-signal-safe.
void raise_signal(int sig) noexcept;

// The calling thread, to be signalled from another one.
using ThreadHandle = pthread_t;
ThreadHandle this_thread() noexcept;

// pthread_kill(3): sends `sig` to `thread` of this process. Async-signal-safe; false when it failed.
bool signal_thread(ThreadHandle thread, int sig) noexcept;

// Stops this process as a job stop from the keyboard does: SIGTSTP with its default action, even
// while a handler is installed or the calling thread blocks it. Returns once the process has been
// continued, with the handler and the thread's signal mask as they were.
Status stop_as_job();

}  // namespace vw::posix
