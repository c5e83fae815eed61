// JSON line reading: trimming, the depth limit, integers beyond 64 bits, numbers beyond the float
// range, lone surrogate escapes, compact text.
#include "state/json_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "state/json_value.hpp"

namespace vw {
namespace {

namespace dom = simdjson::dom;

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceOnBothEnds) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"", ""},
        {" \t\r\n\v\f", ""},
        {"  {}  ", "{}"},
        {"\u00a0\u3000{}\u2028\u0085", "{}"},  // no-break, ideographic, line separator, NEL
        {"\u2000x\u200a", "x"},                // en quad .. hair space
        {"\u200bx\u200b", "\u200bx\u200b"},    // zero width space is not white space
        {"\ufeff{}", "\ufeff{}"},              // nor is a byte order mark
        {"x\x1f", "x\x1f"},                    // information separators are not white space
        {"{} \xc2", "{} \xc2"},                // a cut sequence at the end stays
        {"\xa0{}", "\xa0{}"},                  // a stray continuation byte stays
        {"a b", "a b"},
    };
    for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
}

std::string nested(int levels, bool objects, const std::string& innermost) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += objects ? "{\"a\":" : "[";
    s += innermost;
    for (int i = 0; i < levels; ++i) s += objects ? "}" : "]";
    return s;
}

// Appended rather than "[" + text: g++ 12 warns falsely (-Wrestrict) on that form at -O3.
std::string wrapped(std::string_view before, const std::string& inner, std::string_view after) {
    std::string s(before);
    s.append(inner).append(after);
    return s;
}

// The limit is on levels, whatever the shape: the innermost container empty or not, arrays,
// objects or both.
TEST(JsonReader, Accepts127LevelsAndRefuses128InEveryShape) {
    JsonReader json;
    struct Shape {
        const char* name;
        std::string (*make)(int);
    };
    const Shape shapes[] = {
        {"arrays ending empty", [](int d) { return nested(d, false, ""); }},
        {"arrays ending in a scalar", [](int d) { return nested(d, false, "1"); }},
        {"objects ending empty", [](int d) { return nested(d - 1, true, "{}"); }},
        {"objects ending in a scalar", [](int d) { return nested(d, true, "1"); }},
        {"array of objects", [](int d) { return wrapped("[", nested(d - 1, true, "1"), "]"); }},
        {"object of arrays", [](int d) { return wrapped("{\"a\":", nested(d - 1, false, ""), "}"); }},
        {"object of arrays ending in a scalar",
         [](int d) { return wrapped("{\"a\":", nested(d - 1, false, "2"), "}"); }},
        {"with a big integer", [](int d) { return nested(d, false, "123456789012345678901234567890"); }},
    };
    for (const auto& shape : shapes) {
        for (int depth : {2, 126, 127, 128, 129, 300}) {
            auto value = json.parse_line(shape.make(depth));
            EXPECT_EQ(value.has_value(), depth <= 127) << shape.name << " at depth " << depth;
            if (value) {
                EXPECT_EQ(json_depth(*value), static_cast<size_t>(depth)) << shape.name;
            }
        }
    }
}

