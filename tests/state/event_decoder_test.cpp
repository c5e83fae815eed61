// Decoding events-file lines: every kind, the skip rules, the key, and fields of the wrong type.
#include "state/event_decoder.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>

#include "state/bulk_utf8.hpp"
#include "state/quick_event_time.hpp"

namespace vw {
namespace {

// Checks what the decoder makes of one line of JSON: an Event of the right kind with the right
// fields, or nothing when the line is to be skipped. The tests go through the fixture's decode(),
// which runs the same line through the in-place parse, the parse that returns a new Event, and the
// time-only pass, and fails if they disagree. The decoder, the skip counter and the line number
// live in the fixture, so within one test later lines meet whatever state earlier ones left. Table
// tests build a line around a small JSON fragment and put the whole line in the failure message.
class EventDecoderTest : public ::testing::Test {
protected:
    // One decoder for all the lines of a test, as a follower uses it, each line decoded as the
    // followers decode it: where it lies, padding after it, skipped lines counted, its bytes given
    // back once parsed. Every line also checks the new-Event form, which must agree, and the
    // time-only pass: it must skip the same lines and read the same time, bit for bit.
    std::optional<Event> decode(const std::string& line) {
        // The view passed to the parser covers the line alone, while `slack` tells it how many
        // more bytes of the buffer follow. The buffer is local, so nothing may look into it once
        // this function returns.
        const std::string buffer = line + std::string(json_padding, ' ');
        // The counter runs on through the test, so only its growth over this one line says
        // anything about the line.
        const std::uint64_t skipped_before = skipped_.count();
        int given_back = 0;
        // The in-place parse fills an Event that already exists, so one is made up front and
        // dropped again if the line is refused. What a refused line leaves in it is not looked at.
        std::optional<Event> e(std::in_place);
        const LineContext context{.slack = json_padding, .skipped = &skipped_, .number = ++number_};
        if (!decoder_.parse_event_line_into(*e, std::string_view(buffer).substr(0, line.size()), context,
                                            [&given_back] { ++given_back; })) {
            e.reset();
        }
        // The callback must run for refused lines as well as accepted ones, and not twice: a
        // caller that waits for it to reuse its buffer depends on exactly one call.
        EXPECT_EQ(given_back, 1) << line;
        // Counted exactly when there is a reason to tell: skipped, and not blank.
        EXPECT_EQ(skipped_.count() - skipped_before, decoder_.skip_reason(line) ? 1u : 0u) << line;
        // This runs on the same decoder right after the in-place parse, so it also shows that one
        // parse does not disturb the next. Only presence and key are compared between the two
        // forms.
        const std::optional<Event> alone = decoder_.parse_event_line(line);
        EXPECT_EQ(alone.has_value(), e.has_value()) << line;
        if (alone && e) {
            EXPECT_EQ(alone->key, e->key) << line;
        }

        std::optional<double> t = decoder_.event_line_time(line);
        EXPECT_EQ(t.has_value(), e.has_value()) << line;
        if (t && e) {
            // Comparing bits is stricter than comparing doubles: 0.0 == -0.0 holds although their
            // bits differ, and a NaN would not even equal itself.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*t), std::bit_cast<std::uint64_t>(e->t)) << line;
        }
        // The quick reading, where it tells, tells the same.
        if (std::optional<double> quick = is_bulk_utf8(line) ? quick_event_time(line) : std::nullopt) {
            // The check goes one way. The quick reading may give up on a line the full pass
            // accepts, but once it gives a time, the line must be one that decodes.
            EXPECT_TRUE(t) << line;
            if (t) {
                EXPECT_EQ(std::bit_cast<std::uint64_t>(*quick), std::bit_cast<std::uint64_t>(*t)) << line;
            }
        }
        return e;
    }
    // The failure is recorded without stopping, because gtest's fatal ASSERT macros cannot be used
    // in a function that returns a value. The default Event lets the test go on, so one refused
    // line can bring several further failures after it; the first is the one to read.
    Event must_decode(const std::string& line) {
        auto e = decode(line);
        EXPECT_TRUE(e) << line;
        return e ? std::move(*e) : Event{};
    }

private:
    EventDecoder decoder_;
    SkippedLines skipped_;
    // Incremented before use, so the first line of a test has number 1.
    std::uint64_t number_ = 0;
};

// The inputs come back sorted by name, not in written order, so "n" precedes "text", and the
// number 3 becomes the text "3". The unknown member "extra" is passed over without harm to the
// line.
TEST_F(EventDecoderTest, CallStart) {
    Event e =
        must_decode(R"({"v":1,"event":"call.start","pid":4120,"id":17,"t":1700000000.25,"function":"app.summarise",)"
                    R"("backend":"openai","model":"gpt-x","inputs":{"text":"hello","n":3},"extra":{"ignored":true}})");
    EXPECT_EQ(e.kind, EventKind::CallStart);
    EXPECT_EQ(e.key, "4120:17");
    EXPECT_EQ(e.t, 1700000000.25);
    EXPECT_EQ(e.function, "app.summarise");
    EXPECT_EQ(e.backend, "openai");
    EXPECT_EQ(e.model, "gpt-x");
    EXPECT_EQ(e.inputs, (Pairs{{"n", "3"}, {"text", "hello"}}));
}

TEST_F(EventDecoderTest, CallStartWithNothingButItsIdentity) {
    Event e = must_decode(R"({"event":"call.start","id":3,"pid":7})");
    EXPECT_EQ(e.kind, EventKind::CallStart);
    EXPECT_EQ(e.key, "7:3");
    EXPECT_EQ(e.t, 0);
    EXPECT_EQ(e.function, "(vorda.call)");
    EXPECT_EQ(e.backend, "");
    EXPECT_EQ(e.model, "");
    EXPECT_TRUE(e.inputs.empty());
}

// A null problem and a missing reply both read as absent, so a test for presence is enough to tell
// whether there was one.
TEST_F(EventDecoderTest, CallAttempt) {
    Event e = must_decode(R"({"event":"call.attempt","pid":1,"id":2,"t":5,"n":2,"seconds":1.5,"ok":false,)"
                          R"("problem":"not a number","reply":"seven"})");
    EXPECT_EQ(e.kind, EventKind::CallAttempt);
    EXPECT_EQ(e.key, "1:2");
    EXPECT_EQ(e.n, 2u);
    EXPECT_EQ(e.seconds, 1.5);
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.problem, "not a number");
    EXPECT_EQ(e.reply, "seven");

