// EventSource over each kind: what a poll returns with its clock, when a source ends, and the
// closing text, report flag and exit status that depend on the kind.
#include "source/event_source.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "scratch_dir.hpp"
#include "sys/posix.hpp"

namespace vw {
namespace {

namespace fs = std::filesystem;

using test::ScratchDir;

// Puts four kinds of source (an events file, a replay, an agents directory and a program run)
// behind the same free functions and checks what each answers. A test writes JSON lines into a
// scratch directory, wraps the source in an EventSource and passes it to poll_source, which gives
// the events with a clock. source_ended then tells whether more can come, and closing_text,
// shows_wall_time and run_status are asked about the state that the polls left behind. Most tests
// poll at one fixed instant; the program test that waits for an exit polls in real time.
void append(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
}

const PollTime poll_at{1234.5, std::chrono::steady_clock::now()};

// Polls for up to a minute until the source ends, collecting the events.
std::vector<Event> poll_until_ended(EventSource& source) {
    std::vector<Event> all;
    // 6000 rounds with a 10 ms sleep make the minute. The loop also stops when that runs out, so
    // the caller has to check source_ended itself.
    for (int i = 0; i < 6000 && !source_ended(source); ++i) {
        for (Event& e : poll_source(source, poll_time_now()).events) all.push_back(std::move(e));
        if (!source_ended(source)) ::usleep(10 * 1000);
    }
    return all;
}

TEST(EventSource, EventsFileDecodesNewLinesAtTheWallClockAndNeverEnds) {
    ScratchDir tmp;
    const std::string path = tmp / "e.jsonl";
    EventSource source{EventsFile(path)};
    EXPECT_EQ(source.kind(), SourceKind::EventsFile);

    // Not there yet: nothing, at the wall clock given.
    SourcePoll polled = poll_source(source, poll_at);
    EXPECT_TRUE(polled.events.empty());
    EXPECT_EQ(polled.clock, 1234.5);

    append(path,
           "{\"event\":\"call.start\",\"pid\":1,\"id\":2}\nnot "
           "json\n{\"event\":\"nope\"}\n{\"event\":\"call.end\",\"id\":2,\"pid\":1");
    polled = poll_source(source, poll_at);
    ASSERT_EQ(polled.events.size(), 1u);
    EXPECT_EQ(polled.events[0].key, "1:2");
    append(path, "}\n");
    polled = poll_source(source, poll_at);
    ASSERT_EQ(polled.events.size(), 1u);
    EXPECT_EQ(polled.events[0].kind, EventKind::CallEnd);

    EXPECT_FALSE(source_ended(source));
    EXPECT_EQ(program_standing(source), ProgramStanding{});
    EXPECT_FALSE(shows_wall_time(source));
    EXPECT_EQ(run_status(source), 0u);
}

// The lines that are not events, for each kind of source that reads event lines: counted with
// the first one's line number (blank lines count in the numbering, not as skipped), told once.
TEST(EventSource, SkippedLinesOfEachKindAreCountedWithTheFirstLineNumber) {
    const std::string text =
        "{\"event\":\"call.start\",\"pid\":1,\"id\":2,\"t\":5}\n"
        "\n"
        "   \n"
        "{\"event\":\"call.begin\"}\n"
        "[1]\n"
        "{\"event\":\"call.end\",\"pid\":1,\"id\":2,\"t\":6,\"v\":9}\n"
        "{\"event\":\"call.end\",\"pid\":1,\"id\":2,\"t\":7}\n";
    ScratchDir tmp;
    const std::string path = tmp / "e.jsonl";
    append(path, text);

    EventSource file{EventsFile(path)};
    Result<Replay> loaded = load_replay(path, 0);
    ASSERT_TRUE(loaded.ok()) << loaded.error().text();
    EventSource replay{std::move(*loaded)};
    for (EventSource* source : {&file, &replay}) {
        SCOPED_TRACE(static_cast<int>(source->kind()));
        const SourcePoll polled = poll_source(*source, poll_at);
        EXPECT_EQ(polled.events.size(), 2u);
        EXPECT_EQ(skipped_line_count(*source), 3u);
        SkippedLines* skipped = skipped_lines(*source);
        ASSERT_NE(skipped, nullptr);
        EXPECT_EQ(skipped->take_notice(), "line 4 of " + path + " is not a vorda event: unknown event \"call.begin\"");
        EXPECT_EQ(skipped->take_notice(), std::nullopt);
    }

    // A follower counts lines again from 1 after the file was truncated.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "\nnot json\n";
    EXPECT_TRUE(poll_source(file, poll_at).events.empty());
    EXPECT_EQ(skipped_line_count(file), 4u);

    EventSource agents{AgentsFollower(tmp / "agents")};
    EXPECT_EQ(skipped_lines(agents), nullptr);
    EXPECT_EQ(skipped_line_count(agents), 0u);
}

TEST(EventSource, ReplayGivesItsOwnClockAndEndsWhenEverythingIsOut) {
    ScratchDir tmp;
    const std::string path = tmp / "r.jsonl";
    append(path,
           "{\"event\":\"call.start\",\"pid\":1,\"id\":1,\"t\":20}\n{\"event\":\"call.start\",\"pid\":1,\"id\":2,\"t\":"
           "10}\n");
    Result<Replay> replay = load_replay(path, 0);
    ASSERT_TRUE(replay.ok()) << replay.error().text();
    EventSource source(std::move(*replay));
    EXPECT_EQ(source.kind(), SourceKind::Replay);
    EXPECT_FALSE(source_ended(source));

    const SourcePoll polled = poll_source(source, poll_at);
    ASSERT_EQ(polled.events.size(), 2u);
    EXPECT_EQ(polled.events[0].t, 10);
    EXPECT_EQ(polled.clock, 20);  // the replay clock resting on the last event, not the wall clock
    EXPECT_TRUE(source_ended(source));
    EXPECT_EQ(program_standing(source), ProgramStanding{});
    EXPECT_TRUE(shows_wall_time(source));
    EXPECT_EQ(run_status(source), 0u);
}

TEST(EventSource, ReplayCanBeTakenInSlicesAtOneInstant) {
    ScratchDir tmp;
    const std::string path = tmp / "r.jsonl";
    for (int i = 0; i < 10; ++i) {
        append(path, "{\"event\":\"call.start\",\"pid\":1,\"id\":" + std::to_string(i) +
                         ",\"t\":" + std::to_string(100 + i) + "}\n");
    }
    Result<Replay> replay = load_replay(path, 0);
    ASSERT_TRUE(replay.ok());
    EventSource source{std::move(*replay)};
    std::vector<size_t> sizes;
    std::vector<std::string> keys;
    for (int i = 0; i < 5 && !source_ended(source); ++i) {
        const SourcePoll polled = poll_source(source, poll_at, Slice{.lines = 4});
        sizes.push_back(polled.events.size());
        for (const Event& e : polled.events) keys.push_back(e.key);
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{4, 4, 2}));
    ASSERT_EQ(keys.size(), 10u);
    EXPECT_EQ(keys.front(), "1:0");
    EXPECT_EQ(keys.back(), "1:9");
    EXPECT_EQ(source.replay()->clock(), 109);
}

// A file's or a pipe's clock is the events' own: their times as they arrive, running on with the
// wall clock; a pipe's stops at its latest event once its writers have gone.
TEST(EventSource, EventsFileAndPipeRunOnTheEventsClock) {
    const std::string lines =
        "{\"event\":\"call.start\",\"pid\":1,\"id\":1,\"t\":200}\n"
        "{\"event\":\"call.start\",\"pid\":1,\"id\":2,\"t\":211}\n";
    const PollTime at{5000, std::chrono::steady_clock::now()};
    const PollTime later{5007, at.monotonic};

    ScratchDir tmp;
    const std::string path = tmp / "e.jsonl";
    append(path, lines);
    EventSource file{EventsFile(path)};
    EXPECT_EQ(poll_source(file, at).clock, 211);
    EXPECT_EQ(poll_source(file, later).clock, 218);
    EXPECT_EQ(source_clock(file, 5010), 221);

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    EventSource pipe{EventsFile("a pipe", PipeFollower(posix::UniqueFd(fds[0])))};
    ASSERT_EQ(::write(fds[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    EXPECT_EQ(poll_source(pipe, at).clock, 211);
    ::close(fds[1]);
    const SourcePoll last = poll_source(pipe, later);
    ASSERT_TRUE(source_ended(pipe));
    EXPECT_EQ(last.clock, 211);
    EXPECT_EQ(source_clock(pipe, 9000), 211);
}

TEST(EventSource, AgentsDirectoryNeverEnds) {
    ScratchDir tmp;
    EventSource source{AgentsFollower(tmp / "agents")};
    EXPECT_EQ(source.kind(), SourceKind::AgentsDir);
    const SourcePoll polled = poll_source(source, poll_at);
    EXPECT_TRUE(polled.events.empty());
    EXPECT_EQ(polled.clock, 1234.5);
    EXPECT_FALSE(source_ended(source));
    EXPECT_EQ(program_standing(source), ProgramStanding{});
    EXPECT_FALSE(shows_wall_time(source));
    EXPECT_EQ(run_status(source), 0u);
}

Result<ProgramRun> start_shell(const std::string& script, const std::string& save) {
    return ProgramRun::start(ProgramLaunch{
        .program = {"/bin/sh", "-c", script},
        .save_events = save,
        .capture = false,
        .inherit_streams = false,
    });
}

TEST(EventSource, ProgramEndsWithItsExitAndItsCodeIsTheStatus) {
    ScratchDir tmp;
    Result<ProgramRun> program = start_shell(
        "echo '{\"event\":\"call.start\",\"pid\":1,\"id\":1}' >> \"$VORDA_EVENTS\"; exit 7", tmp / "e.jsonl");
    ASSERT_TRUE(program.ok()) << program.error().text();
    EventSource source(std::move(*program));
    EXPECT_EQ(source.kind(), SourceKind::ProgramRun);
    EXPECT_TRUE(shows_wall_time(source));

    const std::vector<Event> events = poll_until_ended(source);
    ASSERT_TRUE(source_ended(source));
    // The call the program left in flight is ended for it, as a failure.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, EventKind::CallEnd);
    EXPECT_EQ(events[1].key, "1:1");
    EXPECT_FALSE(events[1].ok);
    EXPECT_EQ(program_standing(source), (ProgramStanding{.launched = true, .exit_code = 7}));
    EXPECT_EQ(run_status(source), 7u);
    // Its clock stopped where the exit was seen, which the made-up end is timed at.
    const std::optional<double> exit_seen = source.program()->exit_seen_at();
    ASSERT_TRUE(exit_seen);
    EXPECT_EQ(source_clock(source, *exit_seen + 1000), *exit_seen);
    EXPECT_EQ(events[1].t, *exit_seen);
}

TEST(EventSource, ProgramWhoseExitWasNeverSeenCountsAsRunningWithStatusOne) {
    ScratchDir tmp;
    Result<ProgramRun> program = start_shell("sleep 30", tmp / "e.jsonl");
    ASSERT_TRUE(program.ok()) << program.error().text();
    EventSource source(std::move(*program));
    poll_source(source, poll_at);
    EXPECT_FALSE(source_ended(source));
    EXPECT_EQ(program_standing(source), (ProgramStanding{.launched = true, .exit_code = std::nullopt}));
    EXPECT_EQ(run_status(source), 1u);
    // Leave nothing running behind the test.
    source.program()->set_stop_count(2);
    source.program()->stop();
    source.program()->wait();
}

TEST(EventSource, WallClockIsSecondsSinceTheEpoch) {
    const double before = static_cast<double>(::time(nullptr));
    const double now = posix::wall_clock_seconds();
    EXPECT_GE(now, before);
    EXPECT_LT(now, before + 60);
}

}  // namespace
}  // namespace vw
