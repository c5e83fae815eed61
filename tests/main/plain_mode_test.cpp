// Plain lines: every message format, names from the state, cleaning of each untrusted field,
// the cut of step results, and the time of day with its saturating conversions and zones.
#include "main/plain_mode.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "state/event_decoder.hpp"

namespace vw {
namespace {

Event decode(const std::string& line) {
    static EventDecoder decoder;
    std::optional<Event> event = decoder.parse_event_line(line);
    EXPECT_TRUE(event.has_value()) << line;
    return event ? std::move(*event) : Event{};
}

struct Step {
    std::string line;                     // an events-file line
    std::optional<std::string> expected;  // its plain line, UTC
};

// Applies the lines in order to one state, checking each line's output.
void play(const std::vector<Step>& steps) {
    WatchState state(0);
    for (const Step& step : steps) {
        EXPECT_EQ(apply_plain(decode(step.line), state), step.expected) << step.line;
    }
}

TEST(PlainLine, CallMessages) {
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
        {R"({"event":"call.end","pid":1,"id":4,"t":63,"ok":true,"seconds":1})", "00:01:03  call   (vorda.call)  →   (1.0s)"},
        {R"({"event":"call.end","pid":1,"id":2,"t":64,"ok":false,"seconds":70})",
         "00:01:04  FAIL   classify  failed  (1m10.0s)"},
        {R"({"event":"call.end","pid":1,"id":2,"t":64,"ok":false,"seconds":-1,"error":"VordaError: no"})",
         "00:01:04  FAIL   classify  VordaError: no  (-)"},
        {R"({"event":"call.attempt","pid":9,"id":9,"t":65,"n":1,"ok":false,"problem":"x"})",
         "00:01:05  retry  (vorda.call)  attempt 1 rejected after 0ms: x"},
    });
}

TEST(PlainLine, AgentMessages) {
    const std::string long_result(200, 'r');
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
        {R"({"event":"agent.start","pid":1,"id":6,"t":16,"agent":"solo","task":"go"})", "00:00:16  agent  solo  started go()"},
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
    play({{R"({"event":"agent.step","pid":1,"id":1,"t":0,"n":1,"tool":"t","target":"x","result":")" + result + R"("})",
           "00:00:00  step   agent  #1 t x  " + shown + "  (0ms)"}});
}

TEST(PlainLine, EachUntrustedFieldIsCleanedOnItsOwn) {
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

TEST(PlainLine, CallCompactedByItsOwnEndKeepsItsName) {
    WatchState state(0);
    // The slow call starts first; 4000 more start and stay in flight; the slow call's end then
    // leaves 4001 records and compaction removes the only finished one: the slow call itself.
    EXPECT_EQ(apply_plain(decode(R"({"event":"call.start","pid":1,"id":0,"t":1,"function":"job.<locals>.slow"})"),
                          state),
              std::nullopt);
    for (int i = 1; i <= 4000; ++i) {
        apply_plain(decode(R"({"event":"call.start","pid":1,"id":)" + std::to_string(i) + R"(,"t":2,"function":"quick"})"),
                    state);
    }
    EXPECT_EQ(apply_plain(decode(R"({"event":"call.end","pid":1,"id":0,"t":3,"ok":true,"seconds":2,"value":"v"})"),
                          state),
              "00:00:03  call   slow  → v  (2.0s)");
    EXPECT_EQ(state.find_call("1:0"), nullptr);
    EXPECT_EQ(state.dropped_calls(), 1u);
}

}  // namespace
}  // namespace vw