    Event accepted = must_decode(R"({"event":"call.attempt","n":1,"ok":true,"problem":null})");
    EXPECT_TRUE(accepted.ok);
    EXPECT_FALSE(accepted.problem);
    EXPECT_FALSE(accepted.reply);
}

// The second line has no "value" at all and the first has a null "error"; both must come out
// absent rather than as an empty text.
TEST_F(EventDecoderTest, CallEnd) {
    Event e = must_decode(R"({"event":"call.end","pid":1,"id":2,"ok":true,"cached":true,"attempts":3,"seconds":4.25,)"
                          R"("value":"42","error":null})");
    EXPECT_EQ(e.kind, EventKind::CallEnd);
    EXPECT_TRUE(e.ok);
    EXPECT_TRUE(e.cached);
    EXPECT_EQ(e.attempts, 3u);
    EXPECT_EQ(e.seconds, 4.25);
    EXPECT_EQ(e.value, "42");
    EXPECT_FALSE(e.error);

    Event failed = must_decode(R"({"event":"call.end","ok":false,"error":"VordaError: gave up"})");
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.value);
    EXPECT_EQ(failed.error, "VordaError: gave up");
}

// The bare line pins the defaults: the agent gets a name of its own, task and return type are
// empty, the session is absent, and missing ids give the key "0:0".
TEST_F(EventDecoderTest, AgentStart) {
    Event e = must_decode(R"({"event":"agent.start","pid":9,"id":1,"t":2,"agent":"fixer","task":"jobs.fix",)"
                          R"("returns":"Patch","session":"s-1","inputs":{"path":"src/","max":5}})");
    EXPECT_EQ(e.kind, EventKind::AgentStart);
    EXPECT_EQ(e.key, "9:1");
    EXPECT_EQ(e.agent, "fixer");
    EXPECT_EQ(e.task, "jobs.fix");
    EXPECT_EQ(e.returns, "Patch");
    EXPECT_EQ(e.session, "s-1");
    EXPECT_EQ(e.inputs, (Pairs{{"max", "5"}, {"path", "src/"}}));

    Event bare = must_decode(R"({"event":"agent.start"})");
    EXPECT_EQ(bare.agent, "agent");
    EXPECT_EQ(bare.task, "");
    EXPECT_EQ(bare.returns, "");
    EXPECT_FALSE(bare.session);
    EXPECT_EQ(bare.key, "0:0");
}

