// Replay: loading events files and session records, time order, the replay clock and its speed.
#include "source/replay.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "agents_test_support.hpp"

namespace vw {
namespace {

using namespace std::chrono_literals;
using test::ScratchDir;
using test::write_file;
using Instant = Replay::Clock::time_point;

// An events-file line of a call start with the given id and time.
std::string call_line(int id, double t) {
    // std::to_string writes a double with six decimals, so 103.5 becomes 103.500000. The times
    // used here survive that exactly.
    return R"({"event":"call.start","pid":1,"id":)" + std::to_string(id) + R"(,"t":)" + std::to_string(t) + "}";
}

// A key is the pid and the id joined by a colon. call_line always writes pid 1, so a list such as
// "1:5", "1:2" shows both which lines came out and in which order.
std::vector<std::string> keys(const std::vector<Event>& events) {
    std::vector<std::string> out;
    for (const Event& e : events) out.push_back(e.key);
    return out;
}

// A failed load is reported but does not end the test: the caller gets an empty Replay, because
// taking the value out of a failed Result is not an option. What the caller expects next then
// fails as well.
Replay load_ok(const std::filesystem::path& p, double speed = 1) {
    Result<Replay> r = load_replay(p, speed);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().text());
    return r.ok() ? std::move(*r) : Replay{};
}

// An arbitrary point on the clock. The tests hand every instant to replay_poll themselves, so they
// can move the replay on by hours or by a nanosecond without sleeping.
const Instant start{std::chrono::seconds(1000)};

TEST(ReplayLoad, PlaysInTimeOrderAndKeepsFileOrderForEqualTimes) {
    ScratchDir dir;
    write_file(dir / "ev.jsonl", call_line(1, 103) + "\n" + call_line(2, 101) + "\n" + call_line(3, 102) + "\n" +
                                     call_line(4, 101) + "\n" + call_line(5, 100) + "\n");
    Replay r = load_ok(dir / "ev.jsonl", 0);
    EXPECT_EQ(r.total(), 5u);
    EXPECT_EQ(r.remaining(), 5u);
    EXPECT_EQ(r.clock(), 100);  // the first event's time, before any poll
    EXPECT_EQ(keys(r.poll(start)), (std::vector<std::string>{"1:5", "1:2", "1:4", "1:3", "1:1"}));
}

TEST(ReplayLoad, CrLfLinesAndAFinalLineWithoutLineFeed) {
    ScratchDir dir;
    write_file(dir / "ev.jsonl", call_line(1, 1) + "\r\n" + call_line(2, 2) + "\r\n" + call_line(3, 3));
    Replay r = load_ok(dir / "ev.jsonl", 0);
    EXPECT_EQ(keys(r.poll(start)), (std::vector<std::string>{"1:1", "1:2", "1:3"}));
}

TEST(ReplayLoad, HandsOutDecodedEventsWithTheirFields) {
    ScratchDir dir;
    write_file(dir / "ev.jsonl", R"({"event":"call.end","pid":7,"id":3,"t":5.5,"ok":true,"seconds":1.25,"value":"x"})"
                                 "\n");
    Replay r = load_ok(dir / "ev.jsonl", 0);
    std::vector<Event> out = r.poll(start);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, EventKind::CallEnd);
    EXPECT_EQ(out[0].key, "7:3");
    EXPECT_EQ(out[0].t, 5.5);
    EXPECT_TRUE(out[0].ok);
    EXPECT_EQ(out[0].seconds, 1.25);
    EXPECT_EQ(out[0].value, "x");
}

TEST(ReplayLoad, OneValidEventLineIsEnoughAndSessionLinesAreThenNotRead) {
    ScratchDir dir;
    write_file(dir / "a" / "sessions" / "s.jsonl",
               "not json\n" + test::start_line() + call_line(9, 50) + "\n{\"event\":\"call.nope\"}\n");
    Replay r = load_ok(dir / "a" / "sessions" / "s.jsonl", 0);
    EXPECT_EQ(r.total(), 1u);
    EXPECT_EQ(keys(r.poll(start)), (std::vector<std::string>{"1:9"}));
}

