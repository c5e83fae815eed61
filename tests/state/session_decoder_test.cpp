// Session records: step counting, gaps between lines, the four line kinds and step targets.
#include "state/session_decoder.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vw {
namespace {

// A whole number of seconds, so sums such as t0 + 7 are exact in a double and the tests can
// compare times with EXPECT_EQ.
constexpr double t0 = 1740823200;  // 2025-03-01T10:00:00Z

// Each test gets a fresh decoder. The decoder carries the step count and the previous line's time
// from line to line, so the order of the lines within a test decides the numbers it expects.
class SessionDecoderTest : public ::testing::Test {
protected:
    // A line may give no event, one, or two (a finish), so the whole vector is handed back.
    std::vector<Event> feed(const std::string& line) { return decoder.decode_session_line(json, line); }
    // For lines that must give exactly one event. EXPECT is used because ASSERT cannot return from
    // a function with a value; after an empty result a default Event lets the test go on without
    // calling front() on an empty vector.
    Event one(const std::string& line) {
        auto events = feed(line);
        EXPECT_EQ(events.size(), 1u) << line;
        return events.empty() ? Event{} : std::move(events.front());
    }

    JsonReader json;
    SessionDecoder decoder{"fixer", "/home/u/.agents/fixer/sessions/run-1.jsonl"};
};

TEST_F(SessionDecoderTest, StartsEmpty) {
    EXPECT_EQ(decoder.key(), "/home/u/.agents/fixer/sessions/run-1.jsonl");
    EXPECT_EQ(decoder.session(), decoder.key());
    EXPECT_EQ(decoder.agent(), "fixer");
    // Before the first line there is no previous time at all, which differs from the 0 that a line
    // without a readable time leaves behind.
    EXPECT_FALSE(decoder.previous_time());
    EXPECT_EQ(decoder.steps(), 0u);
    EXPECT_FALSE(decoder.started());
    EXPECT_FALSE(decoder.finished());
}

TEST(SessionDecoder, ReplacesInvalidUtf8InTheNames) {
    SessionDecoder decoder("a\xff", "/tmp/\xc3(x");
    EXPECT_EQ(decoder.agent(), "a\ufffd");
    // The byte \xc3 opens a two-byte sequence that "(" cannot continue, so only that byte is
    // replaced and the "(" after it survives.
    EXPECT_EQ(decoder.key(), "/tmp/\ufffd(x");
    EXPECT_EQ(decoder.session(), "/tmp/\ufffd(x");
}

TEST_F(SessionDecoderTest, StartLine) {
    Event e = one(R"({"event":"start","time":"2025-03-01T10:00:00Z","task":"jobs.fix","returns":"Patch",)"
                  R"("inputs":{"path":"src","limit":3}})");
    EXPECT_EQ(e.kind, EventKind::AgentStart);
    EXPECT_EQ(e.key, decoder.key());
    EXPECT_EQ(e.agent, "fixer");
    EXPECT_EQ(e.task, "jobs.fix");
    EXPECT_EQ(e.returns, "Patch");
    EXPECT_EQ(e.session, decoder.key());
    // The pairs are ordered by name, not as in the line, and the values are texts: the number 3
    // becomes "3", and "src" loses its JSON quotes.
    EXPECT_EQ(e.inputs, (Pairs{{"limit", "3"}, {"path", "src"}}));
    EXPECT_EQ(e.t, t0);
    EXPECT_TRUE(decoder.started());
    EXPECT_FALSE(decoder.finished());
    EXPECT_EQ(decoder.previous_time(), t0);

    // A second start does not reset the count, and a start without anything has empty texts.
    one(R"({"event":"step","time":"2025-03-01T10:00:01Z"})");
    Event bare = one(R"({"event":"start"})");
    EXPECT_EQ(bare.task, "");
    EXPECT_EQ(bare.returns, "");
    EXPECT_EQ(bare.session, decoder.key());
    EXPECT_EQ(bare.t, 0);
    // Only the one step line between the two starts was counted.
    EXPECT_EQ(decoder.steps(), 1u);
}

TEST_F(SessionDecoderTest, StepsAreCountedAndTimedByTheGapBetweenLines) {
    one(R"({"event":"start","time":"2025-03-01T10:00:00Z"})");
    Event first = one(R"({"event":"step","time":"2025-03-01T10:00:07Z","tool":"read","args":{"path":"a.py"},)"
                      R"("result":"120 lines"})");
    EXPECT_EQ(first.kind, EventKind::AgentStep);
    EXPECT_EQ(first.key, decoder.key());
    EXPECT_EQ(first.tool, "read");
    EXPECT_EQ(first.target, "a.py");
    EXPECT_EQ(first.result, "120 lines");
    EXPECT_EQ(first.t, t0 + 7);
    // The start line also sets the clock, so the first step is measured from it: 10:00:07 less
    // 10:00:00.
    EXPECT_EQ(first.seconds, 7);
    EXPECT_EQ(first.n, 1u);
    EXPECT_FALSE(first.denied);

    // Without a tool the step is a reply; the agent's own larger number wins, a smaller one not.
    Event second = one(R"({"event":"step","time":"2025-03-01T12:00:07+02:00","n":10,"denied":true})");
    EXPECT_EQ(second.tool, "reply");
    EXPECT_EQ(second.target, "");
    // The larger of the line's 10 and the count 2. The 10 is reported but not taken over into the
    // count, which is why the next step is 3 and not 11.
    EXPECT_EQ(second.n, 10u);
    EXPECT_EQ(second.seconds, 0);  // the same instant as the line before
    EXPECT_TRUE(second.denied);
    Event third = one(R"({"event":"step","time":"2025-03-01T10:00:09Z","n":1})");
    EXPECT_EQ(third.n, 3u);
    EXPECT_EQ(third.seconds, 2);

    // An earlier time than the previous line gives no gap.
    Event back = one(R"({"event":"step","time":"2025-03-01T09:59:00Z"})");
    EXPECT_EQ(back.seconds, 0);
    EXPECT_EQ(back.n, 4u);
    EXPECT_EQ(decoder.steps(), 4u);
    // The clock follows the line backwards too: 09:59:00 is 60 seconds before t0, and a next line
    // would be measured from there.
    EXPECT_EQ(decoder.previous_time(), t0 - 60);
}

TEST_F(SessionDecoderTest, FinishYieldsAStepAndTheEnd) {
    one(R"({"event":"start","time":"2025-03-01T10:00:00Z"})");
    one(R"({"event":"step","time":"2025-03-01T10:00:01Z"})");
    one(R"({"event":"step","time":"2025-03-01T10:00:02Z"})");
    auto events = feed(R"({"event":"finish","time":"2025-03-01T10:00:05Z","value":{"ok":1},)"
                       R"("files_changed":["a.py","b.py"]})");
    ASSERT_EQ(events.size(), 2u);
    const Event& step = events[0];
    EXPECT_EQ(step.kind, EventKind::AgentStep);
    EXPECT_EQ(step.tool, "finish");
    // The value is written as compact JSON, and the same text serves as the step's target and as
    // the end's value.
    EXPECT_EQ(step.target, "{\"ok\":1}");
    EXPECT_EQ(step.result, "accepted");
    EXPECT_EQ(step.n, 3u);
    // Measured from the second step, 10:00:05 less 10:00:02. The gap goes to the step alone, so
    // the end event below has 0 seconds.
    EXPECT_EQ(step.seconds, 3);
    EXPECT_EQ(step.t, t0 + 5);
    EXPECT_FALSE(step.denied);
    const Event& end = events[1];
    EXPECT_EQ(end.kind, EventKind::AgentEnd);
    EXPECT_EQ(end.key, decoder.key());
    EXPECT_TRUE(end.ok);
    // The finish itself counts as a step: two step lines and the finish make 3.
    EXPECT_EQ(end.steps, 3u);
    EXPECT_EQ(end.seconds, 0);
    EXPECT_EQ(end.value, "{\"ok\":1}");
    EXPECT_FALSE(end.error);
    EXPECT_EQ(end.files_changed, (std::vector<std::string>{"a.py", "b.py"}));
    EXPECT_EQ(end.t, t0 + 5);
    EXPECT_TRUE(decoder.finished());
    EXPECT_EQ(decoder.steps(), 3u);
}

TEST_F(SessionDecoderTest, FinishWithoutValueAndWithALargerNumber) {
    auto events = feed(R"({"event":"finish","n":9,"value":null})");
    ASSERT_EQ(events.size(), 2u);
    // A JSON null counts as no value, so the step has an empty target and the end has no value,
    // rather than the text "null".
    EXPECT_EQ(events[0].target, "");
    EXPECT_EQ(events[0].n, 9u);
    EXPECT_FALSE(events[1].value);
    // The 9 raises only the number shown on the step; the end reports the decoder's own count,
    // which is 1 after this single line.
    EXPECT_EQ(events[1].steps, 1u);
    EXPECT_TRUE(events[1].files_changed.empty());
}

TEST_F(SessionDecoderTest, ErrorEndsTheRunWithoutCountingAStep) {
    one(R"({"event":"step"})");
    one(R"({"event":"step"})");
    // Going through one() also checks that, unlike a finish, an error gives no step ahead of the
    // end.
    Event end = one(R"({"event":"error","time":"2025-03-01T10:00:00Z","error":"tool crashed",)"
                    R"("files_changed":["x"],"value":"ignored"})");
    EXPECT_EQ(end.kind, EventKind::AgentEnd);
    EXPECT_FALSE(end.ok);
    EXPECT_EQ(end.steps, 2u);
    EXPECT_EQ(end.seconds, 0);
    EXPECT_EQ(end.error, "tool crashed");
    // A value on an error line is dropped, while its changed files are kept.
    EXPECT_FALSE(end.value);
    EXPECT_EQ(end.files_changed, std::vector<std::string>{"x"});
    EXPECT_EQ(end.t, t0);
    EXPECT_TRUE(decoder.finished());
    EXPECT_EQ(decoder.steps(), 2u);

    // Lines after the end still decode.
    EXPECT_EQ(one(R"({"event":"step"})").n, 3u);
}

TEST_F(SessionDecoderTest, OtherEventNamesYieldNothingButMoveTheClock) {
    one(R"({"event":"start","time":"2025-03-01T10:00:00Z"})");
    // Names must match exactly: other case, a trailing space or an empty name make an unknown
    // event.
    for (const char* name : {"note", "Step", "FINISH", "step ", ""}) {
        EXPECT_TRUE(feed(std::string(R"({"event":")") + name + R"(","time":"2025-03-01T10:00:30Z"})").empty());
    }
    EXPECT_EQ(decoder.previous_time(), t0 + 30);
    // Measured from the last unknown event at 10:00:30. Had those lines left the clock alone, the
    // gap would be 31.
    EXPECT_EQ(one(R"({"event":"step","time":"2025-03-01T10:00:31Z"})").seconds, 1);
    EXPECT_EQ(decoder.steps(), 1u);
    EXPECT_FALSE(decoder.finished());
}

TEST_F(SessionDecoderTest, LinesThatAreNotEventObjectsChangeNothing) {
    one(R"({"event":"start","time":"2025-03-01T10:00:00Z"})");
    // Some of these carry a valid time an hour later, yet without a string "event" in a
    // well-formed object not even the clock moves. Text after the object, or an object cut short,
    // spoils the whole line.
    for (const char* line :
         {"", "not json", "[1]", R"({"event":5,"time":"2025-03-01T11:00:00Z"})", R"({"time":"2025-03-01T11:00:00Z"})",
          R"({"event":"step"} x)", R"({"event":"step","time":"2025-03-01T11:00:00Z",)"}) {
        EXPECT_TRUE(feed(line).empty()) << line;
    }
    EXPECT_EQ(decoder.previous_time(), t0);
    EXPECT_EQ(decoder.steps(), 0u);
    // Four seconds from the start line. Had one of the 11:00 times been taken, this earlier time
    // would have given 0.
    EXPECT_EQ(one(R"({"event":"step","time":"2025-03-01T10:00:04Z"})").seconds, 4);
}

TEST_F(SessionDecoderTest, AnUnreadableTimeCountsAsZero) {
    one(R"({"event":"start","time":"2025-03-01T10:00:00Z"})");
    // A fraction of a second, an offset without minutes, a number and a null are all unreadable as
    // times; the step is still decoded and counted.
    for (const char* time : {R"("2025-03-01T10:00:05.5Z")", R"("2025-03-01T10:00:05+02")", "12", "null"}) {
        Event step = one(std::string(R"({"event":"step","time":)") + time + "}");
        EXPECT_EQ(step.t, 0) << time;
        // On the first round the clock falls from t0 to 0, and a backward move gives no gap; on
        // later rounds both times are 0.
        EXPECT_EQ(step.seconds, 0) << time;
        EXPECT_EQ(decoder.previous_time(), 0.0) << time;
    }
    // The next good time is measured from 0.
    EXPECT_EQ(one(R"({"event":"step","time":"2025-03-01T10:00:06Z"})").seconds, t0 + 6);
    // A missing time also counts as 0.
    EXPECT_EQ(one(R"({"event":"step"})").t, 0);
    EXPECT_EQ(decoder.previous_time(), 0.0);
}

TEST_F(SessionDecoderTest, RepeatedNamesKeepTheLast) {
    Event step = one(R"({"event":"note","event":"step","tool":"a","tool":"search",)"
                     R"("args":{"pattern":"x","pattern":"y"}})");
    EXPECT_EQ(step.tool, "search");
    // The last name wins inside "args" as well as at the top level. The single quotes are added
    // for a search pattern.
    EXPECT_EQ(step.target, "'y'");
}

TEST_F(SessionDecoderTest, MarkFinishedAndAMadeUpEnd) {
    one(R"({"event":"step"})");
    decoder.mark_finished();
    EXPECT_TRUE(decoder.finished());
    // Builds the end from the decoder's key and step count plus the given error and time, without
    // decoding a line.
    Event end = decoder.failure_end("stopped", 5);
    EXPECT_EQ(end.kind, EventKind::AgentEnd);
    EXPECT_EQ(end.key, decoder.key());
    EXPECT_FALSE(end.ok);
    EXPECT_EQ(end.steps, 1u);
    EXPECT_EQ(end.error, "stopped");
    EXPECT_EQ(end.t, 5);
    EXPECT_FALSE(end.value);
}

TEST(SessionDecoder, DecodesWithItsOwnParserToo) {
    SessionDecoder decoder("a", "/r");
    // This overload takes no JsonReader. A finish with neither time nor value still gives both
    // events.
    auto events = decoder.decode_session_line(R"({"event":"finish"})");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].steps, 1u);
}