TEST_F(EventDecoderTest, AgentReplyToolAndStep) {
    Event reply = must_decode(R"({"event":"agent.reply","n":4,"seconds":0.75})");
    EXPECT_EQ(reply.kind, EventKind::AgentReply);
    EXPECT_EQ(reply.n, 4u);
    EXPECT_EQ(reply.seconds, 0.75);

    Event tool = must_decode(R"({"event":"agent.tool","n":2,"tool":"read","target":"a.py"})");
    EXPECT_EQ(tool.kind, EventKind::AgentTool);
    EXPECT_EQ(tool.n, 2u);
    EXPECT_EQ(tool.tool, "read");
    EXPECT_EQ(tool.target, "a.py");

    Event step =
        must_decode(R"({"event":"agent.step","n":2,"tool":"write","target":"a.py","result":"denied by policy",)"
                    R"("seconds":3,"denied":true})");
    EXPECT_EQ(step.kind, EventKind::AgentStep);
    EXPECT_EQ(step.n, 2u);
    EXPECT_EQ(step.tool, "write");
    EXPECT_EQ(step.target, "a.py");
    EXPECT_EQ(step.result, "denied by policy");
    EXPECT_EQ(step.seconds, 3.0);
    EXPECT_TRUE(step.denied);
}

// A value that is not a string is kept as compact JSON text, here an object. The list of changed
// files keeps the order in which it was written.
TEST_F(EventDecoderTest, AgentEnd) {
    Event e = must_decode(R"({"event":"agent.end","ok":true,"steps":6,"seconds":12.5,"files_changed":["a.py","b.py"],)"
                          R"("value":{"lines":3},"error":null})");
    EXPECT_EQ(e.kind, EventKind::AgentEnd);
    EXPECT_TRUE(e.ok);
    EXPECT_EQ(e.steps, 6u);
    EXPECT_EQ(e.seconds, 12.5);
    EXPECT_EQ(e.files_changed, (std::vector<std::string>{"a.py", "b.py"}));
    EXPECT_EQ(e.value, "{\"lines\":3}");
    EXPECT_FALSE(e.error);
}

// The entries go from blank lines, through JSON that is not an object, to objects whose event name
// is not an exact match: case, spaces and underscores all count. Then come text after the object,
// a trailing comma and a byte that is not valid UTF-8. In the last entry the name is repeated and
// the later, unknown one decides.
TEST_F(EventDecoderTest, SkipsLinesThatAreNotOneEventObject) {
    const std::string skipped[] = {
        "",
        "   \t",
        "\u3000\u00a0",
        "[]",
        "1",
        "\"call.start\"",
        "null",
        "{}",
        R"({"event":"Call.Start"})",
        R"({"event":"call.start "})",
        R"({"event":" call.start"})",
        R"({"event":"call_start"})",
        R"({"event":5})",
        R"({"event":null})",
        R"({"event":["call.start"]})",
        R"({"Event":"call.start"})",
        R"({"event":"call.start"} x)",
        R"({"event":"call.start"}{})",
        R"({"event":"call.start",})",
        R"({"event":"call.start"} )"
        "\u00a0x",
        "{\"event\":\"call.start\",\"model\":\"\xff\"}",
        R"({"event":"call.start","event":"nope"})",
    };
    for (const auto& line : skipped) EXPECT_FALSE(decode(line)) << line;
}