// An integer stays an integer however long: its digits are kept, as_number gives the nearest
// float, and its place among the line's numbers is found whatever stands around it.
TEST(JsonReader, ReadsIntegersBeyond64BitsAsIntegers) {
    JsonReader json;
    const double inf = std::numeric_limits<double>::infinity();
    const std::string ten_to_400 = "1" + std::string(400, '0');
    struct Case {
        std::string text;
        bool big;  // beyond 64 bits
        double number;
    };
    const Case cases[] = {
        {"18446744073709551615", false, 18446744073709551615.0},
        {"18446744073709551616", true, 18446744073709551616.0},
        {"9223372036854775807", false, 9223372036854775807.0},
        {"-9223372036854775808", false, -9223372036854775808.0},
        {"-9223372036854775809", true, -9223372036854775809.0},
        {"123456789012345678901234567890", true, 123456789012345678901234567890.0},
        {"100000000000000000000000000000000000000000", true, 1e41},
        {ten_to_400, true, inf},
        {"-" + ten_to_400, true, -inf},
    };
    for (const auto& c : cases) {
        auto value = json.parse_line("  " + c.text + " ");
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(big_integer_text(*value), c.big ? std::optional<std::string_view>(c.text) : std::nullopt) << c.text;
        EXPECT_EQ(compact_json(*value), c.text);
        EXPECT_EQ(as_number(*value), c.number) << c.text;
    }
    // Strings that look like big integers are left alone; every big integer of a line, among other
    // numbers, nesting, a float beyond range and a repaired string, keeps its own digits.
    auto value = json.parse_line(R"({"s":"18446744073709551616\"1","n":[18446744073709551616,1,2.5e3]})");
    ASSERT_TRUE(value);
    EXPECT_EQ(compact_json(*value), R"({"n":[18446744073709551616,1,2500.0],"s":"18446744073709551616\"1"})");
    value = json.parse_line(
        R"([1,18446744073709551616,{"a":-18446744073709551617,"b":[2.5,0.0,99999999999999999999]},1e400,"\ud800",)"
        R"(-0,18446744073709551618])");
    ASSERT_TRUE(value);
    EXPECT_EQ(compact_json(*value),
              "[1,18446744073709551616,{\"a\":-18446744073709551617,\"b\":[2.5,0.0,"
              "99999999999999999999]},1.7976931348623157e+308,\"\uFFFD\",0,18446744073709551618]");
    // The digits live as long as the value, not the line, and give way to the next line's.
    const std::string line = "[18446744073709551619]";
    value = json.parse_line(std::string(line));
    ASSERT_TRUE(value);
    EXPECT_EQ(big_integer_text(value->at(0).value()), "18446744073709551619");
    value = json.parse_line("[1.5]");
    ASSERT_TRUE(value);
    EXPECT_EQ(big_integer_text(value->at(0).value()), std::nullopt);
}

// A surrogate escape that is not half of a pair reads as U+FFFD, the rest of the string as it
// is; a pair reads as its one character. In member names too, and beside a number the parser
// refuses, so that both are mended at once.
TEST(JsonReader, ReadsLoneSurrogateEscapesAsTheReplacementCharacter) {
    JsonReader json;
    struct Case {
        const char* escaped;  // a JSON string's contents as written
        const char* read;     // its bytes once read
    };
    const Case cases[] = {
        {R"(\ud800)", "\uFFFD"},
        {R"(\udc00)", "\uFFFD"},
        {R"(\uDBFF)", "\uFFFD"},
        {R"(\uDFFF)", "\uFFFD"},
        {R"(a\ud800b)", "a\uFFFDb"},
        {R"(\ud800\u0041)", "\uFFFDA"},  // a high one followed by an escape of no low one
        {R"(\ud800\n)", "\uFFFD\n"},
        {R"(\ud800\ud800)", "\uFFFD\uFFFD"},
        {R"(\udc00\ud800)", "\uFFFD\uFFFD"},  // a pair the wrong way round
        {R"(\ud800\udbff\udc00)", "\uFFFD\U0010FC00"},
        {R"(\ud83d\ude00)", "\U0001F600"},  // pairs stay one character
        {R"(\uD800\uDC00)", "\U00010000"},
        {R"(\udbff\udfff)", "\U0010FFFF"},
        {R"(\ud83d\ude00\ud800)", "\U0001F600\uFFFD"},
        {R"(\\ud800)", "\\ud800"},  // an escaped backslash, then letters
        {R"(\\\ud800)", "\\\uFFFD"},
        {R"(\ud800\\)", "\uFFFD\\"},
        {R"(\udcff.txt)", "\uFFFD.txt"},  // as Python writes a file name it cannot decode
    };
    for (const auto& c : cases) {
        const std::string text = std::string("\"") + c.escaped + "\"";
        const std::string lines[] = {text, "{" + text + ":" + text + "}", "[" + text + ",18446744073709551616]",
                                     "[18446744073709551616," + text + ",1e400]"};
        for (const std::string& line : lines) {
            auto value = json.parse_line(line);
            ASSERT_TRUE(value) << line;
            std::string_view read;
            if (value->is_string()) {
                read = value->get_string().value();
            } else if (value->is_object()) {
                const dom::key_value_pair member = *value->get_object().value().begin();
                EXPECT_EQ(member.key, c.read) << line;
                read = member.value.get_string().value();
            } else {
                read = value->at(line[1] == '"' ? 0 : 1).get_string().value();
            }
            EXPECT_EQ(read, c.read) << line;
        }
    }
}

