// The plain loop's step: each event applied, then worded with the name its call had before it.
#include "main/plain_mode.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "state/event_decoder.hpp"

namespace vw {
namespace {

Event decode(const std::string& line) {
    static EventDecoder decoder;
    std::optional<Event> event = decoder.parse_event_line(line);
    EXPECT_TRUE(event.has_value()) << line;
    return event ? std::move(*event) : Event{};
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

}  // namespace
}  // namespace vw