// JSON itself allows only space, tab, line feed and carriage return between tokens. The no-break,
// em and ideographic spaces and the paragraph separator are accepted around the object because the
// decoder allows for them there.
TEST_F(EventDecoderTest, AcceptsSurroundingWhiteSpaceOfAnyKind) {
    const std::string lines[] = {
        R"({"event":"call.start"})",       "  {\"event\":\"call.start\"}   ",
        "\t{\"event\":\"call.start\"}\r",  "\u00a0\u2003{\"event\":\"call.start\"}\u3000\u2029",
        "{ \"event\" :\n\"call.start\" }",
    };
    for (const auto& line : lines) EXPECT_TRUE(decode(line)) << line;
}

// Only a non-negative number written as an integer can refuse a line, and then any but 1 does.
// 4294967297 is 2^32 + 1 and would pass as 1 if cut to 32 bits, so the comparison must come before
// any narrowing. Strings, fractions and negative numbers say nothing about the version.
TEST_F(EventDecoderTest, VersionOneOrNoVersionNumberIsRead) {
    struct Case {
        const char* v;
        bool decoded;
    };
    const Case cases[] = {
        {nullptr, true},
        {"1", true},
        {"\"2\"", true},
        {"-1", true},
        {"2.0", true},
        {"1.5", true},
        {"1e0", true},
        {"true", true},
        {"null", true},
        {"[2]", true},
        {"0", false},
        {"2", false},
        {"4294967297", false},
        {"18446744073709551615", false},
        {"-0", false},                    // written as an integer, and zero
        {"18446744073709551617", false},  // beyond 64 bits, and an integer still
        {"123456789012345678901234567890", false},
        {"-123456789012345678901234567890", true},  // negative
    };
    for (const auto& c : cases) {
        std::string line = R"({"event":"call.end","ok":true)";
        // A null `v` stands for a line with no such member at all, unlike the text "null", which
        // writes a JSON null.
        if (c.v) line += std::string(",\"v\":") + c.v;
        line += "}";
        EXPECT_EQ(decode(line).has_value(), c.decoded) << line;
    }
}

// The two halves follow different rules. A pid outside the signed 64-bit range becomes 0, while a
// non-negative integer id is cut to its low 32 bits: 4294967297 gives 1 and 18446744073709551616
// gives 0. Numbers with a fraction part, such as 7.0, are not integers and give 0, as strings do.
// With repeated names the last value counts.
TEST_F(EventDecoderTest, KeyFromPidAndId) {
    struct Case {
        const char* members;
        const char* key;
    };
    const Case cases[] = {
        {R"("pid":4120,"id":17)", "4120:17"},
        {R"("pid":7.0,"id":3)", "0:3"},
        {R"("pid":-5,"id":3)", "-5:3"},
        {R"("pid":"7","id":"3")", "0:0"},
        {R"("pid":9223372036854775807,"id":0)", "9223372036854775807:0"},
        {R"("pid":9223372036854775808,"id":0)", "0:0"},
        {R"("pid":-9223372036854775808,"id":0)", "-9223372036854775808:0"},
        {R"("pid":-9223372036854775809,"id":0)", "0:0"},
        {R"("pid":1e300,"id":1e300)", "0:0"},
        {R"("id":4294967297)", "0:1"},
        {R"("id":4294967295)", "0:4294967295"},
        {R"("id":18446744073709551615)", "0:4294967295"},
        {R"("id":18446744073709551616)", "0:0"},
        {R"("id":-1)", "0:0"},
        {R"("id":3.0)", "0:0"},
        {R"("id":1,"pid":2,"id":5,"pid":6)", "6:5"},
        {R"("x":1)", "0:0"},
    };
    for (const auto& c : cases) {
        std::string line = std::string(R"({"event":"agent.reply",)") + c.members + "}";
        auto e = decode(line);
        // Fatal, because the next line dereferences the event.
        ASSERT_TRUE(e) << line;
        EXPECT_EQ(e->key, c.key) << line;
    }
}