TEST(StepTarget, NamesWhatTheStepActedOn) {
    struct Case {
        const char* tool;
        const char* args;  // nullptr: no "args"
        const char* target;
    };
    // For a tool named exactly "search", a string pattern comes first, in quotes, with a string
    // path after it. Otherwise a string command wins over a string path, whatever their order in
    // the object; a value of another type is passed over. If nothing fits, the whole object is
    // written as compact JSON ordered by name. An empty object, or args that are no object, give
    // an empty target.
    const Case cases[] = {
        {"search", R"({"pattern":"fixme","path":"src"})", "'fixme' in src"},
        {"search", R"({"pattern":"fixme"})", "'fixme'"},
        {"search", R"({"pattern":"fixme","path":3})", "'fixme'"},
        {"search", R"({"pattern":"","path":""})", "'' in "},
        {"search", R"({"pattern":5,"path":"src"})", "src"},
        {"search", R"({"query":1})", "{\"query\":1}"},
        {"Search", R"({"pattern":"fixme","path":"src"})", "src"},
        {"grep", R"({"pattern":"fixme"})", "{\"pattern\":\"fixme\"}"},
        {"shell", R"({"command":"ls -l","path":"x"})", "ls -l"},
        {"shell", R"({"path":"x","command":"ls -l"})", "ls -l"},
        {"shell", R"({"command":["ls"],"path":"x"})", "x"},
        {"note", R"({"note":"remember","other":1})", "remember"},
        {"edit", R"({"count":4})", "{\"count\":4}"},
        {"edit", R"({"b":[1, 2],"a":null})", "{\"a\":null,\"b\":[1,2]}"},
        {"edit", R"({})", ""},
        {"edit", R"("a.py")", ""},
        {"edit", R"(["a.py"])", ""},
        {"edit", "null", ""},
        {"edit", nullptr, ""},
    };
    JsonReader json;
    for (const auto& c : cases) {
        // A nullptr leaves this empty, while the text "null" parses to a JSON null. Both must give
        // an empty target.
        std::optional<JsonValue> args;
        if (c.args) {
            args = json.parse_line(c.args);
            ASSERT_TRUE(args) << c.args;
        }
        EXPECT_EQ(step_target(c.tool, args), c.target) << c.tool << " " << (c.args ? c.args : "(none)");
    }
}

