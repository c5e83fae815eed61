// Taking a backlog in slices changes nothing: the same plain lines and the same state, whatever
// the slice, as one whole pass gives, for a replay, a followed file and the dashboard's ticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/run_control.hpp"
#include "main/plain_mode.hpp"
#include "scratch_dir.hpp"
#include "screens/header.hpp"
#include "source/event_source.hpp"
#include "state/event_decoder.hpp"
#include "summary/run_report.hpp"

namespace vw {
namespace {

using test::ScratchDir;

constexpr std::size_t unlimited = static_cast<std::size_t>(-1);

// A recording of calls (some retried, some failed) and agent runs, with lines that are not
// events, CR LF endings and white space only lines among them, and invalid UTF-8 when asked (a
// recording to replay must be valid UTF-8 as a whole).
std::string recording(bool invalid_utf8 = false) {
    std::string out;
    double t = 1000;
    for (int i = 0; i < 300; ++i) {
        const std::string id = std::to_string(i);
        t += 0.25;
        if (i % 9 == 4) {
            out += R"({"v":1,"event":"agent.start","pid":7,"id":)" + id + R"(,"t":)" + std::to_string(t) +
                   R"(,"agent":"fixer","task":"repair","inputs":{"goal":"'fix it'"}})" + "\n";
            for (int n = 1; n <= 3; ++n) {
                out += R"({"v":1,"event":"agent.step","pid":7,"id":)" + id + R"(,"t":)" + std::to_string(t + n) +
                       R"(,"n":)" + std::to_string(n) + R"(,"tool":"edit","target":"src/a.py","result":"done )" +
                       std::to_string(n) + R"(","seconds":0.5,"denied":false})" + "\r\n";
            }
            out += R"({"v":1,"event":"agent.end","pid":7,"id":)" + id + R"(,"t":)" + std::to_string(t + 4) +
                   R"(,"ok":true,"steps":3,"seconds":4,"value":"Report"})" + "\n";
            continue;
        }
        out += R"({"v":1,"event":"call.start","pid":7,"id":)" + id + R"(,"t":)" + std::to_string(t) +
               R"(,"function":"f)" + std::to_string(i % 4) + R"(","backend":"local","model":"m","inputs":{"x":"'caf)" +
               (invalid_utf8 && i % 13 == 0 ? std::string("\xC3") : std::string("\xC3\xA9")) + R"('"}})" + "\n";
        if (i % 5 == 0) {
            out += R"({"v":1,"event":"call.attempt","pid":7,"id":)" + id + R"(,"t":)" + std::to_string(t + 0.1) +
                   R"(,"n":1,"seconds":0.1,"ok":false,"problem":"bad reply","reply":"{}"})" + "\n";
        }
        if (i % 11 == 0) out += "not json at all\n   \t \n{\"event\":\"call.unknown\",\"pid\":7,\"id\":1}\n";
        out += R"({"v":1,"event":"call.end","pid":7,"id":)" + id + R"(,"t":)" + std::to_string(t + 0.2) + R"(,"ok":)" +
               (i % 7 == 0 ? "false" : "true") + R"(,"cached":false,"attempts":)" + (i % 5 == 0 ? "2" : "1") +
               R"(,"seconds":0.2,"value":"'v)" + id + R"('","error":)" + (i % 7 == 0 ? R"("VordaError: no")" : "null") +
               "}\n";
    }
    return out;
}

// What a run leaves: its plain lines, then its report and the state's counts.
struct Outcome {
    std::vector<std::string> lines;
    std::vector<std::string> state;

    bool operator==(const Outcome&) const = default;
};

std::vector<std::string> describe(const WatchState& state) {
    std::vector<std::string> out;
    for (const ReportLine& line : build_report(state, "", true)) out.push_back(line.text);
    out.push_back("calls " + std::to_string(state.calls().size()) + " runs " + std::to_string(state.runs().size()) +
                  " feed " + std::to_string(state.feed().size()) + " last " + std::to_string(state.last_time()));
    return out;
}

const PollTime poll_at{5000, {}};

Outcome plain_pass(EventSource source, Slice slice) {
    Outcome out;
    WatchState state(0);
    poll_source_all(
        source, poll_at,
        [&](SourcePoll& polled) {
            for (Event& event : polled.events) {
                std::string line;
                if (apply_plain_line(line, std::move(event), state)) out.lines.push_back(line);
            }
            return true;
        },
        slice);
    out.state = describe(state);
    const SkippedLines* skipped = skipped_lines(source);
    out.state.push_back("skipped " + std::to_string(skipped->count()) + " first " +
                        std::to_string(skipped->first_line().value_or(0)) + " " + skipped->first_reason());
    return out;
}

class Slices : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(path_, std::ios::binary) << recording(true);
        std::ofstream(replay_path_, std::ios::binary) << recording();
    }

    EventSource replay() const {
        Result<Replay> loaded = load_replay(replay_path_, 0);
        EXPECT_TRUE(loaded.ok());
        return EventSource{std::move(*loaded)};
    }
    EventSource file() const { return EventSource{EventsFile(path_)}; }
    // Decoded on a second thread from the first slice that leaves a backlog.
    EventSource file_decoded_ahead() const {
        EventsFile f(path_);
        f.decode_ahead_from = 0;
        return EventSource{std::move(f)};
    }

    ScratchDir dir_;
    std::string path_ = (dir_ / "events.jsonl").string();
    std::string replay_path_ = (dir_ / "recording.jsonl").string();
};

const std::vector<Slice> slice_cases = {{1, unlimited}, {7, unlimited}, {4096, unlimited}, {unlimited, 100}, {7, 1}};

