// The search prompt's line editing: the editor's moves and erasures over whole characters, and the
// keys of the prompt that set them off, Ctrl and Alt never typing their letter.
#include "app/line_edit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/input_handling.hpp"
#include "app_test_support.hpp"

namespace vw {
namespace {

using test::app_for;
using test::t0;

// Each row edits a copy of its line and compares text and cursor together, so an edit that changes
// the right text but misplaces the cursor fails. Cursors are byte offsets: in "a界b" the wide
// character fills bytes 1 to 3, so Left from 4 lands on 1. Two rows start from cursors that fit no
// character boundary: 9 in "abc" counts as 3, and 2 in "aé", inside the é, steps back to 1 before
// the erasure.
TEST(LineEdit, EachEditFromATableOfLinesAndCursors) {
    struct Case {
        const char* name;
        EditedLine from;
        LineEdit edit;
        EditedLine to;
    };
    // "é" and "界" take two and three bytes: the cursor steps over them whole.
    const std::vector<Case> cases = {
        {"left", {"abc", 2}, LineEdit::Left, {"abc", 1}},
        {"left at the start", {"abc", 0}, LineEdit::Left, {"abc", 0}},
        {"left over a wide character", {"a界b", 4}, LineEdit::Left, {"a界b", 1}},
        {"right", {"abc", 1}, LineEdit::Right, {"abc", 2}},
        {"right over é", {"aéb", 1}, LineEdit::Right, {"aéb", 3}},
        {"right at the end", {"abc", 3}, LineEdit::Right, {"abc", 3}},
        {"start", {"abc", 2}, LineEdit::Start, {"abc", 0}},
        {"end", {"abc", 1}, LineEdit::End, {"abc", 3}},
        {"backspace in the middle", {"abc", 2}, LineEdit::EraseBack, {"ac", 1}},
        {"backspace at the start", {"abc", 0}, LineEdit::EraseBack, {"abc", 0}},
        {"backspace over é", {"aé", 3}, LineEdit::EraseBack, {"a", 1}},
        {"delete in the middle", {"abc", 1}, LineEdit::EraseHere, {"ac", 1}},
        {"delete at the end", {"abc", 3}, LineEdit::EraseHere, {"abc", 3}},
        {"delete a wide character", {"a界b", 1}, LineEdit::EraseHere, {"ab", 1}},
        {"word at the end", {"find the cat", 12}, LineEdit::EraseWord, {"find the ", 9}},
        {"word and the spaces after it", {"find the  ", 10}, LineEdit::EraseWord, {"find ", 5}},
        {"word in the middle", {"find thecat", 8}, LineEdit::EraseWord, {"find cat", 5}},
        {"word at the start", {"find", 0}, LineEdit::EraseWord, {"find", 0}},
        {"only spaces", {"   ", 3}, LineEdit::EraseWord, {"", 0}},
        {"to the end", {"find the cat", 5}, LineEdit::EraseToEnd, {"find ", 5}},
        {"everything", {"find the cat", 5}, LineEdit::EraseAll, {"", 0}},
        {"a cursor beyond the text", {"abc", 9}, LineEdit::EraseBack, {"ab", 2}},
        {"a cursor inside a character", {"aé", 2}, LineEdit::EraseHere, {"a", 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditedLine line = c.from;
        // Erasing a word first skips the spaces before the cursor, then the word: "find the  " at
        // 10 passes two spaces, then "the", and stops at 5, keeping the space after "find". Text
        // after the cursor is kept, as when "find thecat" at 8 becomes "find cat".
        edit_line(line, c.edit);
        EXPECT_EQ(line, c.to);
    }
}

TEST(LineEdit, TypingGoesInAtTheCursorWithinTheLimit) {
    EditedLine line{"ac", 1};
    type_into_line(line, U'b', 10);
    EXPECT_EQ(line, (EditedLine{"abc", 2}));
    // The limit counts bytes, not characters: three bytes and three more make six, within 10, and
    // the cursor moves from 2 to 5, past the whole character. A character that doesn't fit is
    // refused whole, leaving text and cursor as they were.
    type_into_line(line, U'界', 10);
    EXPECT_EQ(line, (EditedLine{"ab界c", 5}));
    type_into_line(line, U'é', 7);  // two more bytes would make eight
    EXPECT_EQ(line, (EditedLine{"ab界c", 5}));
}

// Keys typed into the open prompt, from "find the cat" with the cursor at its end.
TEST(SearchPromptKeys, EditTheLineAsAShellDoes) {
    constexpr Modifiers ctrl{true, false, false};
    constexpr Modifiers alt{false, true, false};
    // The line expected after all the keys of a case. The text is plain ASCII, so the byte cursor
    // is also a count of characters.
    struct Case {
        const char* name;
        std::vector<KeyEvent> keys;
        std::string text;
        std::size_t cursor;
    };
    const auto ch = [](char32_t c, Modifiers m = {}) { return KeyEvent::character(c, m); };
    const auto key = [](KeyCode code) { return KeyEvent::key(code); };
    // The cursor starts at 12. Two Lefts take it to 10, where Backspace erases the 'c' at 9 and
    // leaves "find the at". Ctrl+W twice goes through "find the " at 9 to "find " at 5.
    const std::vector<Case> cases = {
        {"ctrl a then a letter", {ch(U'a', ctrl), ch(U'x')}, "xfind the cat", 1},
        {"home then delete", {key(KeyCode::Home), key(KeyCode::Delete)}, "ind the cat", 0},
        {"left twice then backspace",
         {key(KeyCode::Left), key(KeyCode::Left), key(KeyCode::Backspace)},
         "find the at",
         9},
        {"ctrl a, right, ctrl e", {ch(U'a', ctrl), key(KeyCode::Right), ch(U'e', ctrl)}, "find the cat", 12},
        {"end after home", {key(KeyCode::Home), key(KeyCode::End), ch(U'!')}, "find the cat!", 13},
        {"ctrl w twice", {ch(U'w', ctrl), ch(U'w', ctrl)}, "find ", 5},
        {"ctrl u", {ch(U'u', ctrl)}, "", 0},
        {"ctrl k from the middle", {ch(U'a', ctrl), key(KeyCode::Right), ch(U'k', ctrl)}, "f", 1},
        {"ctrl and alt letters type nothing",
         {ch(U'x', ctrl), ch(U'b', alt), ch(U'/', alt), ch(U'f', ctrl)},
         "find the cat",
         12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App app = app_for(SourceKind::EventsFile);
        // Calls has a neighbouring screen on both sides, so an arrow that escaped the prompt in
        // either direction would change the screen.
        app.screen = Screen::Calls;
        // The prompt must be open before the letters come: outside it, letters are commands of
        // their own, such as 'q' to quit or 'o' for the output.
        handle_key(app, ch(U'/'), t0());
        // The text is wrapped in a string because a loop over the bare literal would also type its
        // terminating null character.
        for (const char32_t typed : std::u32string(U"find the cat")) handle_key(app, ch(typed), t0());
        for (const KeyEvent& k : c.keys) handle_key(app, k, t0());
        // Has to hold before the next line reads the optional. It also shows that none of the
        // editing keys closed the prompt.
        ASSERT_TRUE(app.search_prompt.has_value());
        EXPECT_EQ(*app.search_prompt, c.text);
        EXPECT_EQ(app.search_cursor, c.cursor);
        EXPECT_EQ(app.screen, Screen::Calls);  // the arrows move in the prompt, not between screens
    }
}

}  // namespace
}  // namespace vw
