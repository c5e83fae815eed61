// Turning what the terminal library reads (characters, key codes, mouse reports) into the
// program's own input events. Internal to the terminal backend: its ints are the library's codes.
#pragma once

#include <unordered_map>

#include "terminal/terminal.hpp"

namespace vw {

class TerminalKeys {
public:
    // With the screen set up: registers the Home, End and arrow sequences that terminal
    // descriptions often miss, and learns the codes the library gave to cursor keys with modifiers.
    void set_up();

    // A character read as such (not a key code). Control characters become their keys: Enter,
    // Tab, Backspace, Esc, and the letter with ctrl for the others (0x03 is Ctrl+C).
    static TerminalInput character(char32_t ch);

    // A key code (the library's KEY_ values); the mouse and resize codes are handled by the caller.
    TerminalInput key_code(int code) const;

    // The pending mouse report: button-1 presses and the wheel; anything else is ignored.
    static TerminalInput mouse();

private:
    std::unordered_map<int, KeyEvent> modified_;  // codes of keys with modifiers, learnt at set-up
};

}  // namespace vw
