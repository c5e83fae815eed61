// Loading a recording in the background: the scan's progress, nothing handed out until the load
// is taken over and then the same replay as a load at once, the scan's errors, a stop, and a
// named pipe read there; and a recording that changes while it is played.
#include "source/replay_load.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "agents_test_support.hpp"
#include "replay_load_support.hpp"
#include "source/event_source.hpp"

namespace vw {
namespace {

using namespace std::chrono_literals;
using test::block_bytes;
using test::ScanHold;
using test::ScratchDir;
using test::write_file;
using Instant = Replay::Clock::time_point;

const Instant start{std::chrono::seconds(1000)};

// What a replay plays: each event's key, kind and time, in order.
using Played = std::vector<std::tuple<std::string, EventKind, double>>;

Played played(const std::vector<Event>& events) {
    Played out;
    for (const Event& e : events) out.emplace_back(e.key, e.kind, e.t);
    return out;
}

// Everything a replay hands out in polls at `instants`, one list per poll.
std::vector<Played> play(Replay& replay, const std::vector<Instant>& instants) {
    std::vector<Played> out;
    for (const Instant& at : instants) out.push_back(played(replay.poll(at)));
    return out;
}

// `count` events-file lines of 128 bytes, their times out of order, the sixth one not an event.
std::string recording_of(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i == 5) {
            text += std::string(127, 'x') + "\n";
        } else {
            text += test::sized_call_line(i, 1000 + (i * 7919) % count);
        }
    }
    return text;
}

Replay load_at_once(const std::filesystem::path& path, double speed) {
    Result<Replay> r = load_replay(path, speed);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().text());
    return r.ok() ? std::move(*r) : Replay{};
}

TEST(ReplayInBackground, ReportsProgressHandsOutNothingThenPlaysAsALoadAtOnce) {
    ScratchDir dir;
    const auto path = dir / "rec.jsonl";
    const std::uint64_t size = 2 * block_bytes;  // two blocks of whole lines
    write_file(path, recording_of(static_cast<int>(size / 128)));

    ScanHold hold(2);  // after the first block
    EventSource source(test::loading_replay(path, 0, hold.callback()));
    const auto let_go = hold.let_go_at_exit();
    ASSERT_TRUE(hold.wait_held());

    for (int poll = 0; poll < 2; ++poll) {
        const SourcePoll polled = poll_source(source, PollTime{500, start});
        EXPECT_TRUE(polled.events.empty());
        EXPECT_FALSE(polled.more) << "nothing to take in at once: the loop waits at its pace";
        EXPECT_EQ(polled.clock, 500) << "the wall clock until the replay has one";
        const Progress read = source_progress(source);
        EXPECT_EQ(read.done, block_bytes);
        EXPECT_EQ(read.total, size);
        EXPECT_FALSE(source_ended(source));
        EXPECT_EQ(source_error(source), nullptr);
        EXPECT_EQ(source.replay()->total(), 0u);
    }

    hold.release();
    Replay& loaded = *source.replay();
    ASSERT_TRUE(test::wait_loaded(loaded));
    Replay at_once = load_at_once(path, 0);
    EXPECT_FALSE(loaded.loading());
    EXPECT_EQ(loaded.total(), at_once.total());
    EXPECT_EQ(loaded.remaining(), at_once.remaining());
    EXPECT_EQ(loaded.clock(), at_once.clock());
    EXPECT_EQ(loaded.skipped().count(), 1u);
    EXPECT_EQ(loaded.skipped().first_line(), at_once.skipped().first_line());
    EXPECT_EQ(source_progress(source).total, at_once.total()) << "events from now on";
    EXPECT_EQ(play(loaded, {start}), play(at_once, {start}));
    EXPECT_TRUE(source_ended(source));
}

