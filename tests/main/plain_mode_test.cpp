// The plain loop's step: each event applied, then worded with the name its call had before it.
#include "main/plain_mode.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "state/event_decoder.hpp"
#include "summary/words.hpp"

namespace vw {
namespace {

Event decode(const std::string& line) {
    static EventDecoder decoder;
    std::optional<Event> event = decoder.parse_event_line(line);
    EXPECT_TRUE(event.has_value()) << line;
    return event ? std::move(*event) : Event{};
}

// The loop's step into a buffer of its own: absent when the event prints nothing.
std::optional<std::string> apply_plain(Event&& event, WatchState& state) {
    std::string line;
    if (!apply_plain_line(line, std::move(event), state)) return std::nullopt;
    return line;
}

// The line worded from a state that got a copy of the event.
std::optional<std::string> worded(const Event& event, const WatchState& state) {
    std::string line;
    if (!append_plain_line(line, event, state)) return std::nullopt;
    return line;
}

TEST(PlainLine, CallCompactedByItsOwnEndKeepsItsName) {
    WatchState state(0);
    // The slow call starts first; 4000 more start and stay in flight; the slow call's end then
    // leaves 4001 records and compaction removes the only finished one: the slow call itself.
    EXPECT_EQ(
        apply_plain(decode(R"({"event":"call.start","pid":1,"id":0,"t":1,"function":"job.<locals>.slow"})"), state),
        std::nullopt);
    for (int i = 1; i <= 4000; ++i) {
        apply_plain(
            decode(R"({"event":"call.start","pid":1,"id":)" + std::to_string(i) + R"(,"t":2,"function":"quick"})"),
            state);
    }
    EXPECT_EQ(
        apply_plain(decode(R"({"event":"call.end","pid":1,"id":0,"t":3,"ok":true,"seconds":2,"value":"v"})"), state),
        "00:00:03  call   slow  → v  (2.0s)");
    EXPECT_EQ(state.find_call("1:0"), nullptr);
    EXPECT_EQ(state.dropped_calls(), 1u);
}

// Each event's line is worded from the texts the state took from it, named by the key the state
// may have taken too (a call or run first seen at its end), as when worded from a copy.
TEST(PlainLine, LinesOfEventsMovedIntoTheStateAreThoseOfACopy) {
    const std::string lines[] = {
        R"({"event":"call.attempt","pid":1,"id":5,"t":1,"n":1,"ok":false,"problem":"too long"})",
        R"({"event":"call.end","pid":1,"id":6,"t":2,"ok":true,"seconds":2,"value":"v\u001b[1m"})",
        R"({"event":"call.end","pid":1,"id":5,"t":3,"ok":false,"seconds":2})",
        R"({"event":"agent.start","pid":2,"id":1,"t":4,"agent":"coder","task":"fix","inputs":{"a":"1"}})",
        R"({"event":"agent.step","pid":2,"id":2,"t":5,"n":1,"tool":"read","target":"a","result":"r","denied":true})",
        R"({"event":"agent.end","pid":2,"id":3,"t":6,"ok":true,"steps":1,"value":"done"})",
    };
    WatchState moved(0);
    WatchState copied(0);
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        const Event event = decode(line);
        copied.apply_event(event);
        EXPECT_EQ(apply_plain(decode(line), moved), worded(event, copied));
    }
}

}  // namespace
}  // namespace vw
