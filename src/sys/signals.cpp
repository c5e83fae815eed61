// Signal dispositions and the signals this process sends itself.
#include "sys/signals.hpp"

#include <cerrno>

#include "sys/posix.hpp"

namespace vw::posix {

namespace {

// The one sigaction(2) call: the errno of a failure, 0 on success. Async-signal-safe.
int set_action(int sig, const struct sigaction& action, struct sigaction* previous) noexcept {
    // errno is read only on the failure branch, as a successful call gives it no meaning.
    // `previous` may be null, as restore_signal passes it.
    return ::sigaction(sig, &action, previous) == 0 ? 0 : errno;
}

// Builds a string on failure, which allocates, so restore_signal calls set_action directly
// instead.
Result<SignalDisposition> change(int sig, const struct sigaction& action) {
    SignalDisposition previous;
    if (const int err = set_action(sig, action, &previous.action); err != 0) return Error(errno_text(err));
    return previous;
}

struct sigaction plain_action(void (*handler)(int)) {
    // The empty braces zero sa_flags; without SA_SIGINFO the system reads sa_handler, not
    // sa_sigaction.
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    return action;
}

}  // namespace

Result<SignalDisposition> handle_signal(int sig, SignalHandler handler, InterruptedCalls calls) {
    struct sigaction action {};
    action.sa_sigaction = handler;
    sigemptyset(&action.sa_mask);
    // SA_SIGINFO selects the three-argument sa_sigaction set above. With Fail it is the only flag,
    // so an interrupted blocking call returns EINTR.
    action.sa_flags = SA_SIGINFO | (calls == InterruptedCalls::Restart ? SA_RESTART : 0);
    return change(sig, action);
}

Result<SignalDisposition> ignore_signal(int sig) { return change(sig, plain_action(SIG_IGN)); }

Result<SignalDisposition> default_signal(int sig) { return change(sig, plain_action(SIG_DFL)); }

bool restore_signal(int sig, const SignalDisposition& previous) noexcept {
    return set_action(sig, previous.action, nullptr) == 0;
}

void raise_signal(int sig) noexcept { ::raise(sig); }

ThreadHandle this_thread() noexcept { return ::pthread_self(); }

// pthread_kill returns its error number directly, so errno is not consulted.
bool signal_thread(ThreadHandle thread, int sig) noexcept { return ::pthread_kill(thread, sig) == 0; }

Status stop_as_job() {
    // Must precede the unblocking: a SIGTSTP already pending is delivered as soon as it is
    // unblocked, and would run an installed handler instead of stopping the process.
    Result<SignalDisposition> ours = default_signal(SIGTSTP);
    if (!ours) return ours.error();
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigset_t old;
    // pthread_sigmask returns its error rather than setting errno.
    if (const int err = ::pthread_sigmask(SIG_UNBLOCK, &tstp, &old); err != 0) {
        // The default action is already in place here, so this early return has to undo it too.
        restore_signal(SIGTSTP, *ours);
        return Error(errno_text(err));
    }
    ::raise(SIGTSTP);  // the process stops here until it is continued
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    restore_signal(SIGTSTP, *ours);
    return ok_status();
}

}  // namespace vw::posix