TEST(ReplayLoad, ReadsAStreamWhoseLengthIsNotKnownAhead) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string text;
    for (int i = 0; i < 3000; ++i) text += call_line(i, 3000 - i) + "\n";  // ~150 KB, newest first
    std::thread writer([&] {
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::close(fds[1]);
    });
    Result<Replay> r = load_replay("/dev/fd/" + std::to_string(fds[0]), 0);
    writer.join();
    ::close(fds[0]);
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(r->total(), 3000u);
    std::vector<Event> out = (*r).poll(start);
    ASSERT_EQ(out.size(), 3000u);
    EXPECT_EQ(out.front().key, "1:2999");
    EXPECT_EQ(out.back().key, "1:0");
}

// A named pipe is read to its end, however late its writer comes; while nobody writes, the wait
// ends as soon as a stop is asked for.
TEST(ReplayLoad, NamedPipeWaitsForItsWriterAndCanBeStopped) {
    ScratchDir dir;
    const std::string fifo = (dir / "run.fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The writer comes only once the loader has asked twice whether to stop, that is once it has
    // waited on the pipe with nobody writing.
    std::atomic<int> waits = 0;
    std::thread writer([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (waits < 2 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Opened without waiting: a loader that has given up holds no end of the pipe, and the
        // open then fails instead of blocking for good.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return;
        const std::string lines = call_line(1, 5) + "\n" + call_line(2, 4) + "\n";
        EXPECT_EQ(::write(fd, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
        ::close(fd);
    });
    Result<Replay> r = load_replay(fifo, 0, [&] {
        ++waits;
        return false;
    });
    writer.join();
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(r->total(), 2u);

    int asked = 0;
    Result<Replay> stopped = load_replay(fifo, 0, [&] { return ++asked > 3; });
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.error().text(), "can't read " + fifo + ": interrupted");
    EXPECT_EQ(asked, 4);
}

TEST(ReplayLoad, ABigRecordingScannedInPartsKeepsEveryLineWhole) {
    // About 12 MB: big enough to be scanned in parts where there is more than one processor.
    // Lines newest first, some with CR LF, some skipped, so the order, the line ends and the
    // skips all cross the cuts between parts.
    ScratchDir dir;
    const std::string padding(480, 'x');
    std::string text;
    const int count = 24000;
    int expected = 0;
    for (int i = 0; i < count; ++i) {
        if (i % 7 == 3) {
            text += "not an event " + padding + "\n";
            continue;
        }
        std::string line = call_line(i, count - i);
        line.insert(line.size() - 1, R"(,"pad":")" + padding + "\"");
        text += line + (i % 5 == 0 ? "\r\n" : "\n");
        ++expected;
    }
    write_file(dir / "big.jsonl", text);
    Replay r = load_ok(dir / "big.jsonl", 0);
    ASSERT_EQ(r.total(), static_cast<std::uint64_t>(expected));
    EXPECT_EQ(r.skipped().count(), static_cast<std::uint64_t>(count - expected));
    EXPECT_EQ(r.skipped().first_line(), 4u);
    EXPECT_EQ(r.skipped().first_reason(), "invalid JSON");
    std::vector<Event> out = r.poll(start);
    ASSERT_EQ(out.size(), static_cast<size_t>(expected));
    int previous_id = count;
    for (const Event& e : out) {
        const int id = std::stoi(e.key.substr(2));
        ASSERT_LT(id, previous_id);
        ASSERT_EQ(e.t, count - id);
        previous_id = id;
    }
}

// A huge line gives its pages back once handed out, before the lines around it in the file are:
// those still read whole, the last one too, which ends where the file does. Both when lines are
// decoded as they are handed out and when a thread decodes them ahead.
TEST(ReplayLoad, HugeLinesHandedOutLeaveTheirNeighboursWhole) {
    const std::string big(std::size_t{3} << 19, 'v');
    auto end_line = [](int id, int t, const std::string& value) {
        return R"({"event":"call.end","pid":1,"id":)" + std::to_string(id) + R"(,"t":)" + std::to_string(t) +
               R"(,"ok":true,"value":")" + value + "\"}";
    };
    for (const int small : {0, 5000}) {
        SCOPED_TRACE(small);
        ScratchDir dir;
        std::string text;
        for (int i = 0; i < small; ++i) text += call_line(100 + i, 10) + "\n";
        text += end_line(1, 3, "a") + "\n" + end_line(2, 1, big) + "\n" + end_line(3, 2, big + "b");
        write_file(dir / "ev.jsonl", text);
        Replay r = load_ok(dir / "ev.jsonl", 0);
        std::vector<Event> out = r.poll(start);
        ASSERT_EQ(out.size(), static_cast<size_t>(small) + 3);
        EXPECT_EQ(keys({out.begin(), out.begin() + 3}), (std::vector<std::string>{"1:2", "1:3", "1:1"}));
        EXPECT_TRUE(out[0].value == big);
        EXPECT_TRUE(out[1].value == big + "b");
        EXPECT_EQ(out[2].value, "a");
        if (small > 0) {
            EXPECT_EQ(out.back().key, "1:" + std::to_string(99 + small));
        }
    }
}

TEST(ReplayLoad, TheOnlySkippedLineOfABigRecordingHasItsLineNumber) {
    // Big enough to be scanned in parts: the number of a line in a later part counts every line
    // of the parts before it, blank ones and CR LF ones included.
    ScratchDir dir;
    const std::string padding(480, 'x');
    std::string text;
    const int count = 24000;
    for (int i = 0; i < count; ++i) {
        if (i == count - 2) {
            text += "[\"" + padding + "\"]\n";
        } else if (i % 11 == 5) {
            text += "\n";
        } else {
            std::string line = call_line(i, i);
            line.insert(line.size() - 1, R"(,"pad":")" + padding + "\"");
            text += line + (i % 5 == 0 ? "\r\n" : "\n");
        }
    }
    write_file(dir / "big.jsonl", text);
    Replay r = load_ok(dir / "big.jsonl", 0);
    EXPECT_EQ(r.skipped().count(), 1u);
    EXPECT_EQ(r.skipped().first_line(), static_cast<std::uint64_t>(count - 1));
    EXPECT_EQ(r.skipped().first_reason(), "not a JSON object");
}

