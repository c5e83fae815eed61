// The cleaning rule for untrusted text.
#include "text/clean_text.hpp"

#include <gtest/gtest.h>

#include <random>

#include "text/utf8.hpp"

namespace vw {
namespace {

// One row of the table below: clean_text(in) must equal out byte for byte. GoogleTest appends name
// to the test's own name, so it has to be unique and hold only letters, digits and underscores.
struct Case {
    const char* name;
    std::string in;
    std::string out;
};

class CleanTable : public ::testing::TestWithParam<Case> {};

TEST_P(CleanTable, Cleans) { EXPECT_EQ(clean_text(GetParam().in), GetParam().out); }

// The rows fix how an escape is consumed. After ESC and '[' everything goes up to a final byte
// from '@' to '~', so in csi_skips_multibyte the é and the 2 go, 'm' ends the sequence and x
// stays. ESC before anything else takes one character, even another ESC or a broken UTF-8 subpart;
// that is why the OSC row loses only ']' and the bell but keeps its text. Literals are split where
// a hex digit would follow a \x escape: "\x07b" would be read as one escape.
INSTANTIATE_TEST_SUITE_P(
    CleanText, CleanTable,
    ::testing::Values(Case{"empty", "", ""}, Case{"plain", "hello, world", "hello, world"},
                      Case{"line_ends_and_tab", "a\nb\r\nc\td", "a b  c d"},
                      Case{"colour_sequence", "\x1b[31;1mok", "ok"},
                      Case{"colour_around_text", "\x1b[1mbold\x1b[0m!", "bold!"},
                      Case{"escape_takes_one_char", "\x1bxy", "y"}, Case{"escape_at_end", "abc\x1b", "abc"},
                      Case{"csi_at_end", "abc\x1b[", "abc"}, Case{"csi_without_final", "a\x1b[12;34", "a"},
                      Case{"csi_final_is_at_sign", "\x1b[@x", "x"}, Case{"csi_final_is_tilde", "\x1b[15~x", "x"},
                      Case{"csi_skips_multibyte",
                           "\x1b[1\xC3\xA9"
                           "2mx",
                           "x"},
                      Case{"escape_takes_multibyte", "\x1b\xC3\xA9x", "x"},
                      Case{"escape_takes_broken_subpart",
                           "\x1b\xE2\x82"
                           "A",
                           "A"},
                      Case{"escape_escape", "\x1b\x1bxy", "xy"}, Case{"escape_newline", "\x1b\nx", "x"},
                      Case{"osc_leaves_its_text", "\x1b]0;title\x07rest", "0;titlerest"},
                      Case{"bell",
                           "a\x07"
                           "b",
                           "ab"},
                      Case{"nul", std::string("a\0b", 3), "ab"},
                      Case{"del",
                           "a\x7f"
                           "b",
                           "ab"},
                      Case{"c1_controls",
                           "a\xC2\x80\xC2\x9B"
                           "31mb\xC2\x9F",
                           "a31mb"},
                      Case{"nbsp_is_kept",
                           "a\xC2\xA0"
                           "b",
                           "a\xC2\xA0"
                           "b"},
                      Case{"accented_and_wide", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80",
                           "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
                      Case{"raw_c1_byte_is_ill_formed",
                           "a\x9b"
                           "b",
                           "a\xEF\xBF\xBD"
                           "b"},
                      Case{"ill_formed_subparts", "\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                      Case{"truncated_at_end", "ok\xF0\x9F\x98", "ok\xEF\xBF\xBD"},
                      // Bidi controls would reorder what follows them on the row, so they go, all nine of them.
                      Case{"bidi_override", "abc\u202Edef", "abcdef"},
                      Case{"bidi_embeddings_and_overrides", "\u202Aa\u202Bb\u202Cc\u202Dd\u202E", "abcd"},
                      Case{"bidi_isolates", "\u2066a\u2067b\u2068c\u2069", "abc"},
                      Case{"bidi_neighbours_are_kept", "\u2027\u202F\u2065\u206A", "\u2027\u202F\u2065\u206A"},
                      Case{"line_and_paragraph_separators", "a\u2028b\u2029c", "a b c"},
                      Case{"separators_after_bidi", "\u202E\u2028\u2069\u2029", "  "},
                      Case{"escape_takes_bidi_control", "\x1b\u202Ex", "x"},
                      Case{"zero_width_joiner_is_kept", "\U0001F469\u200D\U0001F4BB", "\U0001F469\u200D\U0001F4BB"},
                      Case{"other_format_marks_are_kept", "a\u200B\u200E\u2060b", "a\u200B\u200E\u2060b"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// Printable ASCII is passed on in runs judged several bytes at a time: a byte to clean is found
// wherever it stands in such a run, next to the bounds of the printable range.
TEST(CleanText, FindsEachByteToCleanAtEveryPlaceInARun) {
    // in is set between plain letters and out is what must stand in its place; an empty out means
    // that the letters on both sides close up.
    struct Piece {
        std::string in;
        std::string out;
    };
    const Piece pieces[] = {
        {" ", " "},  {"~", "~"},      {std::string(1, '\0'), ""}, {"\x1f", ""},     {"\x7f", ""},
        {"\t", " "}, {"\x1b[1m", ""}, {"\xC3\xA9", "\xC3\xA9"},   {"\xC2\x85", ""}, {"\xFF", "\xEF\xBF\xBD"}};
    for (const Piece& piece : pieces) {
        // Offsets 0 to 17 put the piece at each position of a block of up to 16 bytes, and past
        // its end. The tail is 0 to 10 letters long and starts again at 0 when before is 11, so
        // the piece also falls at the very end of the text after a longer run.
        for (std::size_t before = 0; before < 18; ++before) {
            const std::string head(before, 'a');
            const std::string tail(before % 11, 'z');
            EXPECT_EQ(clean_text(head + piece.in + tail), head + piece.out + tail) << before << " " << piece.in;
        }
    }
}

// Checks cleaned text apart from clean_text's own logic. Tab and newline count as controls here,
// since cleaning turns them into spaces. 0x2028 to 0x202E covers the two separators and five bidi
// controls, 0x2066 to 0x2069 the other four. The loop relies on decode_utf8 to move pos forward.
bool has_control(std::string_view s) {
    size_t pos = 0;
    while (pos < s.size()) {
        const char32_t c = decode_utf8(s, pos);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
        if ((c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) return true;
    }
    return false;
}

TEST(CleanText, RandomTextHasNoControlsAndIsValid) {
    // The fixed seed makes a failure repeat on the next run with the same standard library.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> len(0, 48);
    // Whole characters are mixed with fragments, so that joins make new cases: "\xC2" followed by
    // "\x9B" becomes the control U+009B, while "\xE4\xB8" followed by "m" is a truncated
    // character.
    const char* pieces[] = {"a",
                            "[",
                            "m",
                            "@",
                            "~",
                            "\x1b",
                            "\n",
                            "\r",
                            "\t",
                            "\x07",
                            "\x7f",
                            "\xC2\x9B",
                            "\xC2",
                            "\x9B",
                            "\xE4\xB8\xAD",
                            "\xE4\xB8",
                            "\xF0\x9F\x98\x80",
                            "\xFF",
                            " ",
                            "0;",
                            "\u2028",
                            "\u202E",
                            "\u2069",
                            "\xE2\x80"};
    // Both bounds are inclusive, hence the size less one.
    std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
    for (int round = 0; round < 20000; ++round) {
        std::string s;
        // The length is drawn once, at the start of the loop; a draw of 0 tests the empty string.
        for (int i = len(rng); i > 0; --i) s += pieces[pick(rng)];
        const std::string out = clean_text(s);
        ASSERT_TRUE(is_valid_utf8(out)) << s;
        ASSERT_FALSE(has_control(out)) << s;
        ASSERT_EQ(clean_text(out), out) << s;  // cleaning clean text changes nothing
    }
}

// Cleaning a text piece by piece, from wherever the last piece stopped, gives what one call over
// the whole text does, whatever the budget: the cuts never split an escape sequence or a character.
TEST(CleanText, PieceByPieceIsTheWholeText) {
    // Between them the texts hold what a cut could damage: sequences, an ESC with nothing after
    // it, a CSI without its final byte, wide and truncated characters, and a CR LF pair.
    const std::string texts[] = {
        "plain ascii text",
        "a\x1b[31;1mred\x1b[0m b\x1bxc\x1b",
        "\xE4\xB8\xAD\xE6\x96\x87\xC2\x9B"
        "1m\xE4\xB8 \xF0\x9F\x98\x80\xe2\x80\xa8\xe2\x80\xae",
        "tab\there\r\nline\x07\x7f end\x1b[12;34",
    };
    // 1 and 2 are smaller than a single wide character, and 64 is larger than each whole text.
    const std::size_t budgets[] = {1, 2, 3, 5, 64};
    for (const std::string& text : texts) {
        for (const std::size_t budget : budgets) {
            SCOPED_TRACE(testing::Message() << text << " budget " << budget);
            // Starts non-empty to show that each call appends and leaves earlier output alone.
            std::string out = "x";
            for (std::size_t at = 0; at < text.size();) {
                // Growth is measured per piece. With budget 1, a four-byte emoji may still be
                // written whole, which gives 4 and stays under the limit of 5.
                const std::size_t size = out.size();
                const std::size_t next = append_clean_text_part(out, text, at, budget);
                // The returned offset counts input, not output: a piece may add nothing, as when
                // it only drops an escape, but must still move on. Without progress this loop
                // would never end, so the test stops here.
                ASSERT_GT(next, at);
                // A piece ends once the budget is reached: the last character may pass it.
                EXPECT_LT(out.size() - size, budget + 4);
                at = next;
            }
            EXPECT_EQ(out, "x" + clean_text(text));
        }
    }
}

}  // namespace
}  // namespace vw
