// The field readers over one member value of every JSON type, and their lists.
#include "state/field_readers.hpp"

#include <gtest/gtest.h>

#include <string>

#include "state/json_reader.hpp"

namespace vw {
namespace {

// Pins how one JSON member is turned into a text, a count, a duration, a flag, pairs or a list,
// and what comes back when its type does not fit. A table runs one value through all of these
// readers, so a row shows side by side that, say, 2.5 is a text and a duration but not a count.
// The remaining tests cover what a single value cannot show: repeated names, sorted pairs and the
// order of lists.
struct ReaderCase {
    const char* member;               // JSON text of the member's value; nullptr for a missing member
    std::optional<std::string> text;  // field_optional_text; field_text gives "dflt" when absent
    uint32_t count;
    double seconds;
    bool flag;
};

TEST(FieldReaders, ReadEachJsonTypeOrFallBackToTheDefault) {
    // Null reads like a missing member, but an empty string is a text. Integers keep their digits
    // however long, while 1e300 is written anew as 1e+300. Counts keep the low 32 bits, so 2^32 +
    // 1 gives 1, and 1.0 gives 0 although its duration is 1.
    const ReaderCase cases[] = {
        {nullptr, std::nullopt, 0, 0, false},
        {"null", std::nullopt, 0, 0, false},
        {"\"\"", "", 0, 0, false},
        {"\" padded \\u00e9 \"", " padded \u00e9 ", 0, 0, false},
        {"\"12\"", "12", 0, 0, false},
        {"\"true\"", "true", 0, 0, false},
        {"true", "true", 0, 0, true},
        {"false", "false", 0, 0, false},
        {"0", "0", 0, 0, false},
        {"1", "1", 1, 1, false},
        {"12", "12", 12, 12, false},
        {"4294967295", "4294967295", 4294967295u, 4294967295.0, false},
        {"4294967297", "4294967297", 1, 4294967297.0, false},
        {"18446744073709551615", "18446744073709551615", 4294967295u, 18446744073709551615.0, false},
        {"18446744073709551617", "18446744073709551617", 1, 18446744073709551617.0, false},
        {"-18446744073709551617", "-18446744073709551617", 0, -18446744073709551617.0, false},
        {"-1", "-1", 0, -1, false},
        {"1.0", "1.0", 0, 1, false},
        {"2.5", "2.5", 0, 2.5, false},
        {"1e300", "1e+300", 0, 1e300, false},
        {"-1e300", "-1e+300", 0, -1e300, false},
        {"[]", "[]", 0, 0, false},
        {"[1, \"a\"]", "[1,\"a\"]", 0, 0, false},
        {"{}", "{}", 0, 0, false},
        {"{\"k\": [true], \"a\": null}", "{\"a\":null,\"k\":[true]}", 0, 0, false},
    };
    JsonReader json;
    for (const auto& c : cases) {
        // The missing member is tested with an object that has another name in it, so the lookup
        // has something to pass over.
        std::string line = c.member ? std::string("{\"x\":") + c.member + "}" : "{\"y\":1}";
        auto value = json.parse_line(line);
        ASSERT_TRUE(value) << line;
        auto object = value->get_object().value();
        EXPECT_EQ(field_optional_text(object, "x"), c.text) << line;
        EXPECT_EQ(field_text(object, "x", "dflt"), c.text.value_or("dflt")) << line;
        EXPECT_EQ(field_count(object, "x"), c.count) << line;
        const std::optional<JsonValue> member = find_member(object, "x");
        EXPECT_EQ(seconds_value(member ? &*member : nullptr), c.seconds) << line;
        EXPECT_EQ(field_flag(object, "x"), c.flag) << line;
        // When the member is missing the left side already holds, so the null `member` is not
        // indexed. An empty result is allowed for "{}" too; the check is only that no other type
        // yields pairs.
        EXPECT_TRUE(field_pairs(object, "x").empty() || c.member[0] == '{') << line;
        EXPECT_TRUE(field_list(object, "x").empty() || c.member[0] == '[') << line;
    }
}

// The last value wins even when its type does not fit: "n" gives 0 from the string "6" and does
// not fall back to the earlier 5.
TEST(FieldReaders, TheLastOfRepeatedNamesWins) {
    JsonReader json;
    auto value = json.parse_line(R"({"x":"first","n":5,"x":true,"n":"6","f":true,"f":1})");
    ASSERT_TRUE(value);
    auto object = value->get_object().value();
    EXPECT_EQ(field_text(object, "x", ""), "true");
    EXPECT_EQ(field_count(object, "n"), 0u);
    EXPECT_FALSE(field_flag(object, "f"));
    EXPECT_EQ(field_text(object, "X", "none"), "none");  // names are case-sensitive
}

TEST(FieldReaders, PairsAreSortedByNameBytesWithTheLastOfRepeatedNames) {
    JsonReader json;
    auto value =
        json.parse_line(R"({"inputs":{"b":"x","a":2,"\u00e9":[1, 2],"B":{"q":1,"p":null},"a":3,"n":null,"s":" s "}})");
    ASSERT_TRUE(value);
    Pairs expected = {
        {"B", "{\"p\":null,\"q\":1}"}, {"a", "3"}, {"b", "x"}, {"n", ""}, {"s", " s "}, {"\u00e9", "[1,2]"}};
    EXPECT_EQ(field_pairs(value->get_object().value(), "inputs"), expected);
}

TEST(FieldReaders, ListKeepsTheOrderAndRendersNonStrings) {
    JsonReader json;
    auto value = json.parse_line(R"({"files":["b.py","a.py",3,{"z":1},["x"],false,null,"b.py"]})");
    ASSERT_TRUE(value);
    // Repeated entries are kept, and a null becomes an empty text instead of being dropped, so
    // positions match the JSON array.
    std::vector<std::string> expected = {"b.py", "a.py", "3", "{\"z\":1}", "[\"x\"]", "false", "", "b.py"};
    EXPECT_EQ(field_list(value->get_object().value(), "files"), expected);
}

}  // namespace
}  // namespace vw
