// LineBuffer: the slack a handed line carries, and huge lines given back while the lines after
// them are still held.
#include "source/line_buffer.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "text/utf8.hpp"

namespace vw {
namespace {

// Reads `text` into a buffer at once and hands on every line, a last one without a line feed
// too. Each line's slack is read to its last byte (ASan sees a read beyond the buffer), and each
// line is given back as soon as it has been taken.
std::vector<std::string> hand_on_all(const std::string& text) {
    LineBuffer buffer;
    buffer.reserve(text.size());
    EXPECT_GE(buffer.room(), text.size());
    std::memcpy(buffer.write_at(), text.data(), text.size());
    buffer.commit(text.size());
    std::vector<std::string> lines;
    buffer.hand_on_rest([&](const HandedLine& line) {
        EXPECT_GE(line.slack, LineBuffer::min_slack);
        const volatile char last = line.text.data()[line.text.size() + line.slack - 1];
        (void)last;
        lines.emplace_back(line.text);
        line.give_back();
    });
    return lines;
}

TEST(LineBuffer, HugeLinesGivenBackLeaveTheRestWhole) {
    const std::string big(std::size_t{1} << 20, 'x');
    std::string bad = big;
    bad[1000] = '\xff';
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a huge line, then short ones", big + "\nab\r\ncd", {big, "ab", "cd"}},
        {"a huge line of invalid UTF-8", bad + "\nab\n", {to_valid_utf8(bad), "ab"}},
        {"a huge last line without a line feed", "ab\n" + big, {"ab", big}},
        {"lines that end where the bytes read do", "ab\ncd\n", {"ab", "cd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(hand_on_all(c.text) == c.lines);
    }
}

// Lines are checked for valid UTF-8 many at a time: a bad line among good ones is still mended
// alone, however the bytes arrive and however few lines each hand-on takes.
TEST(LineBuffer, OnlyTheInvalidLinesAreMended) {
    const std::vector<std::string> lines = {"good \xc3\xa9", "bad \xff here", "", "good", "cut \xe2\x82", "last"};
    std::string text;
    std::vector<std::string> expected;
    for (const std::string& line : lines) {
        text += line + "\n";
        if (!line.empty()) expected.push_back(to_valid_utf8(line));
    }
    for (std::size_t piece : {1u, 3u, 8u, 1000u}) {
        for (std::size_t max : {1u, 2u, 100u}) {
            SCOPED_TRACE(testing::Message() << "piece " << piece << ", max " << max);
            LineBuffer buffer;
            std::vector<std::string> got;
            const LineSink take = [&](const HandedLine& line) { got.emplace_back(line.text); };
            for (std::size_t at = 0; at < text.size(); at += piece) {
                const std::size_t n = std::min(piece, text.size() - at);
                buffer.reserve(n);
                std::memcpy(buffer.write_at(), text.data() + at, n);
                buffer.commit(n);
                while (buffer.hand_on(max, take) == max) {}
            }
            EXPECT_EQ(got, expected);
        }
    }
}

}  // namespace
}  // namespace vw
