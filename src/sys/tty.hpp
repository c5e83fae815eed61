// A terminal device's settings and window size: tcgetattr(3), tcsetattr(3) and the TIOCGWINSZ
// ioctl(2), wrapped once.
#pragma once

#include <termios.h>

#include <cstdint>

#include "sys/error.hpp"

namespace vw::posix {

// tcgetattr(3): the settings of the terminal open on `fd`.
Result<termios> terminal_settings(int fd);

// tcsetattr(3), TCSANOW: the settings apply at once, without waiting for output to drain. EINTR
// is retried.
Status set_terminal_settings(int fd, const termios& settings);

// The same for a restore from a signal handler: async-signal-safe, false when it failed.
bool restore_terminal_settings(int fd, const termios& settings) noexcept;

// The size the terminal on `fd` says its window has (TIOCGWINSZ); a terminal that does not know
// it says 0 by 0.
struct WindowSize {
    std::uint16_t columns = 0;
    std::uint16_t rows = 0;
};
Result<WindowSize> window_size(int fd);

}  // namespace vw::posix
