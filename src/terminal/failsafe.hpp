// Restoring the terminal where the terminal library cannot be used (a signal handler, a terminate
// handler): the reset sequences and the shell's terminal settings kept from set-up, written back
// with async-signal-safe calls only.
#pragma once

#include <termios.h>

#include <string_view>

namespace vw {

// Keeps what restore_terminal_now() writes: `reset` (at most 1024 bytes; longer is cut) to `fd`,
// then `settings` applied to `fd`. Called by the terminal while it enters full-screen mode.
void arm_terminal_failsafe(int fd, std::string_view reset, const termios& settings);

// The terminal has been restored the ordinary way: restore_terminal_now() does nothing from now.
void disarm_terminal_failsafe();

// Async-signal-safe: writes the reset sequences and applies the saved settings, once per arming;
// does nothing when nothing is armed. Safe to call from any thread and from several at once.
void restore_terminal_now() noexcept;

}  // namespace vw