// Integers too long for 64 bits still give a time, as the nearest double. A value that is not a
// number gives 0 and the line is kept, so a time of 0 may mean a missing or unusable one.
TEST_F(EventDecoderTest, TimeIsAnyNumber) {
    struct Case {
        const char* t;
        double expected;
    };
    const Case cases[] = {
        {"12", 12.0},
        {"1700000000.125", 1700000000.125},
        {"-3", -3.0},
        {"0.5e1", 5.0},
        {"1e300", 1e300},
        {"-1e300", -1e300},
        {"18446744073709551615", 18446744073709551615.0},
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
        {"\"12\"", 0},
        {"true", 0},
        {"null", 0},
        {"[12]", 0},
    };
    for (const auto& c : cases) {
        std::string line = std::string(R"({"event":"call.start","t":)") + c.t + "}";
        auto e = decode(line);
        ASSERT_TRUE(e) << line;
        EXPECT_EQ(e->t, c.expected) << line;
    }
}

// Valid JSON is never dropped: a number beyond the float range is infinite, of its sign, and a
// tiny one is zero, in the same line as such a number or not.
TEST_F(EventDecoderTest, NumbersBeyondTheFloatRangeAreInfinite) {
    const double inf = std::numeric_limits<double>::infinity();
    // Four hundred nines are far above the largest double, about 1.8e308. With ".5e-3" after them
    // the number is still near 1e397, so it stays infinite even though its exponent is negative.
    const std::string digits400(400, '9');
    struct Case {
        std::string members;
        double t;
        double seconds;
    };
    // 1.8E+308 lies just above the largest double, and 1e-400 below the smallest one above zero.
    // The last entry puts the same digits inside a string, next to an escaped quote, where they
    // must not be taken for a number.
    const Case cases[] = {
        {R"("t":5,"seconds":1e400)", 5, inf},
        {R"("t":5,"seconds":-1e400)", 5, -inf},
        {R"("t":5,"seconds":1.8E+308)", 5, inf},
        {R"("t":)" + digits400 + R"(,"seconds":2)", inf, 2},
        {R"("t":-)" + digits400 + R"(.5e-3,"seconds":2)", -inf, 2},
        {R"("t":1e-400,"seconds":1.5)", 0, 1.5},
        {R"("t":1e400,"seconds":1e-400)", inf, 0},
        {R"("t":1e-400,"seconds":-1e400,"value":"1e400 \"1e400")", 0, -inf},
    };
    for (const auto& c : cases) {
        const std::string line = R"({"event":"call.end","pid":1,"id":2,"ok":false,)" + c.members + "}";
        Event e = must_decode(line);
        EXPECT_EQ(e.kind, EventKind::CallEnd) << line;
        EXPECT_EQ(e.key, "1:2") << line;
        EXPECT_EQ(e.t, c.t) << line;
        EXPECT_EQ(e.seconds, c.seconds) << line;
    }
    // Here the text itself is checked: what looks like a huge number after the escaped quote is
    // still part of the string and must come back unchanged.
    Event texts = must_decode(R"({"event":"call.end","seconds":1e400,"value":"1e400 \"-1e400"})");
    EXPECT_EQ(texts.value, "1e400 \"-1e400");
}

