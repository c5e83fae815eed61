// The program's own terminal input events: keys and mouse events as plain values. The terminal
// backend produces them; input handling and its tests consume them without any terminal library.
#pragma once

#include <cstdint>

namespace vw {

enum class KeyCode : uint8_t {
    Char,  // a character key; KeyEvent::ch holds it
    Enter,
    Esc,
    Backspace,
    Tab,
    BackTab,  // Shift+Tab, as terminals report it
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
    Insert,
    Delete,
    F,  // a function key; KeyEvent::f_number holds its number (1 for F1)
};

struct Modifiers {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;

    bool operator==(const Modifiers&) const = default;
};

enum class KeyKind : uint8_t { Press, Repeat, Release };

// One key event. A control character typed on the terminal is reported as its lower-case letter
// with ctrl set (byte 0x03 is 'c' with ctrl, i.e. Ctrl+C); Tab, Enter, Esc and Backspace have
// codes of their own. An upper-case letter is its character ('G'), shift or not.
struct KeyEvent {
    KeyCode code = KeyCode::Char;
    char32_t ch = 0;       // with KeyCode::Char
    uint8_t f_number = 0;  // with KeyCode::F
    Modifiers modifiers;
    KeyKind kind = KeyKind::Press;

    static KeyEvent character(char32_t c, Modifiers m = {}) { return KeyEvent{KeyCode::Char, c, 0, m, KeyKind::Press}; }
    static KeyEvent key(KeyCode code, Modifiers m = {}) { return KeyEvent{code, 0, 0, m, KeyKind::Press}; }
    static KeyEvent function_key(uint8_t n, Modifiers m = {}) { return KeyEvent{KeyCode::F, 0, n, m, KeyKind::Press}; }
    static KeyEvent ctrl(char32_t c) { return character(c, Modifiers{true, false, false}); }

    bool operator==(const KeyEvent&) const = default;
};

enum class MouseKind : uint8_t { Press, Release, Drag, Move, WheelUp, WheelDown, WheelLeft, WheelRight };

enum class MouseButton : uint8_t { None, Left, Middle, Right };

// One mouse event at a cell: column and row count from the terminal's top-left corner, from 0.
struct MouseEvent {
    MouseKind kind = MouseKind::Press;
    MouseButton button = MouseButton::None;  // for Press, Release and Drag
    uint16_t column = 0;
    uint16_t row = 0;
    Modifiers modifiers;

    static MouseEvent left_press(uint16_t column, uint16_t row) {
        return MouseEvent{MouseKind::Press, MouseButton::Left, column, row, {}};
    }
    static MouseEvent wheel(MouseKind kind, uint16_t column = 0, uint16_t row = 0) {
        return MouseEvent{kind, MouseButton::None, column, row, {}};
    }

    bool operator==(const MouseEvent&) const = default;
};

}  // namespace vw