// A number beyond the float range reads as the largest double of its sign, which as_number gives
// as infinity; a tiny one reads as zero. Each case alone and beside a number that makes the parser
// fail, so that it goes through the rewrite too.
TEST(JsonReader, ReadsNumbersBeyondTheFloatRangeAsInfinity) {
    JsonReader json;
    const double inf = std::numeric_limits<double>::infinity();
    const std::string ten_to_399 = "1" + std::string(399, '0');
    const std::string zeros400(400, '0');
    struct Case {
        std::string text;
        double number;
    };
    const Case cases[] = {
        {"1e400", inf},
        {"-1e400", -inf},
        {"1E+400", inf},
        {"0.5e309", inf},
        {"1.7976931348623159e308", inf},
        {"1e1000000000000000000000", inf},
        {ten_to_399, inf},
        {"-" + ten_to_399, -inf},
        {ten_to_399 + ".25", inf},
        {"0." + zeros400 + "1e400", 1e-1},
        {ten_to_399 + "e-399", 1.0},
        {"1.7976931348623157e308", inf},  // the largest double itself stands for infinity
        {"1.7976931348623155e308", 1.7976931348623155e308},
        {"1e308", 1e308},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"1e-1000000000000000000000", 0.0},
        {"0." + zeros400 + "1", 0.0},
        {"0e400", 0.0},
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
    };
    for (const auto& c : cases) {
        // The line, and where in it the number is: -1 for the whole line, else its array index.
        const std::pair<std::string, int> placed[] = {
            {c.text, -1}, {"[" + c.text + ",1e400]", 0}, {"[1e400," + c.text + "]", 1}};
        for (const auto& [line, index] : placed) {
            auto value = json.parse_line(line);
            ASSERT_TRUE(value) << line;
            const JsonValue number = index < 0 ? *value : value->at(static_cast<size_t>(index)).value();
            const std::optional<double> read = as_number(number);
            ASSERT_TRUE(read) << line;
            EXPECT_EQ(*read, c.number) << line;
            EXPECT_EQ(std::signbit(*read), std::signbit(c.number)) << line;
        }
    }
    // Strings are left alone, and every other number in the line keeps its value.
    auto value = json.parse_line(
        R"({"s":"1e400\"-1e400","n":[1e400,18446744073709551616,1.123456789012345678901,2.5e3,-1e-400]})");
    ASSERT_TRUE(value);
    EXPECT_EQ(compact_json(*value), R"({"n":[1.7976931348623157e+308,18446744073709551616,1.1234567890123457,)"
                                    R"(2500.0,-0.0],"s":"1e400\"-1e400"})");
}

TEST(JsonReader, RefusesWhatIsNotExactlyOneJsonValue) {
    JsonReader json;
    const std::string bad[] = {
        "",
        "   ",
        "{} x",
        "{} {}",
        "{",
        "[1,]",
        "{\"a\":1,}",
        "01",
        "nul",
        // Not numbers, although a number beyond the float range in them is rewritten.
        "01e400",
        "1.e400",
        ".5e400",
        "1e400.5",
        "1e400e1",
        "-e400",
        "--1e400",
        "1e+",
        "[1e400 1]",
        "{\"a\":1e400 x}",
        "[1e400,01]",
        // Not valid although a lone surrogate in them is mended.
        "\"\\ud800\\x\"",
        "\"\\ud800",
        "\"\\u12\"",
        "[\"\\ud800\",01]",
        "{\"\\udc00\":1 x}",
        "[18446744073709551616,\"\\x\"]",
        "[18446744073709551616,\"\\ud800\" x]",
        "\"\xff\"",
        "{\"a\":18446744073709551616 x}",
        std::string("{}\0", 3),
        "{} \u00a0x",
    };
    for (const auto& text : bad) EXPECT_FALSE(json.parse_line(text)) << text;
    // Afterwards the reader still works.
    EXPECT_TRUE(json.parse_line("{}"));
}

TEST(JsonReader, ReusesItsBuffersAcrossLinesOfAnySize) {
    JsonReader json;
    std::string big = "[\"" + std::string(100000, 'x') + "\"]";
    for (const std::string& text : {std::string("[1]"), big, std::string("{\"a\":2}"), big + "  "}) {
        auto value = json.parse_line(text);
        ASSERT_TRUE(value);
        EXPECT_EQ(compact_json(*value), trim_white_space(text));
    }
}