TEST(ReplayLoad, Errors) {
    ScratchDir dir;
    write_file(dir / "empty.jsonl", "");
    // A line that is not JSON, an object with an unknown event name and a blank line: the file can
    // be read, but there is nothing in it to play.
    write_file(dir / "junk.jsonl", "hello\n{\"event\":\"note\"}\n\n");
    write_file(dir / "bad-utf8.jsonl", call_line(1, 1) + "\n\xff\xfe\n");
    std::filesystem::create_directories(dir / "folder.jsonl");

    struct Case {
        std::string name;
        std::string message;
        std::string cause;  // empty: no cause expected
    };
    const std::string base = dir.path().string();
    const std::vector<Case> cases = {
        {"missing.jsonl", "can't read " + base + "/missing.jsonl", "No such file or directory"},
        {"folder.jsonl", "can't read " + base + "/folder.jsonl", "not a regular file"},
        {"/dev/zero", "can't read /dev/zero", "not a regular file"},  // a device never ends
        {"bad-utf8.jsonl", "can't read " + base + "/bad-utf8.jsonl", "the file is not valid UTF-8"},
        {"empty.jsonl", base + "/empty.jsonl has no vorda events or session records", ""},
        {"junk.jsonl", base + "/junk.jsonl has no vorda events or session records", ""},
    };
    for (const Case& c : cases) {
        // A name with a leading slash is used as it stands, the others are looked up in the
        // scratch folder.
        Result<Replay> r = load_replay(c.name.front() == '/' ? std::filesystem::path(c.name) : dir / c.name, 1);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().message, c.message);
        // A file that was read but holds nothing to play has no deeper cause; one that can't be
        // read names its cause apart from the message.
        if (c.cause.empty()) {
            EXPECT_TRUE(r.error().causes.empty()) << c.name;
        } else {
            EXPECT_EQ(r.error().causes, std::vector<std::string>{c.cause}) << c.name;
        }
    }
}

TEST(ReplayLoad, InvalidUtf8InThePathIsShownAsReplacement) {
    ScratchDir dir;
    // The byte FF never occurs in UTF-8. The message shows U+FFFD, the bytes EF BF BD, in its
    // place, so the error text itself stays valid.
    Result<Replay> r = load_replay(dir / "bad\xff.jsonl", 1);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "can't read " + dir.path().string() + "/bad\xEF\xBF\xBD.jsonl");
}

// --- session records as a fallback ---

std::string session_text() {
    // The step comes 4 seconds after the start, which is the duration expected of it below.
    return test::start_line("2025-03-01T10:00:00Z") + test::step_line("read", "2025-03-01T10:00:04Z") +
           test::finish_line("2025-03-01T10:00:09Z");
}

