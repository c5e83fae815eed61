// A one-line text field edited as a shell edits its command line: a cursor that moves over whole
// characters, and the keys that erase around it. Pure over the text and the cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vw {

// The text and the cursor's place in it, a byte offset at the start of a character (the text's
// length: after its last character).
struct EditedLine {
    std::string text;
    std::size_t cursor = 0;

    bool operator==(const EditedLine&) const = default;
};

enum class LineEdit : std::uint8_t {
    Left,        // one character back
    Right,       // one character on
    Start,       // Home, Ctrl+A
    End,         // End, Ctrl+E
    EraseBack,   // Backspace: the character before the cursor
    EraseHere,   // Delete: the character under the cursor
    EraseWord,   // Ctrl+W: back over spaces, then over the word before them
    EraseToEnd,  // Ctrl+K: from the cursor to the end
    EraseAll,    // Ctrl+U: the whole line
};

// Applies one edit; a move or erase with nothing to act on changes nothing. A cursor beyond the
// text, or inside a character, is first taken back to the character's start.
void edit_line(EditedLine& line, LineEdit edit);

// Puts `c` in at the cursor and moves the cursor past it, unless the text would grow beyond
// `limit` bytes.
void type_into_line(EditedLine& line, char32_t c, std::size_t limit);

}  // namespace vw
