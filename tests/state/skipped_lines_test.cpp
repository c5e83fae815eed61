// Skipped lines: why a line is not an event, the tally, and its one notice.
#include "state/skipped_lines.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "state/event_decoder.hpp"

namespace vw {
namespace {

TEST(SkipReason, SaysWhyEachKindOfLineIsNotAnEvent) {
    struct Case {
        std::string line;
        std::optional<std::string> reason;
    };
    // No reason is expected in two cases: the line is an event, or it is blank, where the wide
    // space U+3000 counts as white space too. A "v" given as a string is not taken as a version,
    // and of a repeated "v" the last counts. A long unknown name is cut between characters, never
    // inside a two-byte é, and ends in an ellipsis.
    const Case cases[] = {
        {R"({"event":"call.start","pid":1,"id":2})", std::nullopt},
        {R"({"event":"call.end","v":1})", std::nullopt},
        {R"({"event":"call.end","v":"2"})", std::nullopt},
        {"", std::nullopt},
        {" \t\u3000 ", std::nullopt},
        {"{\"event\":", "invalid JSON"},
        {R"({"event":"call.start"} x)", "invalid JSON"},
        {"hello world", "invalid JSON"},
        {"[1,2]", "not a JSON object"},
        {"\"call.start\"", "not a JSON object"},
        {"42", "not a JSON object"},
        {R"({"event":"call.end","v":2})", "unsupported version 2"},
        {R"({"event":"call.end","v":0})", "unsupported version 0"},
        {R"({"event":"call.end","v":1,"v":3})", "unsupported version 3"},
        {R"({"pid":1})", "no \"event\" member"},
        {R"({"event":null})", "\"event\" is not a string"},
        {R"({"event":7})", "\"event\" is not a string"},
        {R"({"event":"Call.Start"})", "unknown event \"Call.Start\""},
        {R"({"event":"call.start "})", "unknown event \"call.start \""},
        {R"({"event":"ééééééééééééééééééééééééééééééééééééééééééé"})",
         "unknown event \"éééééééééééééééééééééééééééééééééééééééé…\""},
    };
    EventDecoder decoder;
    for (const Case& c : cases) {
        EXPECT_EQ(decoder.skip_reason(c.line), c.reason) << c.line;
        // A reason exactly when the line is skipped, blank lines apart.
        if (!c.reason && !trim_white_space(c.line).empty()) {
            EXPECT_TRUE(decoder.parse_event_line(c.line)) << c.line;
        }
        // Checked in the other direction as well, so that skip_reason and parse_event_line cannot
        // come to disagree about a line.
        if (c.reason) {
            EXPECT_FALSE(decoder.parse_event_line(c.line)) << c.line;
        }
    }
}

TEST(SkippedLines, CountsEveryNonBlankSkipAndKeepsTheFirst) {
    EventDecoder decoder;
    SkippedLines skipped("events.jsonl");
    const std::string lines[] = {
        R"({"event":"call.start","pid":1,"id":2})",  // 1
        "",                                          // 2: blank, not counted
        "{oops",                                     // 3
        R"({"event":"nope"})",                       // 4
        R"([])",                                     // 5
    };
    std::uint64_t number = 0;
    int decoded = 0;
    for (const std::string& line : lines) {
        Event event;
        if (decoder.parse_event_line_into(event, line, {.skipped = &skipped, .number = ++number})) ++decoded;
    }
    EXPECT_EQ(decoded, 1);
    EXPECT_EQ(skipped.count(), 3u);
    EXPECT_EQ(skipped.first_line(), 3u);
    EXPECT_EQ(skipped.first_reason(), "invalid JSON");
}

TEST(SkippedLines, NoticeIsToldOnceAndCleaned) {
    // The name and the reason both hold terminal control sequences. The notice must not carry
    // them: "\x1b[2J" goes as a whole, while of the second sequence the text "0;x" stays.
    SkippedLines skipped("run/\x1b[2Jevents.jsonl");
    EXPECT_EQ(skipped.take_notice(), std::nullopt) << "nothing skipped yet";
    skipped.note(3, "unknown event \"\x1b]0;x\x07\"");
    skipped.note(9, "invalid JSON");
    EXPECT_EQ(skipped.take_notice(), "line 3 of run/events.jsonl is not a vorda event: unknown event \"0;x\"");
    EXPECT_EQ(skipped.take_notice(), std::nullopt);
    skipped.note(12, "invalid JSON");
    EXPECT_EQ(skipped.take_notice(), std::nullopt) << "told once a run";
    // Taking the notice does not reset the tally, and lines noted afterwards still count.
    EXPECT_EQ(skipped.count(), 3u);
}

TEST(SkippedLines, AddingALaterPartKeepsTheEarliestFirst) {
    SkippedLines whole("f");
    SkippedLines empty_part("f");
    SkippedLines later("f");
    later.note(40, "not a JSON object");
    later.note(41, "invalid JSON");
    // An empty part has no first line to hand over, so the next part can still supply it.
    whole.add(empty_part);
    EXPECT_EQ(whole.count(), 0u);
    whole.add(later);
    EXPECT_EQ(whole.count(), 2u);
    EXPECT_EQ(whole.first_line(), 40u);
    SkippedLines after("f");
    after.note(50, "invalid JSON");
    whole.add(after);
    // The total grows by one, 2 + 1, but the first line already held stays, together with its
    // reason.
    EXPECT_EQ(whole.count(), 3u);
    EXPECT_EQ(whole.first_line(), 40u);
    EXPECT_EQ(whole.first_reason(), "not a JSON object");
}

}  // namespace
}  // namespace vw
