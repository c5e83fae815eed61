// The input decoder over bytes as terminals send them: what each read gives, in order, and what
// waits for more.
#include "terminal/input_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vw {

// Feeds byte strings to an InputDecoder and compares the events that come out, in order, with
// those expected. Most cases are rows of a table run through decode_read, which plays one read:
// feed, take what is complete, settle, take what was held. The last test drives the decoder by
// hand, since it is about what happens between feed and settle. Dropped bytes are expected as
// IgnoredInput, so a table row accounts for them too. PrintTo makes failures readable; it is
// defined in terminal_test.cpp, so both must be linked into one program, and it stands outside the
// unnamed namespace for that reason.
void PrintTo(const TerminalInput& input, std::ostream* os);

namespace {

// The fields are ctrl, alt, shift in that order, so Modifiers{true, true, false} further down is
// Ctrl+Alt.
constexpr Modifiers with_ctrl{true, false, false};
constexpr Modifiers with_alt{false, true, false};
constexpr Modifiers with_shift{false, false, true};

using Events = std::vector<TerminalInput>;

// Everything one read of `bytes` gives, held bytes taken as they stand at the end of it.
Events decode_read(const std::string& bytes) {
    // A fresh decoder for each call, so bytes held by one case cannot run into the next.
    InputDecoder decoder;
    decoder.feed(bytes);
    Events out;
    while (std::optional<TerminalInput> e = decoder.next()) out.push_back(*e);
    // Ends the wait for more bytes: a trailing "\x1b" is held until here and then comes out as
    // Esc, and "\x1b[" as Alt+[. Without it those cases would lack their last event.
    decoder.settle();
    while (std::optional<TerminalInput> e = decoder.next()) out.push_back(*e);
    // Settling has to leave nothing behind, even for a character or sequence cut short.
    EXPECT_FALSE(decoder.held());
    return out;
}

// Column and row count from 0, while terminals report them from 1: a report of 31;2 is expected as
// 30, 1.
MouseEvent mouse(MouseKind kind, MouseButton button, uint16_t column, uint16_t row, Modifiers m = {}) {
    return MouseEvent{kind, button, column, row, m};
}

struct Case {
    const char* name;
    std::string bytes;
    // Compared as a whole list, so an event too many, too few or out of order fails the case.
    Events expected;
};

TEST(InputDecoder, KeysAsTerminalsSendThem) {
    // A control byte plus 0x60 gives its letter: 0x01 is 'a', 0x1a is 'z'. In xterm's form the
    // second parameter is 1 plus shift 1, alt 2 and ctrl 4, so 5 is Ctrl, 2 is Shift and 3 is Alt.
    // The Ctrl+Space case passes a length because its NUL byte would otherwise end the string at
    // once. A doubled Esc depends on what follows: before "[D" it is Alt+Left, before "j" it is
    // Esc and then Alt+j, and alone it is two Escs.
    const std::vector<Case> cases = {
        {"letters", "qG", {KeyEvent::character('q'), KeyEvent::character('G')}},
        {"UTF-8", "é日", {KeyEvent::character(U'é'), KeyEvent::character(U'日')}},
        {"Ctrl+letters are lower-case letters with ctrl",
         "\x01\x05\x0c\x11\x15\x17\x1a",
         {KeyEvent::ctrl('a'), KeyEvent::ctrl('e'), KeyEvent::ctrl('l'), KeyEvent::ctrl('q'), KeyEvent::ctrl('u'),
          KeyEvent::ctrl('w'), KeyEvent::ctrl('z')}},
        {"Ctrl+Space, Ctrl+\\", std::string("\0\x1c", 2), {KeyEvent::ctrl(' '), KeyEvent::ctrl('\\')}},
        {"Enter as CR and LF", "\r\n", {KeyEvent::key(KeyCode::Enter), KeyEvent::key(KeyCode::Enter)}},
        {"Tab", "\t", {KeyEvent::key(KeyCode::Tab)}},
        {"Backspace as DEL and BS", "\x7f\b", {KeyEvent::key(KeyCode::Backspace), KeyEvent::key(KeyCode::Backspace)}},
        {"Shift+Tab", "\x1b[Z", {KeyEvent::key(KeyCode::BackTab)}},
        {"arrows, normal and application mode",
         "\x1b[A\x1b[B\x1bOC\x1bOD",
         {KeyEvent::key(KeyCode::Up), KeyEvent::key(KeyCode::Down), KeyEvent::key(KeyCode::Right),
          KeyEvent::key(KeyCode::Left)}},
        {"Home and End in every form",
         "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
         {KeyEvent::key(KeyCode::Home), KeyEvent::key(KeyCode::End), KeyEvent::key(KeyCode::Home),
          KeyEvent::key(KeyCode::End), KeyEvent::key(KeyCode::Home), KeyEvent::key(KeyCode::End),
          KeyEvent::key(KeyCode::Home), KeyEvent::key(KeyCode::End)}},
        {"Insert, Delete, PgUp, PgDn",
         "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
         {KeyEvent::key(KeyCode::Insert), KeyEvent::key(KeyCode::Delete), KeyEvent::key(KeyCode::PageUp),
          KeyEvent::key(KeyCode::PageDown)}},
        {"F-keys: SS3, VT220, the Linux console",
         "\x1bOP\x1bOS\x1b[15~\x1b[24~\x1b[[A\x1b[[E",
         {KeyEvent::function_key(1), KeyEvent::function_key(4), KeyEvent::function_key(5), KeyEvent::function_key(12),
          KeyEvent::function_key(1), KeyEvent::function_key(5)}},
        {"xterm's modifiers",
         "\x1b[1;5D\x1b[1;2C\x1b[1;3A\x1b[3;5~\x1b[1;5P",
         {KeyEvent::key(KeyCode::Left, with_ctrl), KeyEvent::key(KeyCode::Right, with_shift),
          KeyEvent::key(KeyCode::Up, with_alt), KeyEvent::key(KeyCode::Delete, with_ctrl),
          KeyEvent::function_key(1, with_ctrl)}},
        {"rxvt's modifiers",
         "\x1b[a\x1bOd\x1b[3^\x1b[2$",
         {KeyEvent::key(KeyCode::Up, with_shift), KeyEvent::key(KeyCode::Left, with_ctrl),
          KeyEvent::key(KeyCode::Delete, with_ctrl), KeyEvent::key(KeyCode::Insert, with_shift)}},
        {"the keypad in application mode",
         "\x1bOq\x1bOM\x1bOk",
         {KeyEvent::character('1'), KeyEvent::key(KeyCode::Enter), KeyEvent::character('+')}},
        {"Alt+key is the key with alt",
         "\x1b/\x1bj\x1b\x01\x1b\r\x1b\xc3\xa9",
         {KeyEvent::character('/', with_alt), KeyEvent::character('j', with_alt),
          KeyEvent::character('a', Modifiers{true, true, false}), KeyEvent::key(KeyCode::Enter, with_alt),
          KeyEvent::character(U'é', with_alt)}},
        {"Alt+arrow as rxvt sends it", "\x1b\x1b[D", {KeyEvent::key(KeyCode::Left, with_alt)}},
        {"Esc alone", "\x1b", {KeyEvent::key(KeyCode::Esc)}},
        {"two Escs in one read are two Escs", "\x1b\x1b", {KeyEvent::key(KeyCode::Esc), KeyEvent::key(KeyCode::Esc)}},
        {"three Escs",
         "\x1b\x1b\x1b",
         {KeyEvent::key(KeyCode::Esc), KeyEvent::key(KeyCode::Esc), KeyEvent::key(KeyCode::Esc)}},
        {"Esc, then a key sequence", "\x1b\x1bOA", {KeyEvent::key(KeyCode::Up, with_alt)}},
        {"Esc then Alt+j", "\x1b\x1bj", {KeyEvent::key(KeyCode::Esc), KeyEvent::character('j', with_alt)}},
        {"Alt+[ and Alt+O, alone at the end of a read", "\x1b[", {KeyEvent::character('[', with_alt)}},
        {"Alt+O", "\x1bO", {KeyEvent::character('O', with_alt)}},
    };
    // EXPECT rather than ASSERT, so one failing case does not hide those after it.
    for (const Case& c : cases) EXPECT_EQ(decode_read(c.bytes), c.expected) << c.name;
}

TEST(InputDecoder, MouseReports) {
    // SGR button codes are sums: 0 left, 1 middle, 2 right, plus 8 for alt, 16 for ctrl, 32 for
    // motion and 64 for the wheel, so 17 is Ctrl with the middle button. A final 'M' is a press
    // and 'm' a release. X10 sends each value as one byte with 32 added: '"' is 34, row 2,
    // expected as 1, and 0xff is 223, expected as 222. A position byte below 33 stands for no
    // column. An X10 release does not tell which button, hence None. The urxvt form adds 32 to the
    // button but not to the position.
    const std::vector<Case> cases = {
        {"an SGR press and its release in one read",
         "\x1b[<0;31;2M\x1b[<0;31;2m",
         {mouse(MouseKind::Press, MouseButton::Left, 30, 1), mouse(MouseKind::Release, MouseButton::Left, 30, 1)}},
        {"SGR past column 223", "\x1b[<0;241;40M", {mouse(MouseKind::Press, MouseButton::Left, 240, 39)}},
        {"SGR at the largest column", "\x1b[<0;65535;1M", {mouse(MouseKind::Press, MouseButton::Left, 65534, 0)}},
        {"SGR wheel, and the sideways wheel",
         "\x1b[<64;10;1M\x1b[<65;1;10M\x1b[<66;1;1M",
         {MouseEvent::wheel(MouseKind::WheelUp, 9, 0), MouseEvent::wheel(MouseKind::WheelDown, 0, 9),
          MouseEvent::wheel(MouseKind::WheelLeft, 0, 0)}},
        {"SGR right and middle buttons, with modifiers",
         "\x1b[<2;5;3M\x1b[<17;5;3M\x1b[<8;1;1M",
         {mouse(MouseKind::Press, MouseButton::Right, 4, 2),
          mouse(MouseKind::Press, MouseButton::Middle, 4, 2, with_ctrl),
          mouse(MouseKind::Press, MouseButton::Left, 0, 0, with_alt)}},
        {"SGR drag", "\x1b[<32;7;8M", {mouse(MouseKind::Drag, MouseButton::Left, 6, 7)}},
        {"SGR with no position is dropped", "\x1b[<0;0;5M\x1b[<0;5M", {IgnoredInput{}, IgnoredInput{}}},
        {"X10 press and release",
         "\x1b[M !\"\x1b[M#!\"",
         {mouse(MouseKind::Press, MouseButton::Left, 0, 1), mouse(MouseKind::Release, MouseButton::None, 0, 1)}},
        {"X10 at column 223, the last it can tell",
         std::string("\x1b[M \xff!"),
         {mouse(MouseKind::Press, MouseButton::Left, 222, 0)}},
        {"X10 past column 223 as xterm sends it (0) is dropped, not moved to column 0",
         std::string("\x1b[M \0!", 6),
         {IgnoredInput{}}},
        {"X10 past column 223 wrapped, as rxvt sends it, is dropped",
         std::string("\x1b[M \x12!j"),
         {IgnoredInput{}, KeyEvent::character('j')}},
        {"X10 wheel", "\x1b[M`++", {MouseEvent::wheel(MouseKind::WheelUp, 10, 10)}},
        {"urxvt's decimal form", "\x1b[32;241;3M", {mouse(MouseKind::Press, MouseButton::Left, 240, 2)}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode_read(c.bytes), c.expected) << c.name;
}

TEST(InputDecoder, BytesThatMeanNothingAreDroppedAndTheRestStillDecodes) {
    // A dropped sequence gives a single IgnoredInput however long it is: the hundred digits must
    // not leak out as typed characters, and the 'j' after them must still arrive. An Esc inside an
    // unfinished sequence starts a new one, so "\x1b[1;\x1b[A" ends in a plain Up, without alt. A
    // bad lead byte does not swallow what follows: after 0xc3 the '(' is still a key.
    const std::vector<Case> cases = {
        {"an unknown CSI sequence", "\x1b[99~j", {IgnoredInput{}, KeyEvent::character('j')}},
        {"a private CSI sequence (a focus report, a reply)", "\x1b[?1;2cq", {IgnoredInput{}, KeyEvent::character('q')}},
        {"a late background colour answer, ended by ST and by BEL",
         "\x1b]11;rgb:ffff/ffff/ffff\x1b\\f\x1b]11;rgb:0000/0000/0000\aq",
         {IgnoredInput{}, KeyEvent::character('f'), IgnoredInput{}, KeyEvent::character('q')}},
        {"an answer broken off by a key sequence",
         "\x1b]11;rgb:ff\x1b[A",
         {IgnoredInput{}, KeyEvent::key(KeyCode::Up)}},
        {"Alt+] alone is still Alt+]", "\x1b]", {KeyEvent::character(']', with_alt)}},
        {"bad UTF-8", "\xff\xc3(", {IgnoredInput{}, IgnoredInput{}, KeyEvent::character('(')}},
        {"a surrogate, an overlong form, a C1 control",
         "\xed\xa0\x80\xc0\xaf\xc2\x85",
         {IgnoredInput{}, IgnoredInput{}, IgnoredInput{}, IgnoredInput{}}},
        {"a sequence broken off by Esc", "\x1b[1;\x1b[A", {IgnoredInput{}, KeyEvent::key(KeyCode::Up)}},
        {"a character cut at the end of a read", "\xe6\x97", {IgnoredInput{}}},
        {"a runaway sequence is dropped whole",
         "\x1b[" + std::string(100, '1') + "~j",
         {IgnoredInput{}, KeyEvent::character('j')}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode_read(c.bytes), c.expected) << c.name;
}

// A sequence split over reads (a slow link) waits for its rest rather than turning into Esc and
// letters; once settled, what is held counts as it stands.
TEST(InputDecoder, HeldBytesWaitForTheRestOfTheirSequence) {
    // The cuts fall where a hasty decoder would go wrong: after a bare Esc, inside the number 241,
    // between the three bytes that follow "\x1b[M", and inside a UTF-8 character.
    const std::vector<std::vector<std::string>> splits = {
        {"\x1b", "[A"}, {"\x1b[", "1;5", "D"}, {"\x1b[<0;24", "1;2M"}, {"\x1b[M", " ", "!!"}, {"\xe6", "\x97\xa5"}};
    for (const auto& parts : splits) {
        InputDecoder decoder;
        Events got;
        for (const std::string& part : parts) {
            // No settle between the parts, so an event given too early would show as a second one
            // in the count below.
            decoder.feed(part);
            while (std::optional<TerminalInput> e = decoder.next()) got.push_back(*e);
        }
        EXPECT_EQ(got.size(), 1u) << parts.front();
        EXPECT_FALSE(decoder.held());
        // The check for empty comes first because the count above does not stop the test, and
        // front() on an empty vector is undefined.
        EXPECT_FALSE(got.empty() || std::holds_alternative<IgnoredInput>(got.front())) << parts.front();
    }

    // Keys before a held Esc come out at once; the Esc once settled.
    InputDecoder decoder;
    decoder.feed("jk\x1b");
    EXPECT_EQ(decoder.next(), std::optional<TerminalInput>(KeyEvent::character('j')));
    EXPECT_EQ(decoder.next(), std::optional<TerminalInput>(KeyEvent::character('k')));
    EXPECT_EQ(decoder.next(), std::nullopt);
    // Tells a decoder that is waiting from one that has nothing: next() gives nullopt in both
    // cases.
    EXPECT_TRUE(decoder.held());
    decoder.settle();
    EXPECT_EQ(decoder.next(), std::optional<TerminalInput>(KeyEvent::key(KeyCode::Esc)));
    EXPECT_FALSE(decoder.held());
    // A later read is not settled by the earlier one.
    decoder.feed("\x1b");
    // Were the settling to last, this would give Esc, and an arrow key cut after its first byte
    // would come apart into Esc, '[' and 'A'.
    EXPECT_EQ(decoder.next(), std::nullopt);
}

}  // namespace
}  // namespace vw
