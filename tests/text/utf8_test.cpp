// UTF-8 decoding with U+FFFD per maximal subpart, encoding, and the White_Space property.
#include "text/utf8.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace vw {
namespace {

// Decodes the whole input by calling decode_utf8 until its position reaches the end. decode_utf8
// moves the position itself, so each step checks that it went forward and stayed within the text.
// The checks are EXPECT ones because a fatal ASSERT cannot be used in a function that returns a
// value.
std::vector<char32_t> decode_all(std::string_view s) {
    std::vector<char32_t> out;
    size_t pos = 0;
    while (pos < s.size()) {
        const size_t before = pos;
        out.push_back(decode_utf8(s, pos));
        EXPECT_GT(pos, before);
        EXPECT_LE(pos, s.size());
    }
    return out;
}

// Marks in the tables where a replacement is expected; DecodeTable also takes its presence in a
// row to mean that the bytes are ill-formed.
constexpr char32_t R = replacement_char;

// The name becomes the suffix of the generated test, so it must be unique and hold only letters,
// digits and underscores. The bytes are a std::string so that a row can contain a NUL, given with
// an explicit length.
struct DecodeCase {
    const char* name;
    std::string bytes;
    std::vector<char32_t> expected;
};

class DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

// Checks decoding, validation and repair against a single expected list, so the three cannot
// disagree about where an ill-formed sequence ends.
TEST_P(DecodeTable, OneReplacementPerMaximalSubpart) {
    const auto& c = GetParam();
    EXPECT_EQ(decode_all(c.bytes), c.expected);
    // Holds only while no row contains a properly encoded U+FFFD, which would be counted as
    // ill-formed here; that input has its own test below.
    const bool valid = std::find(c.expected.begin(), c.expected.end(), R) == c.expected.end();
    EXPECT_EQ(is_valid_utf8(c.bytes), valid);
    std::string rebuilt;
    // Repair must equal the encoding of the expected code points: E2 82 41 decodes to U+FFFD and
    // A, so the repaired bytes are EF BF BD 41.
    for (char32_t cp : c.expected) append_utf8(rebuilt, cp);
    EXPECT_EQ(to_valid_utf8(c.bytes), rebuilt);
}

// A sequence cut short gives one replacement for all its good bytes: F0 90 80 before z is one. In
// F0 80 80 80 the second byte is already not allowed after F0, so each of the four bytes gives its
// own. The literal before "A" is split because a hex escape would take the A as another digit.
INSTANTIATE_TEST_SUITE_P(
    Utf8, DecodeTable,
    ::testing::Values(DecodeCase{"empty", "", {}}, DecodeCase{"ascii", "a\x7f", {U'a', 0x7F}},
                      DecodeCase{"nul", std::string("a\0b", 3), {U'a', 0, U'b'}},
                      DecodeCase{"bounds",
                                 "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF",
                                 {0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFF}},
                      DecodeCase{"four_byte", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", {0x10000, 0x10FFFF}},
                      // The example of the Unicode standard (table 3-8).
                      DecodeCase{"standard_example",
                                 "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
                                 {U'a', R, R, R, U'b', R, U'c', R, R, U'd'}},
                      DecodeCase{"lone_continuations", "\x80\xBF", {R, R}},
                      DecodeCase{"overlong_2", "\xC0\xAF", {R, R}}, DecodeCase{"overlong_c1", "\xC1\xBF", {R, R}},
                      DecodeCase{"overlong_3", "\xE0\x80\xAF", {R, R, R}},
                      DecodeCase{"overlong_4", "\xF0\x80\x80\x80", {R, R, R, R}},
                      DecodeCase{"surrogate", "\xED\xA0\x80", {R, R, R}},
                      DecodeCase{"surrogate_low", "\xED\xBF\xBF", {R, R, R}},
                      DecodeCase{"above_max", "\xF4\x90\x80\x80", {R, R, R, R}},
                      DecodeCase{"f5_lead", "\xF5\x80\x80\x80", {R, R, R, R}}, DecodeCase{"ff_fe", "\xFF\xFE", {R, R}},
                      DecodeCase{"truncated_2_at_end", "a\xC3", {U'a', R}},
                      DecodeCase{"truncated_3",
                                 "\xE2\x82"
                                 "A",
                                 {R, U'A'}},
                      DecodeCase{"truncated_3_at_end", "\xE0\xA0", {R}},
                      DecodeCase{"truncated_4",
                                 "\xF0\x90\x80"
                                 "z",
                                 {R, U'z'}},
                      DecodeCase{"truncated_4_short",
                                 "\xF1\x80"
                                 "z",
                                 {R, U'z'}},
                      DecodeCase{"lead_then_lead", "\xE2\xE2\x82\xAC", {R, 0x20AC}},
                      DecodeCase{"broken_then_valid", "\xF0\x9F\x98\xC3\xA9", {R, 0xE9}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(Utf8, EveryScalarValueRoundTrips) {
    std::string all;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates are no scalar values; append_utf8 would write U+FFFD for them and the round
        // trip would fail.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string one;
        append_utf8(one, c);
        size_t pos = 0;
        ASSERT_EQ(decode_utf8(one, pos), c);
        ASSERT_EQ(pos, one.size());
        all += one;
    }
    EXPECT_TRUE(is_valid_utf8(all));
    EXPECT_EQ(to_valid_utf8(all), all);
}

// Validity has to be judged from the bytes, since the decoded value is the same as for an
// ill-formed sequence.
TEST(Utf8, ReplacementCharacterItselfIsValid) {
    const std::string s = "\xEF\xBF\xBD";
    EXPECT_TRUE(is_valid_utf8(s));
    EXPECT_EQ(decode_all(s), std::vector<char32_t>{R});
}

TEST(Utf8, AppendReplacesWhatIsNoScalarValue) {
    for (char32_t c : {char32_t(0xD800), char32_t(0xDFFF), char32_t(0x110000), char32_t(0xFFFFFFFF)}) {
        std::string s;
        append_utf8(s, c);
        EXPECT_EQ(s, "\xEF\xBF\xBD") << std::hex << uint32_t(c);
    }
}

// Twenty bytes make two full blocks of eight and a tail of four, so the bad byte visits every
// position of a block and the tail.
TEST(Utf8, LongAsciiRunsAroundBadBytes) {
    // The eight-at-a-time ASCII scan must still see a bad byte at any offset.
    for (size_t at = 0; at < 20; ++at) {
        std::string s(20, 'x');
        // A lead byte without its continuation, followed by x or, at offset 19, by the end of the
        // text. Either way it alone is replaced, and 20 bytes become 22.
        s[at] = '\xC3';
        EXPECT_FALSE(is_valid_utf8(s)) << at;
        std::string expected = s;
        expected.replace(at, 1, "\xEF\xBF\xBD");
        EXPECT_EQ(to_valid_utf8(s), expected) << at;
    }
}

TEST(Utf8, RepairedTextIsAlwaysValid) {
    // The fixed seed gives the same inputs on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> len(0, 40);
    // Mostly the edges of the ranges that UTF-8 treats differently, so that short random strings
    // often hit nearly valid sequences.
    const unsigned char interesting[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                         0xDF, 0xE0, 0xE1, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
    std::uniform_int_distribution<size_t> pick(0, sizeof interesting - 1);
    for (int round = 0; round < 20000; ++round) {
        std::string s;
        for (int i = len(rng); i > 0; --i) s += static_cast<char>(interesting[pick(rng)]);
        const std::string fixed = to_valid_utf8(s);
        ASSERT_TRUE(is_valid_utf8(fixed));
        // Decoding the repaired text gives the same code points as decoding the original.
        ASSERT_EQ(decode_all(fixed), decode_all(s));
        // Text that is already valid must come back byte for byte.
        if (is_valid_utf8(s)) {
            ASSERT_EQ(fixed, s);
        }
    }
}

TEST(Utf8, WhiteSpaceIsExactlyTheUnicodeProperty) {
    const std::set<char32_t> expected = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                                         0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                                         0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    std::set<char32_t> found;
    // Runs over all code points, surrogates included, so the set comparison shows both missing and
    // surplus members.
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
        if (is_white_space(c)) found.insert(c);
    EXPECT_EQ(found, expected);
    // Look-alikes that are not White_Space.
    for (char32_t c : {char32_t(0x180E), char32_t(0x200B), char32_t(0xFEFF), char32_t(0x1C), char32_t(0x110000)})
        EXPECT_FALSE(is_white_space(c)) << std::hex << uint32_t(c);
}

// The limit counts bytes, not characters. A character that does not fit whole is dropped: x and a
// four-byte emoji cut at 4 leave only x, while a limit of 5 keeps both.
TEST(Utf8, APrefixIsCutBetweenCharacters) {
    struct Case {
        std::string_view text;
        size_t max;
        std::string_view prefix;
    };
    // "é" is two bytes, "€" three, "😀" four.
    const Case cases[] = {
        {"abc", 5, "abc"},
        {"abc", 3, "abc"},
        {"abc", 2, "ab"},
        {"a\xC3\xA9", 2, "a"},
        {"a\xC3\xA9", 3, "a\xC3\xA9"},
        {"\xE2\x82\xAC"
         "x",
         2, ""},
        {"x\xF0\x9F\x98\x80", 4, "x"},
        {"x\xF0\x9F\x98\x80y", 5, "x\xF0\x9F\x98\x80"},
        {"abc", 0, ""},
    };
    for (const Case& c : cases) {
        const std::string_view got = utf8_prefix(c.text, c.max);
        EXPECT_EQ(got, c.prefix) << c.text << " at " << c.max;
        // An empty prefix, as when the first character is longer than the limit, counts as valid
        // too.
        EXPECT_TRUE(is_valid_utf8(got));
    }
}

}  // namespace
}  // namespace vw