// A line parsed where it lies, with only json_padding readable bytes after it (ASan sees any read
// beyond them), reads exactly as a copy of it does, whatever those bytes hold: here text that
// would close an open string, array or object.
TEST(JsonReader, ParsesALineWhereItLiesAsFromACopy) {
    const std::string texts[] = {
        "{\"a\":1}",
        "{\"a\":\"" + std::string(json_padding - 8, 'x') + "\"}",  // exactly json_padding long
        "{\"a\":\"" + std::string(json_padding - 7, 'x') + "\"}",  // one more
        "{\"a\":\"x",                                              // an open string
        "[1,2",
        "  [1] \u00a0",                               // trimmed: the white space after it is slack too
        "{\"n\":18446744073709551616,\"m\":-1e999}",  // read again, rewritten
        nested(127, false, "[]"),                     // parsed again with one level more
        nested(128, true, "1"),
        "{\"s\":\"" + std::string(100000, 'y') + "\"}",
        "",
    };
    JsonReader in_place;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        JsonReader copy;
        const std::optional<JsonValue> want = copy.parse_line(text);
        std::unique_ptr<char[]> buffer(new char[text.size() + json_padding]);
        std::copy(text.begin(), text.end(), buffer.get());
        for (std::size_t i = 0; i < json_padding; ++i) buffer[text.size() + i] = "\"}]"[i % 3];
        const std::optional<JsonValue> got = in_place.parse_line({buffer.get(), text.size()}, json_padding);
        ASSERT_EQ(got.has_value(), want.has_value());
        if (got) {
            EXPECT_EQ(compact_json(*got), compact_json(*want));
        }
        in_place.release_if_large();
    }
}

TEST(CompactJson, WritesTokensWithoutSpacesAndSortedUniqueMembers) {
    JsonReader json, other;
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"true", "true"},
        {"false", "false"},
        {"null", "null"},
        {"12", "12"},
        {"-5", "-5"},
        {"1.5", "1.5"},
        {"2.0", "2.0"},
        {"1E2", "100.0"},
        {"-0.0", "-0.0"},
        {"1e300", "1e+300"},
        {"[ 1 , \"a\" , null , { \"b\" : false } , [ ] ]", "[1,\"a\",null,{\"b\":false},[]]"},
        {"{\"b\":1,\"a\":2}", "{\"a\":2,\"b\":1}"},
        {"{\"a\":1,\"b\":0,\"a\":2}", "{\"a\":2,\"b\":0}"},
        {"[{\"x\":{\"z\":1,\"y\":2,\"z\":3}}]", "[{\"x\":{\"y\":2,\"z\":3}}]"},
        {"{\"a\":1,\"B\":2,\"\u00e9\":3,\"z\":4,\"\":5}", "{\"\":5,\"B\":2,\"a\":1,\"z\":4,\"\u00e9\":3}"},
        {"\"a\\\"b\\\\c\\/d\\n\\t\\r\\b\\f\\u0001\\u001f\\u007f\u00e9\\u00e9\"",
         "\"a\\\"b\\\\c/d\\n\\t\\r\\b\\f\\u0001\\u001f\x7f\u00e9\u00e9\""},
        {"\"\\u0000\"", "\"\\u0000\""},
        {"\"\\ud83d\\ude00\"", "\"\U0001F600\""},
    };
    for (const auto& c : cases) {
        auto value = json.parse_line(c.in);
        ASSERT_TRUE(value) << c.in;
        EXPECT_EQ(compact_json(*value), c.out) << c.in;
        // The compact text reads back to the same text.
        auto again = other.parse_line(c.out);
        ASSERT_TRUE(again) << c.out;
        EXPECT_EQ(compact_json(*again), c.out);
    }
}

// The members as for_each_sorted_member hands them out, in order.
std::vector<std::pair<std::string_view, JsonValue>> sorted_members(JsonObject object) {
    std::vector<std::pair<std::string_view, JsonValue>> members;
    for_each_sorted_member(object, [&](std::string_view name, JsonValue value) { members.emplace_back(name, value); });
    return members;
}

