// The dashboard's terminal: full-screen set-up and restore, flushing a cell grid, and reading keys,
// mouse and resizes as the program's own input events. Nothing of the terminal library leaks out.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "kit/grid.hpp"
#include "kit/input_events.hpp"
#include "sys/error.hpp"

namespace vw {

struct TerminalSize {
    std::uint16_t columns = 0;
    std::uint16_t rows = 0;

    bool operator==(const TerminalSize&) const = default;
};

// The terminal changed its size; size() tells the new one, and the next draw repaints everything.
struct ResizeEvent {
    bool operator==(const ResizeEvent&) const = default;
};

// Input that means nothing to the dashboard (an unknown key, a mouse event it does not ask for).
// Returned rather than swallowed, so that a caller draining ready input keeps reading.
struct IgnoredInput {
    bool operator==(const IgnoredInput&) const = default;
};

using TerminalInput = std::variant<KeyEvent, MouseEvent, ResizeEvent, IgnoredInput>;

// How leaving full-screen mode went: the restore (raw mode and the alternate screen left) and
// showing the cursor again, each with its own error.
struct TerminalRestore {
    Status restore = ok_status();
    Status cursor = ok_status();
};

// A terminal in full-screen mode. Everything runs on the thread that opened it.
class Terminal {
public:
    virtual ~Terminal() = default;

    virtual TerminalSize size() const = 0;

    // Shows `grid` from the top-left corner (cells beyond the terminal are cut): only the cells
    // that differ from what is on screen are sent; after a resize or resume, everything.
    virtual Status draw(const Grid& grid) = 0;

    // The last draw was held back, or cut short, because the terminal is not taking what is
    // written to it: draw again at the next turn, though nothing changed.
    virtual bool frame_pending() const { return false; }

    // Waits up to `wait` for one input event; none when nothing arrived in time (a zero wait
    // only looks). An error when the terminal can no longer be read.
    virtual Result<std::optional<TerminalInput>> read_input(std::chrono::milliseconds wait) = 0;

    // Makes the wait of read_input end early, with no input, as soon as `fd` has something to read
    // (the events' pipe, so that it is read as fast as it fills); -1: only the terminal ends it.
    virtual void wake_on(int fd) { (void)fd; }

    // Puts `text` on the system clipboard through the terminal's clipboard sequence (OSC 52, the
    // text in base64). Terminals that do not know the sequence ignore it; whether it arrived
    // cannot be learnt. An error when the terminal can no longer be written.
    virtual Status copy_to_clipboard(std::string_view text) = 0;

    // Gives the terminal back as the shell left it, for a job stop (Ctrl+Z from outside), and
    // takes it again after the job continues, with a full repaint at the next draw.
    virtual Status suspend() = 0;
    virtual Status resume() = 0;

    // The next draw sends every cell, after clearing the screen: for a screen that something
    // else has written over (Ctrl+L).
    virtual void invalidate() {}

    // Mouse reporting off, raw mode and the alternate screen left, the cursor shown. Once; later
    // calls report success and do nothing.
    virtual TerminalRestore close() = 0;
};

struct TerminalOptions {
    bool mouse = true;  // report button-1 presses and the wheel
    // The terminal to use. -1: standard output, and standard input when it is a terminal, else
    // the process's controlling terminal. The descriptors stay open after close().
    int input_fd = -1;
    int output_fd = -1;
    // Standard input carries something else (events): keys come from the controlling terminal.
    bool keys_from_tty = false;
    // The terminal type; none: $TERM.
    std::optional<std::string> term;
};

// Puts the terminal into full-screen mode: raw keys, the alternate screen, hidden cursor,
// 256-colour pairs over the terminal's own default colours (or the no-colour styles on a terminal
// with fewer colours), the key and mouse decoding. The character type is taken from the
// environment, or C.UTF-8 when that is not UTF-8. Until close(), a crash or fatal signal still
// restores the terminal (see terminal_failsafe.hpp). Only one terminal can be open at a time.
Result<std::unique_ptr<Terminal>> open_terminal(const TerminalOptions& options);

}  // namespace vw