TEST(ReplaySession, DecodesARecordWithTheAgentNamedByItsFolder) {
    ScratchDir dir;
    const auto record = dir / "a" / "sessions" / "s.jsonl";
    write_file(record, session_text());
    write_file(dir / "a" / "agent.json", R"({"name":"reviewer"})");

    Replay r = load_ok(record, 0);
    std::vector<Event> out = r.poll(start);
    ASSERT_EQ(out.size(), 4u);  // start, step, finish's step and end
    EXPECT_EQ(out[0].kind, EventKind::AgentStart);
    EXPECT_EQ(out[0].agent, "reviewer");
    EXPECT_EQ(out[0].session, record.string());
    EXPECT_EQ(out[1].kind, EventKind::AgentStep);
    EXPECT_EQ(out[1].seconds, 4);
    EXPECT_EQ(out[3].kind, EventKind::AgentEnd);
    for (const Event& e : out) EXPECT_EQ(e.key, record.string());
    EXPECT_EQ(r.clock(), out.back().t);
}

// Lines with lone surrogate escapes, as Python writes names it cannot decode, and integers beyond
// 64 bits are played, both in an events file and in a session record.
TEST(ReplayLoad, PlaysLinesWithLoneSurrogatesAndBigIntegers) {
    ScratchDir dir;
    write_file(dir / "ev.jsonl",
               R"({"event":"call.start","pid":1,"id":18446744073709551618,"t":1,"function":"f\udcff"})"
               "\n"
               R"({"event":"call.end","pid":1,"id":2,"t":2,"attempts":18446744073709551619})"
               "\n"
               R"({"event":"call.end","v":18446744073709551617,"pid":1,"id":2,"t":3})"
               "\n");
    Replay events = load_ok(dir / "ev.jsonl", 0);
    std::vector<Event> out = events.poll(start);
    ASSERT_EQ(out.size(), 2u);  // the third line's version is refused
    EXPECT_EQ(out[0].key, "1:2");
    EXPECT_EQ(out[0].function, "f\uFFFD");
    EXPECT_EQ(out[1].attempts, 3u);

    const auto record = dir / "a" / "sessions" / "s.jsonl";
    write_file(record, test::start_line() +
                           R"({"event":"step","time":"2025-03-01T10:00:04Z","tool":"read","args":{"path":"\udcff.py"}})"
                           "\n" +
                           test::finish_line());
    Replay session = load_ok(record, 0);
    out = session.poll(start);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[1].target, "\uFFFD.py");
}

TEST(ReplaySession, AgentNameFallsBackToTheFolderOrToAgent) {
    ScratchDir dir;
    write_file(dir / "fixer" / "sessions" / "s.jsonl", session_text());
    write_file(dir / "fixer" / "agent.json", R"({"name":12})");
    Replay named_by_folder = load_ok(dir / "fixer" / "sessions" / "s.jsonl", 0);
    EXPECT_EQ(named_by_folder.poll(start).at(0).agent, "fixer");

    // A record given by its bare file name has no grand-parent folder.
    write_file(dir / "s.jsonl", session_text());
    char old_cwd[4096];
    ASSERT_NE(::getcwd(old_cwd, sizeof old_cwd), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    Result<Replay> bare = load_replay("s.jsonl", 0);
    write_file(dir / "sessions" / "s.jsonl", session_text());
    Result<Replay> one_up = load_replay("sessions/s.jsonl", 0);
    ASSERT_EQ(::chdir(old_cwd), 0);
    ASSERT_TRUE(bare.ok());
    EXPECT_EQ((*bare).poll(start).at(0).agent, "agent");
    ASSERT_TRUE(one_up.ok());
    EXPECT_EQ((*one_up).poll(start).at(0).agent, "agent");
}

// --- the replay clock ---

class ReplayClock : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so each one loads a file of its own.
    void SetUp() override {
        // Events at 100, 101, 103 and 103.5 seconds.
        write_file(dir_ / "ev.jsonl", call_line(1, 100) + "\n" + call_line(2, 101) + "\n" + call_line(3, 103) + "\n" +
                                          call_line(4, 103.5) + "\n");
    }
    ScratchDir dir_;
};