// A session record, and events files played at a speed: the background load changes nothing of
// what plays when, nor of what the replay says about itself.
TEST(ReplayInBackground, LoadsWhatALoadAtOnceLoads) {
    const std::string session = test::start_line("2025-03-01T10:00:00Z") + test::step_line("search") +
                                test::step_line("fetch", "2025-03-01T10:00:07Z") + test::finish_line();
    struct Case {
        const char* name;
        const char* file;
        std::string text;
        double speed;
    };
    const Case cases[] = {
        {"session record", "coder/sessions/s.jsonl", session, 1},
        {"events at speed 2", "ev.jsonl",
         test::sized_call_line(1, 10) + "{\"event\":\"nope\"}\r\n" + test::sized_call_line(2, 11) +
             test::sized_call_line(3, 10.5) + test::sized_call_line(4, 14),
         2},
        {"events at once", "ev.jsonl", test::sized_call_line(1, 3) + test::sized_call_line(2, 1), 0},
    };
    const std::vector<Instant> instants = {start, start + 100ms, start + 1s, start + 2s, start + 1h};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        write_file(dir / c.file, c.text);
        Replay at_once = load_at_once(dir / c.file, c.speed);
        Result<Replay> started = start_replay_load(dir / c.file, c.speed);
        ASSERT_TRUE(started.ok()) << started.error().text();
        Replay& loaded = *started;
        EXPECT_EQ(loaded.speed(), c.speed) << "shown while it loads";
        ASSERT_TRUE(test::wait_loaded(loaded));
        EXPECT_EQ(loaded.total(), at_once.total());
        EXPECT_EQ(loaded.speed(), at_once.speed());
        EXPECT_EQ(loaded.clock(), at_once.clock());
        EXPECT_EQ(loaded.skipped().count(), at_once.skipped().count());
        EXPECT_EQ(loaded.skipped().first_reason(), at_once.skipped().first_reason());
        EXPECT_EQ(play(loaded, instants), play(at_once, instants));
        EXPECT_EQ(loaded.clock(), at_once.clock());
    }
}

// What the scan finds ends the load with the error a load at once gives; what opening finds comes
// at once, before anything runs in the background.
TEST(ReplayInBackground, ErrorsAreThoseOfALoadAtOnce) {
    struct Case {
        const char* name;
        std::string text;
        const char* cause;
    };
    const Case scanned[] = {
        {"not UTF-8", test::sized_call_line(1, 1) + "\xff\n", "can't read {}: the file is not valid UTF-8"},
        {"no events", "hello\n[1]\n", "{} has no vorda events or session records"},
        {"empty", "", "{} has no vorda events or session records"},
    };
    for (const Case& c : scanned) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const auto path = dir / "rec.jsonl";
        write_file(path, c.text);
        Result<Replay> at_once = load_replay(path, 1);
        ASSERT_FALSE(at_once.ok());
        std::string expected = c.cause;
        expected.replace(expected.find("{}"), 2, path.string());
        EXPECT_EQ(at_once.error().text(), expected);

        Result<Replay> started = start_replay_load(path, 1);
        ASSERT_TRUE(started.ok()) << "the file opens";
        EventSource source(std::move(*started));
        ASSERT_FALSE(test::wait_loaded(*source.replay()));
        ASSERT_NE(source_error(source), nullptr);
        EXPECT_EQ(source_error(source)->text(), expected);
        EXPECT_TRUE(poll_source(source, PollTime{500, start}).events.empty());
        EXPECT_FALSE(source_ended(source)) << "a failed load does not end as a played replay does";
    }

    ScratchDir dir;
    for (const std::filesystem::path& path : {dir / "missing.jsonl", dir.path()}) {
        SCOPED_TRACE(path.string());
        Result<Replay> at_once = load_replay(path, 1);
        Result<Replay> started = start_replay_load(path, 1);
        ASSERT_FALSE(at_once.ok());
        ASSERT_FALSE(started.ok());
        EXPECT_EQ(started.error().text(), at_once.error().text());
    }
}

// A stop (as the end of the run asks for) ends the scan at its next block, long before the end of
// the recording.
TEST(ReplayInBackground, AStopEndsTheScanAtItsNextBlock) {
    ScratchDir dir;
    const auto path = dir / "rec.jsonl";
    write_file(path, recording_of(static_cast<int>(3 * block_bytes / 128)));
    ScanHold hold(2);
    Replay replay = test::loading_replay(path, 0, hold.callback());
    const auto let_go = hold.let_go_at_exit();
    ASSERT_TRUE(hold.wait_held());
    replay.stop_loading();
    hold.release();
    ASSERT_FALSE(test::wait_loaded(replay));
    ASSERT_NE(replay.load_error(), nullptr);
    EXPECT_EQ(replay.load_error()->text(), "can't read " + path.string() + ": interrupted");
    // Held before its second block, which it then reads; stopped before the third.
    EXPECT_EQ(replay.load_progress().value_or(Progress{}).done, 2 * block_bytes);
}

