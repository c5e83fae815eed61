// Terminal settings and window size.
#include "sys/tty.hpp"

#include <sys/ioctl.h>

#include <cerrno>

#include "sys/posix.hpp"

namespace vw::posix {

namespace {

// The one tcsetattr(3) call: the errno of a failure, 0 on success. Async-signal-safe.
int apply_now(int fd, const termios& settings) noexcept {
    for (;;) {
        if (::tcsetattr(fd, TCSANOW, &settings) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

}  // namespace

Result<termios> terminal_settings(int fd) {
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) return Error(errno_text(errno));
    return settings;
}

Status set_terminal_settings(int fd, const termios& settings) {
    if (const int err = apply_now(fd, settings); err != 0) return Error(errno_text(err));
    return ok_status();
}

bool restore_terminal_settings(int fd, const termios& settings) noexcept { return apply_now(fd, settings) == 0; }

Result<WindowSize> window_size(int fd) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return Error(errno_text(errno));
    return WindowSize{ws.ws_col, ws.ws_row};
}

}  // namespace vw::posix