TEST_F(ReplayClock, SpeedOneRunsWithTheMonotonicClockFromTheFirstPoll) {
    Replay r = load_ok(dir_ / "ev.jsonl", 1);
    const Instant first = start + 50s;  // loading long before the first poll changes nothing
    EXPECT_EQ(keys(r.poll(first)), (std::vector<std::string>{"1:1"}));
    EXPECT_EQ(r.clock(), 100);
    EXPECT_TRUE(r.poll(first + 999ms).empty());
    EXPECT_EQ(keys(r.poll(first + 1s)), (std::vector<std::string>{"1:2"}));
    EXPECT_TRUE(r.poll(first + 2999999999ns).empty());
    EXPECT_DOUBLE_EQ(r.clock(), 102.999999999);
    EXPECT_EQ(keys(r.poll(first + 3s)), (std::vector<std::string>{"1:3"}));
    EXPECT_EQ(r.remaining(), 1u);
    EXPECT_EQ(keys(r.poll(first + 60s)), (std::vector<std::string>{"1:4"}));
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_EQ(r.clock(), 103.5);  // a finished replay's clock rests on its last event
    EXPECT_TRUE(r.poll(first + 120s).empty());
    EXPECT_EQ(r.clock(), 103.5);
}

TEST_F(ReplayClock, SpeedScalesTheClock) {
    Replay fast = load_ok(dir_ / "ev.jsonl", 2);
    fast.poll(start);
    EXPECT_EQ(keys(fast.poll(start + 1500ms)), (std::vector<std::string>{"1:2", "1:3"}));
    EXPECT_EQ(fast.clock(), 103);

    Replay slow = load_ok(dir_ / "ev.jsonl", 0.5);
    slow.poll(start);
    EXPECT_TRUE(slow.poll(start + 1999ms).empty());
    EXPECT_EQ(keys(slow.poll(start + 2s)), (std::vector<std::string>{"1:2"}));
}

TEST_F(ReplayClock, ZeroNegativeAndNonFiniteSpeedsPlayEverythingAtTheFirstPoll) {
    for (double speed : {0.0, -0.0, -3.0, std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        Replay r = load_ok(dir_ / "ev.jsonl", speed);
        EXPECT_EQ(r.poll(start).size(), 4u) << speed;
        EXPECT_EQ(r.remaining(), 0u);
        EXPECT_EQ(r.clock(), 103.5) << speed;
    }
}

TEST_F(ReplayClock, MaxEventsHandsOutTheDueEventsInSlices) {
    Replay r = load_ok(dir_ / "ev.jsonl", 0);
    EXPECT_EQ(keys(r.poll(start, 3)), (std::vector<std::string>{"1:1", "1:2", "1:3"}));
    EXPECT_EQ(r.remaining(), 1u);
    EXPECT_EQ(r.clock(), 103);
    EXPECT_EQ(keys(r.poll(start, 3)), (std::vector<std::string>{"1:4"}));
    EXPECT_EQ(r.clock(), 103.5);

    Replay timed = load_ok(dir_ / "ev.jsonl", 1);
    EXPECT_EQ(keys(timed.poll(start, 1)), (std::vector<std::string>{"1:1"}));
    EXPECT_EQ(keys(timed.poll(start + 5s, 2)), (std::vector<std::string>{"1:2", "1:3"}));
    EXPECT_EQ(timed.clock(), 105);  // the clock of the poll, not of the last event handed out
    EXPECT_EQ(keys(timed.poll(start + 5s, 2)), (std::vector<std::string>{"1:4"}));
}

TEST_F(ReplayClock, UntilFixesTheClock) {
    Replay r = load_ok(dir_ / "ev.jsonl", 0);
    r.fix_clock_at(102);
    EXPECT_EQ(keys(r.poll(start)), (std::vector<std::string>{"1:1", "1:2"}));
    EXPECT_EQ(r.clock(), 102);  // stays on `until`, not on the last event handed out
    EXPECT_TRUE(r.poll(start + 3600s).empty());
    r.fix_clock_at(1e9);
    EXPECT_EQ(r.poll(start).size(), 2u);
    EXPECT_EQ(r.clock(), 1e9);
}

TEST(ReplaySession, ARecordCountsNoSkippedLines) {
    // Its lines are not event lines, and are not meant to be: none is told as skipped.
    ScratchDir dir;
    write_file(dir / "s.jsonl", session_text() + "not json\n");
    Replay r = load_ok(dir / "s.jsonl", 0);
    EXPECT_GT(r.total(), 0u);
    EXPECT_EQ(r.skipped().count(), 0u);
}

}  // namespace
}  // namespace vw