TEST_F(EventDecoderTest, WrongTypesTakeTheDefault) {
    // Text fields take any JSON value but null, written out as compact JSON with object names
    // sorted, so "b" before "a" comes back as "a" before "b". Inputs must be an object; an array
    // or a string gives no pairs.
    Event start = must_decode(R"({"event":"call.start","function":5,"backend":true,"model":[1,{"b":2,"a":null}],)"
                              R"("inputs":["a","b"]})");
    EXPECT_EQ(start.function, "5");
    EXPECT_EQ(start.backend, "true");
    EXPECT_EQ(start.model, "[1,{\"a\":null,\"b\":2}]");
    EXPECT_TRUE(start.inputs.empty());

    Event null_function = must_decode(R"({"event":"call.start","function":null,"inputs":"x=1"})");
    EXPECT_EQ(null_function.function, "(vorda.call)");
    EXPECT_TRUE(null_function.inputs.empty());

    // Only the JSON literal true sets a flag. The number 1 and the string "true" do not, so a
    // writer that uses those would have its calls read as failed.
    for (const char* ok : {"1", "\"true\"", "null", "[true]", "0"}) {
        Event e = must_decode(std::string(R"({"event":"call.end","ok":)") + ok + R"(,"cached":)" + ok + "}");
        EXPECT_FALSE(e.ok) << ok;
        EXPECT_FALSE(e.cached) << ok;
    }

    struct Count {
        const char* n;
        uint32_t expected;
    };
    // A count has the same rule as an id: the low 32 bits of a non-negative integer, else 0. So
    // 4294967297 gives 1, and 1312754386 is the 30-digit number modulo 2^32.
    for (Count c : {Count{"3", 3}, Count{"-1", 0}, Count{"1.0", 0}, Count{"1e300", 0}, Count{"-1e300", 0},
                    Count{"4294967297", 1}, Count{"\"3\"", 0}, Count{"123456789012345678901234567890", 1312754386}}) {
        Event e = must_decode(std::string(R"({"event":"agent.tool","n":)") + c.n + "}");
        EXPECT_EQ(e.n, c.expected) << c.n;
    }

    Event seconds = must_decode(R"({"event":"call.attempt","seconds":"3"})");
    EXPECT_EQ(seconds.seconds, 0);
    Event huge = must_decode(R"({"event":"agent.step","seconds":1e300,"denied":"yes"})");
    EXPECT_EQ(huge.seconds, 1e300);
    EXPECT_FALSE(huge.denied);

    Event end = must_decode(R"({"event":"agent.end","files_changed":"a.py","value":"","steps":-2})");
    EXPECT_TRUE(end.files_changed.empty());
    // An empty string is a value that is present. It must not be confused with an absent one, and
    // the fatal check guards the dereference below.
    ASSERT_TRUE(end.value);
    EXPECT_EQ(*end.value, "");
    EXPECT_EQ(end.steps, 0u);

    Event values = must_decode(R"({"event":"agent.end","value":{"z":1,"a":[true]},"error":12})");
    EXPECT_EQ(values.value, "{\"a\":[true],\"z\":1}");
    EXPECT_EQ(values.error, "12");
}

// A repeated "inputs" replaces the earlier object whole; the two are not merged, so "b" is "x"
// from the second and not "y" from the first. The same holds inside a rendered value, where the
// second "k" and then the second "x" win.
TEST_F(EventDecoderTest, RepeatedNamesKeepTheLast) {
    Event e = must_decode(R"({"event":"agent.end","event":"call.start","function":"a","function":"b",)"
                          R"("inputs":{"b":"x","a":2,"b":"y"},"inputs":{"b":"x","a":2}})");
    EXPECT_EQ(e.kind, EventKind::CallStart);
    EXPECT_EQ(e.function, "b");
    EXPECT_EQ(e.inputs, (Pairs{{"a", "2"}, {"b", "x"}}));

    Event value = must_decode(R"({"event":"call.end","value":{"k":1,"k":{"x":1,"x":2}}})");
    EXPECT_EQ(value.value, "{\"k\":{\"x\":2}}");
}

TEST_F(EventDecoderTest, TextsKeepTheirCharactersAndEscapes) {
    Event e = must_decode(
        R"({"event":"call.end","value":"  line\nnext \"q\" \u00e9 \ud83d\ude00 \u0000 ","error":"\u001b[31mred"})");
    EXPECT_EQ(e.value, std::string("  line\nnext \"q\" \u00e9 \U0001F600 \0 ", 26));
    EXPECT_EQ(e.error, "\x1b[31mred");
}