// A named pipe is read by the load, not before it: the replay exists at once, with no writer
// done yet, hands out nothing meanwhile, and then plays what a file of the same bytes plays.
TEST(ReplayInBackground, ANamedPipeIsReadWhileTheDisplayRuns) {
    ScratchDir dir;
    const auto fifo = dir / "rec.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    Result<Replay> started = start_replay_load(fifo, 0);
    ASSERT_TRUE(started.ok()) << started.error().text();
    EventSource source(std::move(*started));
    EXPECT_TRUE(poll_source(source, PollTime{500, start}).events.empty());
    EXPECT_FALSE(source_ended(source));
    EXPECT_EQ(source_error(source), nullptr);

    const std::string text = recording_of(40);
    ASSERT_EQ(::write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(writer);
    ASSERT_TRUE(test::wait_loaded(*source.replay()));
    write_file(dir / "rec.jsonl", text);
    Replay file = load_at_once(dir / "rec.jsonl", 0);
    EXPECT_EQ(play(*source.replay(), {start}), play(file, {start}));
    EXPECT_TRUE(source_ended(source));
}

// A recording changed while it plays ends the play at the next hand-out, with the error a failed
// load gives, whether its lines are decoded here (a short one) or ahead on a thread (a long one);
// one renamed over it, or deleted, leaves the opened file as scanned, which plays on to its end.
TEST(ReplayPlay, ARecordingChangedWhileItPlaysEndsWithItsError) {
    struct Change {
        const char* name;
        std::function<void(const std::filesystem::path&)> apply;
        bool ends_with_error;
    };
    const Change changes[] = {
        {"appended to", [](const auto& p) { test::append_file(p, test::sized_call_line(99999, 1)); }, true},
        {"truncated", [](const auto& p) { std::filesystem::resize_file(p, 300); }, true},
        {"overwritten", [](const auto& p) { write_file(p, test::sized_call_line(1, 1000)); }, true},
        {"replaced by a rename",
         [](const auto& p) {
             write_file(p.string() + ".new", test::sized_call_line(1, 1000));
             std::filesystem::rename(p.string() + ".new", p);
         },
         false},
        {"deleted", [](const auto& p) { std::filesystem::remove(p); }, false},
    };
    for (const int count : {40, 3 * 4096}) {
        for (const Change& change : changes) {
            SCOPED_TRACE(testing::Message() << count << " lines, " << change.name);
            ScratchDir dir;
            const auto path = dir / "rec.jsonl";
            write_file(path, recording_of(count));
            // Its time set well back, so that a rewrite within the clock's tick still moves it.
            const timespec old[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
            EventSource source(load_at_once(path, 1));
            // The first event at the first poll, at speed 1; the rest are due long after.
            ASSERT_EQ(poll_source(source, PollTime{500, start}).events.size(), 1u);
            change.apply(path);
            const std::size_t rest =
                poll_source(source, PollTime{500, start + std::chrono::hours(100)}, Slice{1u << 20}).events.size();
            EXPECT_TRUE(source_ended(source));
            if (!change.ends_with_error) {
                EXPECT_EQ(rest, static_cast<std::size_t>(count - 2)) << "every event but the skipped line";
                EXPECT_EQ(source_error(source), nullptr);
                continue;
            }
            EXPECT_EQ(rest, 0u);
            ASSERT_NE(source_error(source), nullptr);
            EXPECT_EQ(source_error(source)->text(),
                      "can't read " + path.string() + ": the recording changed while it was played");
            EXPECT_TRUE(poll_source(source, PollTime{500, start + std::chrono::hours(200)}).events.empty());
        }
    }
}

}  // namespace
}  // namespace vw
