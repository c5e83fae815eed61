/*
 * Edits one line of UTF-8 text around a byte cursor. Both entry points bring the cursor within the
 * text and back to a character's first byte before using it; moves and erasures then find their
 * ends by stepping over continuation bytes, those of the form 10xxxxxx.
 */
#include "app/line_edit.hpp"

#include <algorithm>

#include "text/utf8.hpp"

namespace vw {

namespace {

bool continuation(const std::string& s, std::size_t at) {
    return at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80;
}

// The start of the character before `at` (0 at the start).
std::size_t before(const std::string& s, std::size_t at) {
    if (at == 0) return 0;
    --at;
    while (at > 0 && continuation(s, at)) --at;
    return at;
}

// The start of the character after the one at `at` (the length at the end).
std::size_t after(const std::string& s, std::size_t at) {
    if (at >= s.size()) return s.size();
    ++at;
    while (continuation(s, at)) ++at;
    return at;
}

bool space_before(const std::string& s, std::size_t at) { return at > 0 && (s[at - 1] == ' ' || s[at - 1] == '\t'); }

}  // namespace

void edit_line(EditedLine& line, LineEdit edit) {
    std::string& s = line.text;
    std::size_t& at = line.cursor;
    at = std::min(at, s.size());
    while (continuation(s, at)) --at;
    switch (edit) {
        case LineEdit::Left: at = before(s, at); break;
        case LineEdit::Right: at = after(s, at); break;
        case LineEdit::Start: at = 0; break;
        case LineEdit::End: at = s.size(); break;
        case LineEdit::EraseBack: {
            // The old cursor is still needed for the length, so the new one waits in `from`: with
            // "aé" and the cursor at 3, `from` is 1 and two bytes go.
            const std::size_t from = before(s, at);
            s.erase(from, at - from);
            at = from;
            break;
        }
        case LineEdit::EraseHere: s.erase(at, after(s, at) - at); break;
        // The spaces go first, then the word: "git push" with two trailing spaces and the cursor
        // at 10 steps to 8, then to 4, leaving "git " with its space.
        case LineEdit::EraseWord: {
            std::size_t from = at;
            while (space_before(s, from)) --from;
            while (from > 0 && !space_before(s, from)) from = before(s, from);
            s.erase(from, at - from);
            at = from;
            break;
        }
        case LineEdit::EraseToEnd: s.erase(at); break;
        case LineEdit::EraseAll:
            s.clear();
            at = 0;
            break;
    }
}

void type_into_line(EditedLine& line, char32_t c, std::size_t limit) {
    std::string more;
    append_utf8(more, c);
    // The limit counts bytes and a character goes in whole or not at all: with 3 bytes held and a
    // limit of 4, a two-byte character is refused, leaving even the cursor untouched.
    if (line.text.size() + more.size() > limit) return;
    line.cursor = std::min(line.cursor, line.text.size());
    while (continuation(line.text, line.cursor)) --line.cursor;
    line.text.insert(line.cursor, more);
    line.cursor += more.size();
}

}  // namespace vw
