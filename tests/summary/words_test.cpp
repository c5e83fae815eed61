// Words: the feed text of every kind of feed entry, made from the facts the state keeps, and every
// plain-line format, with names from the state, cleaning of each untrusted field and the cut of
// step results.
#include "summary/words.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "state/event_builders.hpp"
#include "state/event_decoder.hpp"

namespace vw {
namespace {

using test::agent_end;
using test::agent_start;
using test::agent_step;
using test::call_attempt;
using test::call_end;
using test::call_start;

// ---- feed texts --------------------------------------------------------------------------------

TEST(FeedText, EachKindFromItsFacts) {
    struct Case {
        const char* what;
        std::vector<Event> events;  // applied in order; the last one's feed entry is checked
        FeedKind kind;
        std::string text;
    };
    // Several cases fill a field that must not show: the error of a call that went well, or the
    // value of a run that failed. Failure wins over cached, and without an error the word "failed"
    // steps in, hence "failed: failed" for a run. A finished run shows the larger step count: 3
    // recorded against 2 reported gives 3, none recorded against 9 gives 9.
    const std::vector<Case> cases = {
        {"attempt with a problem",
         {call_start("1:1", 1, "f"), call_attempt("1:1", 2, 1, 0.25, false, "too long")},
         FeedKind::AttemptFailed,
         "attempt 1: too long"},
        {"attempt without a problem",
         {call_attempt("1:1", 3, 2, 0.5, false)},
         FeedKind::AttemptFailed,
         "attempt 2: rejected"},
        {"ok", {call_end("1:1", 2, {.seconds = 2.0, .value = "42", .error = "unused"})}, FeedKind::CallOk, "\u2192 42"},
        {"ok without value", {call_end("1:1", 2, {.seconds = 2.0})}, FeedKind::CallOk, "\u2192 "},
        {"ok after three attempts", {call_end("1:1", 2, {.seconds = 3.0, .attempts = 3})}, FeedKind::CallOk, "\u2192 "},
        {"cached",
         {call_end("1:1", 2, {.seconds = 0.1, .cached = true, .attempts = 3, .value = "v"})},
         FeedKind::CallCached,
         "\u2192 v"},
        {"cached and failed",
         {call_end("1:1", 2, {.ok = false, .cached = true, .value = "v"})},
         FeedKind::CallFailed,
         "failed"},
        {"failed with error",
         {call_end("1:1", 2, {.seconds = 4.0, .ok = false, .error = "VordaError: bad"})},
         FeedKind::CallFailed,
         "VordaError: bad"},
        {"run started",
         {agent_start("3:1", 4, "coder", "app.<locals>.fix", {{"bug", "'x'"}, {"n", "2"}})},
         FeedKind::RunStarted,
         "started fix(bug='x', n=2)"},
        {"run started without inputs",
         {agent_start("3:1", 4, "coder", "task")},
         FeedKind::RunStarted,
         "started task()"},
        {"step", {agent_step("3:1", 5, 1, "read", "a.txt", 0.75)}, FeedKind::StepDone, "read a.txt"},
        {"denied step",
         {agent_step("3:1", 5, 2, "write", "b.txt", 2.0, true)},
         FeedKind::StepDenied,
         "write b.txt: denied"},
        {"finished with fewer steps than recorded",
         {agent_step("3:1", 5, 1, "read", "f", 1), agent_step("3:1", 6, 2, "read", "f", 1),
          agent_step("3:1", 7, 3, "read", "f", 1), agent_end("3:1", 8, true, 2, "done", "unused")},
         FeedKind::RunFinished,
         "finished in 3 steps \u2192 done"},
        {"finished with more steps than recorded",
         {agent_end("3:1", 8, true, 9)},
         FeedKind::RunFinished,
         "finished in 9 steps \u2192 "},
        {"failed run without error", {agent_end("3:1", 8, false, 0, "unused")}, FeedKind::RunFailed, "failed: failed"},
        {"failed run with error",
         {agent_end("3:1", 8, false, 0, std::nullopt, "boom")},
         FeedKind::RunFailed,
         "failed: boom"},
        // The feed keeps texts as received: the display cleans them.
        {"raw texts", {call_end("1:1", 2, {.value = "a\x1b[31mb\n"})}, FeedKind::CallOk, "\u2192 a\x1b[31mb\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new state for each case, so many of the end and step events arrive for a call or run
        // that never started. They still produce a feed entry.
        WatchState s(0.0);
        for (const Event& e : c.events) s.apply_event(e);
        // Must stop the test on failure, because back() on an empty feed is undefined.
        ASSERT_FALSE(s.feed().empty());
        EXPECT_EQ(s.feed().back().kind, c.kind);
        EXPECT_EQ(feed_text(s.feed().back()), c.text);
        // The appending form adds the same text after what the buffer holds.
        std::string buffer = "x";
        append_feed_text(buffer, s.feed().back());
        EXPECT_EQ(buffer, "x" + c.text);
    }
}

TEST(FeedText, AnEntryKeepsItsTextWhenItsRunStartsAgain) {
    WatchState s(0.0);
    s.apply_event(agent_start("3:1", 4, "coder", "fix", {{"bug", "'x'"}}));
    // The same run id starts again, this time without inputs. An entry that looked its inputs up
    // in the run's current facts would now lose bug='x'.
    s.apply_event(agent_start("3:1", 6, "coder", "fix"));
    ASSERT_EQ(s.feed().size(), 2u);
    EXPECT_EQ(feed_text(s.feed()[0]), "started fix(bug='x')");
    EXPECT_EQ(feed_text(s.feed()[1]), "started fix()");
}

// ---- plain lines -------------------------------------------------------------------------------

Event decode(const std::string& line) {
    // One decoder serves every line decoded in this file; it is built on the first call and kept.
    static EventDecoder decoder;
    std::optional<Event> event = decoder.parse_event_line(line);
    // ASSERT_TRUE would not compile here, as it returns without a value and this function returns
    // an Event. The fallback below lets the test go on after the failure is recorded.
    EXPECT_TRUE(event.has_value()) << line;
    return event ? std::move(*event) : Event{};
}

// The plain line of an event just applied to `state`; absent when it prints nothing.
std::optional<std::string> worded(const Event& event, const WatchState& state) {
    std::string line;
    if (!append_plain_line(line, event, state)) return std::nullopt;
    return line;
}

struct Step {
    std::string line;                     // an events-file line
    // nullopt means that the event prints nothing, which differs from an empty line.
    std::optional<std::string> expected;  // its plain line, UTC
};

// Applies the lines in order to one state, checking each line's plain line after its event.
void play(const std::vector<Step>& steps) {
    WatchState state(0);
    for (const Step& step : steps) {
        const Event event = decode(step.line);
        state.apply_event(event);
        EXPECT_EQ(worded(event, state), step.expected) << step.line;
    }
}

TEST(PlainLine, CallMessages) {
    // The clock is cut to whole seconds, not rounded: 3723.9 is 1 hour, 2 minutes and 3.9 seconds,
    // shown as 01:02:03. The attempt count appears from two attempts on, and "cached" takes the
    // place of the duration. A negative duration prints as a dash and a missing one as 0ms. Ids
    // whose start was never seen are named (vorda.call).
    play({
        {R"({"event":"call.start","pid":1,"id":1,"t":3723.9,"function":"main.<locals>.summarise"})", std::nullopt},
        {R"({"event":"call.attempt","pid":1,"id":1,"t":3723.9,"n":1,"seconds":0.25,"ok":false,"problem":"bad json"})",
         "01:02:03  retry  summarise  attempt 1 rejected after 250ms: bad json"},
        {R"({"event":"call.attempt","pid":1,"id":1,"t":3724,"n":2,"seconds":1,"ok":false})",
         "01:02:04  retry  summarise  attempt 2 rejected after 1.0s: invalid"},
        {R"({"event":"call.attempt","pid":1,"id":1,"t":3725,"n":3,"seconds":1,"ok":true})", std::nullopt},
        {R"({"event":"call.end","pid":1,"id":1,"t":3725,"ok":true,"attempts":3,"seconds":2.5,"value":"yes"})",
         "01:02:05  call   summarise  → yes  (2.5s, 3 attempts)"},
        {R"({"event":"call.start","pid":1,"id":2,"t":60,"function":"classify"})", std::nullopt},
        {R"({"event":"call.end","pid":1,"id":2,"t":61,"ok":true,"attempts":1,"seconds":0.5,"value":"a"})",
         "00:01:01  call   classify  → a  (500ms)"},
        {R"({"event":"call.start","pid":1,"id":3,"t":62,"function":"classify"})", std::nullopt},
        {R"({"event":"call.end","pid":1,"id":3,"t":62,"ok":true,"cached":true,"seconds":0.001,"value":"a"})",
         "00:01:02  call   classify  → a  (cached)"},
        {R"({"event":"call.end","pid":1,"id":4,"t":63,"ok":true,"seconds":1})",
         "00:01:03  call   (vorda.call)  →   (1.0s)"},
        {R"({"event":"call.end","pid":1,"id":2,"t":64,"ok":false,"seconds":70})",
         "00:01:04  FAIL   classify  failed  (1m10.0s)"},
        {R"({"event":"call.end","pid":1,"id":2,"t":64,"ok":false,"seconds":-1,"error":"VordaError: no"})",
         "00:01:04  FAIL   classify  VordaError: no  (-)"},
        {R"({"event":"call.attempt","pid":9,"id":9,"t":65,"n":1,"ok":false,"problem":"x"})",
         "00:01:05  retry  (vorda.call)  attempt 1 rejected after 0ms: x"},
    });
}

TEST(PlainLine, AgentMessages) {
    // Longer than the 80 characters an ordinary step shows. Being plain letters, it can be spliced
    // into the JSON below without escaping.
    const std::string long_result(200, 'r');
    // Inputs are printed sorted by name, so b comes before x although the JSON has them the other
    // way round. A step that ran shows the first 80 characters of its result, a denied one all
    // 200. Reply and tool events print nothing.
    play({
        {R"({"event":"agent.start","pid":1,"id":5,"t":10,"agent":"fixer","task":"a.<locals>.b.<locals>.repair","inputs":{"x":"1","b":"two"}})",
         "00:00:10  agent  fixer  started repair(b=two, x=1)"},
        {R"({"event":"agent.reply","pid":1,"id":5,"t":11,"n":1,"seconds":1})", std::nullopt},
        {R"({"event":"agent.tool","pid":1,"id":5,"t":11,"n":1,"tool":"read","target":"a.py"})", std::nullopt},
        {R"({"event":"agent.step","pid":1,"id":5,"t":12,"n":1,"tool":"read","target":"a.py","result":")" + long_result +
             R"(","seconds":1.5})",
         "00:00:12  step   fixer  #1 read a.py  " + std::string(80, 'r') + "  (1.5s)"},
        {R"({"event":"agent.step","pid":1,"id":5,"t":13,"n":2,"tool":"shell","target":"rm -rf /","result":")" +
             long_result + R"(","seconds":0.1,"denied":true})",
         "00:00:13  step   fixer  #2 shell rm -rf /  DENIED " + long_result + "  (100ms)"},
        {R"({"event":"agent.end","pid":1,"id":5,"t":14,"ok":true,"steps":2,"value":"done"})",
         "00:00:14  agent  fixer  finished in 2 steps → done"},
        {R"({"event":"agent.end","pid":1,"id":5,"t":15,"ok":false})", "00:00:15  FAIL   fixer  failed"},
        {R"({"event":"agent.start","pid":1,"id":6,"t":16,"agent":"solo","task":"go"})",
         "00:00:16  agent  solo  started go()"},
        // A step of a run whose start was never seen names the default agent.
        {R"({"event":"agent.step","pid":1,"id":7,"t":17,"n":1,"tool":"t","target":"x","result":"ok"})",
         "00:00:17  step   agent  #1 t x  ok  (0ms)"},
    });
}