TEST_F(Slices, PlainLinesAndStateAreThoseOfOneWholePass) {
    struct Kind {
        const char* name;
        std::function<EventSource()> make;
    };
    const std::vector<Kind> kinds = {{"replay", [&] { return replay(); }},
                                     {"events file", [&] { return file(); }},
                                     {"events file decoded ahead", [&] { return file_decoded_ahead(); }}};
    for (const Kind& kind : kinds) {
        const Outcome whole = plain_pass(kind.make(), Slice{unlimited, unlimited});
        ASSERT_GT(whole.lines.size(), 300u) << kind.name;
        for (const Slice& slice : slice_cases) {
            EXPECT_EQ(plain_pass(kind.make(), slice), whole)
                << kind.name << ", slices of " << slice.lines << " lines, " << slice.bytes << " bytes";
        }
    }
}

// A long recording is decoded ahead in batches, by a thread of its own and by the taking one
// when it would wait: the events are still every event line of the file, in time order (file
// order among equal times), whatever the slice.
TEST_F(Slices, ReplayDecodedAheadHandsOutEveryEventInTimeOrder) {
    std::string big;
    for (int i = 0; i < 40; ++i) big += recording();
    std::ofstream(replay_path_, std::ios::binary | std::ios::trunc) << big;

    std::vector<Event> expected;
    std::istringstream in(big);
    EventDecoder decoder;
    for (std::string line; std::getline(in, line);) {
        if (std::optional<Event> e = decoder.parse_event_line(line)) expected.push_back(std::move(*e));
    }
    std::stable_sort(expected.begin(), expected.end(), [](const Event& a, const Event& b) { return a.t < b.t; });
    ASSERT_GT(expected.size(), 6u * 4096);  // many batches, more than may wait decoded at once

    for (const std::size_t lines : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, unlimited}) {
        EventSource source = replay();
        std::vector<std::string> got;
        poll_source_all(
            source, poll_at,
            [&](SourcePoll& polled) {
                for (const Event& e : polled.events)
                    got.push_back(e.key + " " + std::to_string(e.t) + " " + e.value.value_or(""));
                return true;
            },
            Slice{lines, unlimited});
        ASSERT_EQ(got.size(), expected.size()) << lines;
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i],
                      expected[i].key + " " + std::to_string(expected[i].t) + " " + expected[i].value.value_or(""))
                << "event " << i << ", slices of " << lines;
        }
    }
}

// The second thread of a catch-up ends with its source, midway too; once the backlog is gone the
// follower follows the file again, lines appended afterwards included.
TEST_F(Slices, DecodingAheadEndsWithItsSourceAndHandsTheFileBack) {
    {
        EventSource midway = file_decoded_ahead();
        (void)poll_source(midway, poll_at, Slice{1, 100});
        (void)poll_source(midway, poll_at, Slice{1, 100});
        ASSERT_NE(midway.events_file()->ahead, nullptr);
    }
    EventSource source = file_decoded_ahead();
    std::size_t events = 0;
    poll_source_all(
        source, poll_at,
        [&](SourcePoll& polled) {
            events += polled.events.size();
            return true;
        },
        Slice{4096, 100});
    EXPECT_EQ(source.events_file()->ahead, nullptr);
    const Progress read = source_progress(source);
    EXPECT_EQ(read.done, read.total);
    std::ofstream(path_, std::ios::binary | std::ios::app)
        << R"({"v":1,"event":"call.start","pid":8,"id":1,"t":9000,"function":"late","inputs":{}})"
        << "\n";
    const SourcePoll late = poll_source(source, poll_at);
    ASSERT_EQ(late.events.size(), 1u);
    EXPECT_EQ(late.events[0].function, "late");
    EXPECT_GT(events, 300u);
}

// The dashboard takes one slice a turn when its time is up: many turns end where one turn ends.
TEST_F(Slices, TicksThatStopAfterEachSliceEndWhereOneTickEnds) {
    const MonoTime at{};
    App whole(file(), 5000);
    EXPECT_FALSE(tick(whole, 5000, at));

    App sliced(file(), 5000);
    int turns = 0;
    while (tick(
        sliced, 5000, at, [] { return false; }, Slice{7, unlimited}))
        ++turns;
    EXPECT_GT(turns, 100);
    EXPECT_EQ(describe(sliced.state), describe(whole.state));
    EXPECT_FALSE(sliced.catch_up.has_value());
}

// A backlog of megabytes shows how far it has come in the header until it is taken in.
TEST_F(Slices, BigBacklogShowsItsProgressUntilTakenIn) {
    std::string big;
    while (big.size() < (std::size_t{6} << 20)) big += recording();
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << big;

    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "decoded ahead" : "decoded in the loop");
        App app(ahead ? file_decoded_ahead() : file(), 5000);
        const MonoTime at{};
        std::vector<unsigned> seen;
        while (tick(app, 5000, at, [] { return false; })) {
            ASSERT_TRUE(app.catch_up.has_value());
            seen.push_back(catch_up_percent(app));
            const std::string detail = source_status(app).detail;
            EXPECT_EQ(detail, path_ + "  ·  reading " + std::to_string(seen.back()) + "%");
        }
        ASSERT_GE(seen.size(), 2u);
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        EXPECT_LT(seen.front(), 50u);
        EXPECT_FALSE(app.catch_up.has_value());
        EXPECT_EQ(source_status(app).detail, path_);
        EXPECT_EQ(app.source.events_file()->ahead, nullptr) << "the follower is back";
    }
}

}  // namespace
}  // namespace vw