// One field of an event as text, for the table below.
std::string field_of(const Event& e, std::string_view name) {
    // Seventeen significant digits are enough to tell any two doubles apart, so the expected texts
    // in the table pin the exact value.
    auto number = [](double v) {
        std::ostringstream out;
        out << std::setprecision(17) << v;
        return out.str();
    };
    if (name == "key") return e.key;
    if (name == "t") return number(e.t);
    if (name == "seconds") return number(e.seconds);
    if (name == "n") return std::to_string(e.n);
    if (name == "attempts") return std::to_string(e.attempts);
    if (name == "steps") return std::to_string(e.steps);
    if (name == "function") return e.function;
    // Absent gets a text of its own, so a table entry cannot pass by mistaking it for an empty
    // string.
    if (name == "value") return e.value.value_or("(absent)");
    if (name == "inputs") {
        std::string text;
        for (const auto& [key, value] : e.inputs) text += key + "=" + value + ";";
        return text;
    }
    // Reached when a table entry misspells a field or names one not listed above. It fails the
    // test outright instead of comparing with an empty text.
    ADD_FAILURE() << "no field " << name;
    return {};
}

// Valid JSON is never skipped for how it spells a string or how long an integer is: a lone
// surrogate escape reads as U+FFFD, and an integer of any length is an integer, whose low 32 bits
// are kept where a count or an id is read.
TEST_F(EventDecoderTest, ValidJsonIsReadWhateverItsEscapesAndTheSizeOfItsIntegers) {
    struct Case {
        const char* event;
        const char* members;
        const char* field;
        std::optional<std::string> read;  // absent: the line is skipped
    };
    // The long integers sit just past 2^64 = 18446744073709551616, so the low bits are easy to
    // read off: ...619 is 2^64 + 3 and gives 3, ...622 gives 6. Several entries pair such a number
    // with a lone surrogate, so that both have to be handled in one line.
    const Case cases[] = {
        // Strings: a surrogate that is not half of a pair, of every form, and pairs.
        {"call.end", R"("value":"\ud800")", "value", "\uFFFD"},
        {"call.end", R"("value":"\udc00")", "value", "\uFFFD"},
        {"call.end", R"("value":"\ud800\u0041")", "value", "\uFFFDA"},
        {"call.end", R"("value":"\ud800\ud800")", "value", "\uFFFD\uFFFD"},
        {"call.end", R"("value":"x\udcff.txt")", "value", "x\uFFFD.txt"},
        {"call.end", R"("value":"\ud83d\ude00")", "value", "\U0001F600"},
        {"call.end", R"("value":"\uD834\uDD1E\ud800")", "value", "\U0001D11E\uFFFD"},
        {"call.start", R"("function":"f\udc80","x":"\ud800")", "function", "f\uFFFD"},
        {"call.start", R"("inputs":{"\ud800":"\udc00","b":["\ud800"]})", "inputs", "b=[\"\uFFFD\"];\uFFFD=\uFFFD;"},
        {"call.e\\ud800nd", R"("value":"x")", "value", std::nullopt},  // mended, and then no known event
        // "v": a non-negative integer other than 1, of any size, refuses the line.
        {"call.end", R"("v":1)", "key", "0:0"},
        {"call.end", R"("v":1.0)", "key", "0:0"},
        {"call.end", R"("v":18446744073709551617)", "key", std::nullopt},
        {"call.end", R"("v":18446744073709551616)", "key", std::nullopt},
        {"call.end", R"("v":1000000000000000000000000000000000000001)", "key", std::nullopt},
        {"call.end", R"("v":-18446744073709551617)", "key", "0:0"},
        {"call.end", R"("v":18446744073709551617.0)", "key", "0:0"},
        {"call.end", R"("value":"\ud800","v":18446744073709551617)", "key", std::nullopt},
        // "id": the low 32 bits of an integer of any size; "pid": a signed 64-bit integer or 0.
        {"call.end", R"("pid":7,"id":18446744073709551617)", "key", "7:1"},
        {"call.end", R"("id":36893488147419103237)", "key", "0:5"},  // 2^65 + 5
        {"call.end", R"("id":-18446744073709551617)", "key", "0:0"},
        {"call.end", R"("id":18446744073709551617.0)", "key", "0:0"},
        {"call.end", R"("pid":18446744073709551617,"id":2)", "key", "0:2"},
        {"call.end", R"("pid":-18446744073709551617,"id":2)", "key", "0:2"},
        // Counts: the low 32 bits.
        {"call.end", R"("attempts":18446744073709551619)", "attempts", "3"},
        {"call.end", R"("attempts":-18446744073709551619)", "attempts", "0"},
        {"call.end", R"("attempts":18446744073709551619,"value":"\ud800")", "attempts", "3"},
        {"call.attempt", R"("n":18446744073709551622)", "n", "6"},
        {"agent.step", R"("n":18446744073709551621)", "n", "5"},
        {"agent.end", R"("steps":18446744073709551618)", "steps", "2"},
        // Times and durations: the nearest float.
        {"call.end", R"("t":18446744073709551617)", "t", "1.8446744073709552e+19"},
        {"call.end", R"("t":-18446744073709551617)", "t", "-1.8446744073709552e+19"},
        {"call.end", R"("seconds":18446744073709551617)", "seconds", "1.8446744073709552e+19"},
        // Texts: the digits as written.
        {"call.end", R"("value":18446744073709551617)", "value", "18446744073709551617"},
        {"call.end", R"("value":[-18446744073709551617,1.5])", "value", "[-18446744073709551617,1.5]"},
        {"call.start", R"("inputs":{"a":18446744073709551617})", "inputs", "a=18446744073709551617;"},
    };
    for (const auto& c : cases) {
        const std::string line = std::string(R"({"event":")") + c.event + "\"," + c.members + "}";
        const std::optional<Event> e = decode(line);
        // Presence is compared first and fatally: after it, an event that is there means `read` is
        // there too, so both can be dereferenced.
        ASSERT_EQ(e.has_value(), c.read.has_value()) << line;
        if (e) {
            EXPECT_EQ(field_of(*e, c.field), *c.read) << line;
        }
    }
}

