// The failsafe restore: fixed storage written before arming, read by whichever handler runs.
#include "terminal/failsafe.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "sys/posix.hpp"
#include "sys/tty.hpp"

namespace vw {

namespace {

constexpr size_t max_reset = 1024;

// A handler can reach nothing but process-wide storage. The bytes and settings are written only
// while disarmed and published by the release store of g_armed.
char g_reset[max_reset];
size_t g_reset_size = 0;
int g_fd = -1;
termios g_settings{};
std::atomic<bool> g_armed{false};

static_assert(std::atomic<bool>::is_always_lock_free, "used from a signal handler");

}  // namespace

void arm_terminal_failsafe(int fd, std::string_view reset, const termios& settings) {
    g_armed.store(false, std::memory_order_seq_cst);
    g_reset_size = std::min(reset.size(), max_reset);
    std::memcpy(g_reset, reset.data(), g_reset_size);
    g_fd = fd;
    g_settings = settings;
    g_armed.store(true, std::memory_order_release);
}

void disarm_terminal_failsafe() { g_armed.store(false, std::memory_order_seq_cst); }

void restore_terminal_now() noexcept {
    // The exchange lets exactly one caller restore, even when a crash handler and a terminate
    // handler race on two threads.
    if (!g_armed.exchange(false, std::memory_order_acq_rel)) return;
    const int saved_errno = errno;
    size_t done = 0;
    while (done < g_reset_size) {
        const posix::Written n = posix::write_once(g_fd, g_reset + done, g_reset_size - done);
        if (n.error != 0) break;  // nothing more can be done from here
        done += n.bytes;
    }
    posix::restore_terminal_settings(g_fd, g_settings);
    errno = saved_errno;
}

}  // namespace vw