TEST(JsonValue, LookupKeepsTheLastOfRepeatedNames) {
    JsonReader json;
    auto value = json.parse_line(R"({"a":1,"b":2,"a":3})");
    ASSERT_TRUE(value);
    auto object = value->get_object().value();
    auto a = find_member(object, "a");
    ASSERT_TRUE(a);
    EXPECT_EQ(compact_json(*a), "3");
    EXPECT_FALSE(find_member(object, "c"));
    EXPECT_FALSE(find_member(object, "A"));
    auto members = sorted_members(object);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].first, "a");
    EXPECT_EQ(compact_json(members[0].second), "3");
    EXPECT_EQ(members[1].first, "b");
}

// Member names built to meet every road of the sort: alike over their first eight bytes or
// differing only at the last of them, of every length up to twelve, with NUL and non-ASCII bytes,
// repeated, and objects on both sides of the size that is sorted on the stack. The result must be
// that of a plain stable sort by bytes keeping the last of each name.
TEST(JsonValue, SortedMembersMatchAPlainSortOfTheNames) {
    JsonReader json;
    std::uint64_t state = 0x2545F4914F6CDD1DULL;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    struct Letter {
        const char* json;   // as written in the line
        std::string bytes;  // as decoded
    };
    const Letter letters[] = {
        {"a", "a"}, {"a", "a"}, {"a", "a"}, {"b", "b"}, {"\\u0000", std::string(1, '\0')}, {"\\u00e9", "\xc3\xa9"}};
    for (int round = 0; round < 1500; ++round) {
        const std::size_t count = next() % 21;
        std::string line = "{";
        std::vector<std::pair<std::string, std::size_t>> expected;  // name, value
        for (std::size_t i = 0; i < count; ++i) {
            std::string name;
            if (i > 0) line += ',';
            line += '"';
            for (std::size_t length = next() % 13; length > 0; --length) {
                const Letter& l = letters[next() % std::size(letters)];
                line += l.json;
                name += l.bytes;
            }
            line += "\":" + std::to_string(i);
            expected.emplace_back(name, i);
        }
        line += '}';
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i + 1 < expected.size();) {  // keep the last of equal names
            if (expected[i].first == expected[i + 1].first) {
                expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }

        auto value = json.parse_line(line);
        ASSERT_TRUE(value) << line;
        const auto members = sorted_members(value->get_object().value());
        ASSERT_EQ(members.size(), expected.size()) << line;
        for (std::size_t i = 0; i < members.size(); ++i) {
            EXPECT_EQ(members[i].first, expected[i].first) << line;
            EXPECT_EQ(compact_json(members[i].second), std::to_string(expected[i].second)) << line;
        }
    }
}

TEST(JsonValue, ClassifiesNumbers) {
    JsonReader json;
    struct Case {
        const char* text;
        std::optional<uint64_t> integer;   // within 64 bits
        std::optional<uint32_t> low_bits;  // of a non-negative integer of any size
        std::optional<double> number;
    };
    const Case cases[] = {
        {"0", 0u, 0u, 0.0},
        {"7", 7u, 7u, 7.0},
        {"4294967301", 4294967301u, 5u, 4294967301.0},
        {"18446744073709551615", 18446744073709551615u, 4294967295u, 18446744073709551615.0},
        {"-1", std::nullopt, std::nullopt, -1.0},
        {"-0", 0u, 0u, 0.0},
        {"7.0", std::nullopt, std::nullopt, 7.0},
        {"7e0", std::nullopt, std::nullopt, 7.0},
        {"18446744073709551616", std::nullopt, 0u, 18446744073709551616.0},
        {"18446744073709551619", std::nullopt, 3u, 18446744073709551619.0},
        {"340282366920938463463374607431768211457", std::nullopt, 1u, 3.402823669209385e38},  // 2^128 + 1
        {"-18446744073709551619", std::nullopt, std::nullopt, -18446744073709551619.0},
        {"18446744073709551619.0", std::nullopt, std::nullopt, 18446744073709551619.0},
        {"\"7\"", std::nullopt, std::nullopt, std::nullopt},
        {"\"18446744073709551619\"", std::nullopt, std::nullopt, std::nullopt},
        {"true", std::nullopt, std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt, std::nullopt},
        {"[7]", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto value = json.parse_line(c.text);
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(as_non_negative_integer(*value), c.integer) << c.text;
        EXPECT_EQ(as_low_32_bits(*value), c.low_bits) << c.text;
        EXPECT_EQ(is_non_negative_integer(*value), c.low_bits.has_value()) << c.text;
        EXPECT_EQ(as_number(*value), c.number) << c.text;
    }
}

}  // namespace
}  // namespace vw
