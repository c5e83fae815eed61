// JSON writing: escaping of every kind of byte, numbers, and the indented layout.
#include "text/json_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace vw {
namespace {

// Checks the JSON output as exact text, from single values up to a whole document. The first two
// tests hand one string or double to an append function and compare what it added to an empty
// buffer. The layout test drives one JsonWriter through chained calls, where a key comes before
// its value inside an object and array elements have none. Calling take ends a document, after
// which the same writer is used for a second one.
std::string json_quoted(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

TEST(JsonWriter, StringsAreEscapedAndMadeValid) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"", R"("")"},
        {"quote \" and back\\slash", R"("quote \" and back\\slash")"},
        {"tab\tnew\nline\rcr\bbs\fff", R"("tab\tnew\nline\rcr\bbs\fff")"},
        {std::string("nul\0byte", 8), R"("nul\u0000byte")"},
        {"\x1b[31mred", R"("\u001b[31mred")"},
        {"del\x7f", R"("del\u007f")"},
        {"c1 \xc2\x9b csi", R"("c1 \u009b csi")"},
        {"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80\""},
        // Ill-formed bytes: one U+FFFD per maximal subpart.
        {"a\xff"
         "b",
         "\"a\xef\xbf\xbd"
         "b\""},
        {"\xe2\x80", "\"\xef\xbf\xbd\""},
        {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
        {"keep \xef\xbf\xbd", "\"keep \xef\xbf\xbd\""},
        {"/ and <script>", R"("/ and <script>")"},
    };
    for (const Case& c : cases) EXPECT_EQ(json_quoted(c.in), c.out) << c.in;
}

TEST(JsonWriter, NumbersReadBackAndStayFloats) {
    struct Case {
        double in;
        std::string out;
    };
    // A whole number keeps its ".0" so that a reader still sees a float, while 1e+300 needs none
    // because of its exponent. NaN and the infinities have no JSON form and become null.
    const Case cases[] = {
        {0.0, "0.0"},
        {2.0, "2.0"},
        {0.1, "0.1"},
        {-3.25, "-3.25"},
        {1e300, "1e+300"},
        {1234567.5, "1234567.5"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const Case& c : cases) {
        std::string out;
        append_json_number(out, c.in);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(JsonWriter, DocumentLayout) {
    JsonWriter w;
    w.begin_object();
    w.key("name").string("x");
    w.key("count").integer(-3);
    w.key("ok").boolean(true);
    w.key("gone").null();
    w.key("maybe").optional_string(std::nullopt);
    w.key("some").optional_number(1.5);
    // An empty container closes on the same line, with no line break or indentation between its
    // brackets.
    w.key("empty").begin_array().end_array();
    w.key("none").begin_object().end_object();
    w.key("list").begin_array();
    w.integer(1);
    // The chain closes the inner object, so the next end_array closes the list and not something
    // inside it.
    w.begin_object().key("a").string("b").end_object();
    w.end_array();
    w.end_object();
    EXPECT_EQ(w.take(),
              "{\n"
              "  \"name\": \"x\",\n"
              "  \"count\": -3,\n"
              "  \"ok\": true,\n"
              "  \"gone\": null,\n"
              "  \"maybe\": null,\n"
              "  \"some\": 1.5,\n"
              "  \"empty\": [],\n"
              "  \"none\": {},\n"
              "  \"list\": [\n"
              "    1,\n"
              "    {\n"
              "      \"a\": \"b\"\n"
              "    }\n"
              "  ]\n"
              "}\n");
    // A writer taken from starts afresh.
    w.begin_array().string("again").end_array();
    EXPECT_EQ(w.take(), "[\n  \"again\"\n]\n");
}

}  // namespace
}  // namespace vw
