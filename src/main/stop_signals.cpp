// Stop signals through a self-pipe: the handler writes one byte, the sleep polls the pipe.
#include "main/stop_signals.hpp"

#include <poll.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "sys/posix.hpp"
#include "sys/signals.hpp"

namespace vw {

namespace {

// A signal handler can reach nothing but process-wide state: these three are the only such
// values in the program, written once at installation or by the handler.
std::atomic<int> g_signal{0};
std::atomic<bool> g_typed{false};
std::atomic<unsigned> g_count{0};
int g_wake_read = -1;
int g_wake_write = -1;

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free,
              "used from a signal handler");

extern "C" void on_stop_signal(int sig, siginfo_t* info, void*) {
    const int saved = errno;
    int expected = 0;
    // The terminal driver sends a typed Ctrl+C from the kernel; kill(2) and friends do not.
    if (g_signal.compare_exchange_strong(expected, sig)) {
        g_typed.store(sig == SIGINT && info != nullptr && info->si_code == SI_KERNEL);
    }
    g_count.fetch_add(1);
    if (g_wake_write >= 0) {
        const char byte = 1;
        // A full pipe already holds a wake-up; nothing is lost when this write fails.
        posix::write_once(g_wake_write, &byte, 1);
    }
    errno = saved;
}

}  // namespace

Status install_stop_signals() {
    if (g_wake_read >= 0) return ok_status();
    Result<std::pair<posix::UniqueFd, posix::UniqueFd>> wake = posix::make_pipe(posix::PipeEnds::NonBlocking);
    if (!wake) return wake.error().wrap("can't set up signal handling");
    // Kept for the life of the process: a handler may write to it at any time.
    g_wake_read = wake->first.release();
    g_wake_write = wake->second.release();

    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        if (auto handled = posix::handle_signal(sig, on_stop_signal, posix::InterruptedCalls::Restart); !handled) {
            return handled.error().wrap("can't set up signal handling");
        }
    }
    if (auto ignored = posix::ignore_signal(SIGPIPE); !ignored)
        return ignored.error().wrap("can't set up signal handling");
    return ok_status();
}

int stop_signal() { return g_signal.load(); }

bool stop_signal_typed() { return g_typed.load(); }

unsigned stop_signal_count() { return g_count.load(); }

void sleep_unless_stopped(std::chrono::milliseconds limit, int wake_fd) { sleep_unless_signalled(limit, 0, wake_fd); }

void sleep_unless_signalled(std::chrono::milliseconds limit, unsigned seen, int wake_fd) {
    if (stop_signal_count() > seen) return;
    // Not installed (unit tests): only the source wakes the sleep.
    pollfd fds[2] = {{wake_fd, POLLIN, 0}, {g_wake_read, POLLIN, 0}};
    const nfds_t count = g_wake_read >= 0 ? 2 : 1;
    // EINTR (another signal) only shortens the sleep, which the loops tolerate. A negative
    // descriptor is left out by poll itself.
    posix::poll_many(fds, count, static_cast<int>(limit.count()));
    if (g_wake_read < 0) return;
    // Drain the wake-ups so that the next sleep waits again; the signals themselves stay counted.
    char buf[64];
    for (;;) {
        const Result<std::optional<size_t>> n = posix::read_ready(g_wake_read, buf, sizeof buf);
        if (!n || !n->has_value() || **n == 0) break;
    }
}

}  // namespace vw