TEST(PlainLine, StepResultCutsWholeCharacters) {
    // 100 two-byte characters: the first 80 stay, none is split.
    std::string result;
    for (int i = 0; i < 100; ++i) result += "é";
    std::string shown;
    for (int i = 0; i < 80; ++i) shown += "é";
    // ASCII up to the 79th character: the 80th is whole, the 81st goes.
    const std::string ascii(79, 'a');
    auto step = [](const std::string& text) {
        return R"({"event":"agent.step","pid":1,"id":1,"t":0,"n":1,"tool":"t","target":"x","result":")" + text +
               R"("})";
    };
    play({{step(result), "00:00:00  step   agent  #1 t x  " + shown + "  (0ms)"},
          {step(ascii + "éé"), "00:00:00  step   agent  #1 t x  " + ascii + "é  (0ms)"}});
}

TEST(PlainLine, EachUntrustedFieldIsCleanedOnItsOwn) {
    // A complete sequence such as ESC [2J vanishes whole, while ESC ] loses two characters and
    // leaves the title text behind. Newline, carriage return and tab each become one space, and
    // other control characters are dropped. Fields that end up empty keep their place in the
    // template, which is where the triple spaces come from: "x", a space, no target, then two
    // spaces before DENIED.
    play({
        {R"({"event":"call.start","pid":1,"id":1,"t":0,"function":"f\u001b[2Jg"})", std::nullopt},
        // An escape sequence left open in the value must not swallow the duration after it.
        {R"({"event":"call.end","pid":1,"id":1,"t":0,"ok":true,"seconds":1,"value":"ok \u001b[31"})",
         "00:00:00  call   fg  → ok   (1.0s)"},
        {R"({"event":"call.end","pid":1,"id":1,"t":0,"ok":false,"seconds":1,"error":"line1\nline2\r\tend\u0007"})",
         "00:00:00  FAIL   fg  line1 line2  end  (1.0s)"},
        {R"({"event":"agent.start","pid":1,"id":2,"t":0,"agent":"a\u001b]0;title\u0007b","task":"t\n","inputs":{"k\u001b[":"v\u009b"}})",
         "00:00:00  agent  a0;titleb  started t (k=v)"},
        {R"({"event":"agent.step","pid":1,"id":2,"t":0,"n":1,"tool":"x\u001b","target":"\u001b[1m","result":"r\u001b[","denied":true})",
         "00:00:00  step   a0;titleb  #1 x   DENIED r  (0ms)"},
    });
}

// A call is named as the state has it once its end is applied: by its function, short and
// cleaned, or by the default when its start was never seen. The line goes after what the buffer
// holds.
TEST(PlainLine, ACallIsNamedAsTheStateHasIt) {
    struct Case {
        std::optional<std::string> function;  // of its start, if one was seen
        std::string message;
    };
    const Case cases[] = {
        {std::nullopt, "call   (vorda.call)  \u2192 v  (2.0s)"},
        {"job.<locals>.slow", "call   slow  \u2192 v  (2.0s)"},
        {"f\x1b[2Jg", "call   fg  \u2192 v  (2.0s)"},
    };
    const Event end = call_end("1:0", 3, {.seconds = 2, .value = "v"});
    for (const Case& c : cases) {
        WatchState state(0);
        if (c.function) state.apply_event(call_start("1:0", 1, *c.function));
        state.apply_event(end);
        std::string buffer = "keep ";
        EXPECT_TRUE(append_plain_line(buffer, end, state));
        EXPECT_EQ(buffer, "keep 00:00:03  " + c.message);
    }
}

TEST(PlainLine, SilentEventsAppendNothing) {
    const WatchState state(0);
    const Event silent[] = {call_start("1:1", 1, "f"), call_attempt("1:1", 2, 1, 0.5, true),
                            test::agent_reply("2:1", 3, 1, 1), test::agent_tool("2:1", 4, "read", "a")};
    for (const Event& e : silent) {
        EXPECT_FALSE(has_plain_line(e));
        std::string buffer = "keep";
        EXPECT_FALSE(append_plain_line(buffer, e, state));
        EXPECT_EQ(buffer, "keep");
    }
}

// A line that shows a long text comes out the same drained piece by piece as made whole, and the
// same from the texts the state keeps once the event has moved them in as from the event itself.
TEST(PlainLine, LongTextsDrainedAndTakenFromTheStateAsFromTheEvent) {
    std::string text;  // escape sequences and characters across the cuts between pieces
    for (int i = 0; i < 20000; ++i) text += "ab\x1b[31mc\xE4\xB8\xAD\n";
    Event denied = agent_step("2:1", 4, 1, text, text, 1.5, true);
    denied.result = text;
    Event done = agent_step("2:1", 4, 2, "read", "a.txt", 1.5);
    done.result = text;
    const Event cases[] = {
        call_attempt("1:1", 2, 1, 0.5, false, text),
        call_end("1:1", 3, {.seconds = 1, .value = text}),
        call_end("1:1", 3, {.ok = false, .error = text}),
        denied,
        done,
        agent_end("2:1", 5, true, 1, text),
        agent_end("2:1", 5, false, 1, std::nullopt, text),
    };
    for (const Event& event : cases) {
        SCOPED_TRACE(static_cast<int>(event.kind));
        WatchState copied(0);
        WatchState moved(0);
        for (WatchState* state : {&copied, &moved}) {
            state->apply_event(call_start("1:1", 1, "f"));
            state->apply_event(agent_start("2:1", 1, "coder", "task"));
        }
        copied.apply_event(event);
        const std::optional<std::string> want = worded(event, copied);
        ASSERT_TRUE(want);

        Event taken = event;
        moved.apply_event(std::move(taken));
        std::string drained;
        const LineDrain drain = [&](std::string& part) {
            drained += part;
            part.clear();
        };
        std::string rest;
        ASSERT_TRUE(append_plain_line(rest, taken, moved, drain));
        // Only a step that is not denied shows a short preview, with nothing to drain.
        EXPECT_EQ(drained.empty(), want->size() < 1000);
        EXPECT_TRUE(drained + rest == *want);
    }
}

// ---- the program's standing ----------------------------------------------------------------

TEST(ProgramStandingWords, AtTheEndAndOnTheSummary) {
    struct Case {
        ProgramStanding program;
        std::string closing;  // closing_text; closing_words is the same without its separator
        std::string summary;
    };
    const Case cases[] = {
        {{}, "", ""},
        {{.launched = true, .exit_code = std::nullopt},
         "  \u00b7  the program running",
         "  \u00b7  so far; the program is still running"},
        {{.launched = true, .exit_code = 0}, "  \u00b7  the program exited 0", "  \u00b7  the program exited 0"},
        {{.launched = true, .exit_code = -9}, "  \u00b7  the program exited -9", "  \u00b7  the program exited -9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closing);
        EXPECT_EQ(closing_text(c.program), c.closing);
        EXPECT_EQ(closing_words(c.program),
                  c.closing.empty() ? "" : c.closing.substr(std::string("  \u00b7  ").size()));
        EXPECT_EQ(summary_suffix(c.program), c.summary);
    }
}

}  // namespace
}  // namespace vw