TEST_F(EventDecoderTest, NestingUpTo127LevelsDecodes) {
    // The event object is the first level.
    auto line = [](int inner_levels) {
        std::string value(static_cast<size_t>(inner_levels), '[');
        value += std::string(static_cast<size_t>(inner_levels), ']');
        return R"({"event":"call.end","value":)" + value + "}";
    };
    // 126 arrays inside the event object make 127 levels, the deepest accepted. Each array adds
    // two brackets, hence 252 characters. One more array makes 128 levels, and the line is
    // skipped.
    auto e = decode(line(126));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->value->size(), 252u);
    EXPECT_FALSE(decode(line(127)));
    EXPECT_TRUE(decode(line(1)));
}

TEST_F(EventDecoderTest, DecodesLinesOfVaryingLengthWithOneDecoder) {
    std::string long_text(50000, 'z');
    std::string long_line = R"({"event":"agent.step","result":")" + long_text + R"(","n":1})";
    std::string short_line = R"({"event":"agent.step","result":"r","n":2})";
    // Each round goes from long to short to broken. The short result must hold nothing left over
    // from the 50000 characters before it, and the unfinished "{" must leave the decoder fit to
    // read the long line again in the next round.
    for (int round = 0; round < 3; ++round) {
        auto a = decode(long_line);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->result, long_text);
        EXPECT_EQ(a->n, 1u);
        auto b = decode(short_line);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->result, "r");
        EXPECT_EQ(b->n, 2u);
        EXPECT_FALSE(decode("{"));
    }
}

// A decoder made for one line decodes it as one that has decoded many.
TEST(ParseEventLine, AFreshDecoderDecodesAlone) {
    // The temporary decoder is gone at the end of this statement, so the event must own its texts
    // for the checks below to be valid.
    auto e = EventDecoder().parse_event_line(R"({"event":"agent.reply","pid":1,"id":1,"n":1})");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, EventKind::AgentReply);
    EXPECT_EQ(e->key, "1:1");
    EXPECT_FALSE(EventDecoder().parse_event_line("{} x"));
}

}  // namespace
}  // namespace vw