TEST_F(SessionDecoderTest, StepTargetFromTheLine) {
    EXPECT_EQ(one(R"({"event":"step","tool":"search","args":{"pattern":"fixme","path":"src"}})").target,
              "'fixme' in src");
    EXPECT_EQ(one(R"({"event":"step","tool":"shell","args":"ls"})").target, "");
    // A tool that is not a string is turned into text instead of falling back to "reply".
    EXPECT_EQ(one(R"({"event":"step","tool":5,"args":{"k":2}})").tool, "5");
}

// A path that Python could not decode is written with a lone surrogate escape, and a step number
// may be any integer: the line is read all the same.
TEST_F(SessionDecoderTest, LinesWithLoneSurrogatesAndBigIntegersAreRead) {
    one(R"({"event":"start","time":"2025-03-01T10:00:00Z","task":"fix \udcff","inputs":{"file":"\ud800.py"}})");
    Event step = one(R"({"event":"step","time":"2025-03-01T10:00:03Z","tool":"read","args":{"path":"src/\udcff.py"},)"
                     R"("result":"\ud83d\ude00 \udc00","n":18446744073709551625})");
    EXPECT_EQ(step.target, "src/\uFFFD.py");
    // The first two escapes form a valid pair and become one character; the lone one after them
    // becomes U+FFFD.
    EXPECT_EQ(step.result, "\U0001F600 \uFFFD");
    // The number is 2^64 + 9, so its low 32 bits are 9, against a count of 1.
    EXPECT_EQ(step.n, 9u);  // the low 32 bits, the larger of it and the count
    EXPECT_EQ(step.seconds, 3);
    const std::vector<Event> finish = feed(R"({"event":"finish","time":"2025-03-01T10:00:04Z",)"
                                           R"("files_changed":["src/\udcff.py"],"n":18446744073709551617})");
    ASSERT_EQ(finish.size(), 2u);
    // Here the number is 2^64 + 1, whose low bits give 1, so the count of 2 wins.
    EXPECT_EQ(finish[0].n, 2u);
    ASSERT_EQ(finish[1].files_changed.size(), 1u);
    EXPECT_EQ(finish[1].files_changed[0], "src/\uFFFD.py");
}

}  // namespace
}  // namespace vw
