// The agents directory follower on a real directory changed between polls; time is driven by
// the poll's parameters, so nothing here sleeps.
#include "source/agents_follower.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "agents_test_support.hpp"

namespace vw {
namespace {

using namespace std::chrono_literals;
using test::append_file;
using test::finish_line;
using test::ScratchDir;
using test::start_line;
using test::step_line;
using test::write_file;
using Instant = AgentsFollower::Clock::time_point;

// Each poll takes two times: this one paces the directory scans, and wall is the time stamped on
// ends the follower makes up itself.
const Instant t0{std::chrono::seconds(5000)};
constexpr double wall = 1740823200.25;

// "kind key" per event, with the key shortened to the path below the agents directory; made-up
// ends show as "gone key".
std::vector<std::string> summary(const std::vector<Event>& events, const std::filesystem::path& base) {
    std::vector<std::string> out;
    const std::string prefix = base.string() + "/";
    for (const Event& e : events) {
        // rfind from position 0 can match only at the very start, which makes it a prefix test.
        std::string key = e.key.rfind(prefix, 0) == 0 ? e.key.substr(prefix.size()) : e.key;
        std::string kind;
        switch (e.kind) {
            case EventKind::AgentStart: kind = "start"; break;
            case EventKind::AgentStep: kind = "step:" + e.tool; break;
            // The error text is compared before ok is looked at: a made-up end also has ok false
            // and would otherwise show as "error".
            case EventKind::AgentEnd: kind = e.error == process_ended_error ? "gone" : (e.ok ? "end" : "error"); break;
            default: kind = "other"; break;
        }
        out.push_back(kind + " " + key);
    }
    return out;
}

using Lines = std::vector<std::string>;

// Each test gets an empty directory and a follower that has not polled yet, so its first poll
// scans at once, whatever time it is given.
class AgentsFollowerTest : public ::testing::Test {
protected:
    std::filesystem::path record(const std::string& agent, const std::string& name) const {
        return dir_ / agent / "sessions" / name;
    }
    // Marks the agent's runs as those of a running process (this test program).
    void hold_lock(const std::string& agent) const {
        // This process outlives the test, so the lock counts as held until the test removes the
        // file.
        write_file(dir_ / agent / ".lock", std::to_string(::getpid()) + "\n");
    }
    Lines poll(Instant now) { return summary(follower_.poll(now, wall), dir_.path()); }

    // Must stay above follower_: members are initialised in the order of declaration, and
    // follower_ is built from this path.
    ScratchDir dir_;
    AgentsFollower follower_{dir_.path()};
};

TEST_F(AgentsFollowerTest, MissingDirectoryIsWaitedForAndLookedAtOnceASecond) {
    // The fixture's directory already exists, so this test needs its own follower on a path that
    // is still missing.
    ScratchDir outer;
    const auto agents = outer / "agents";
    EXPECT_EQ(agents_dir_missing_note(agents),
              "vorda-watch: " + agents.string() + " doesn't exist yet; waiting for an agent's first run there.\n");
    write_file(outer / "file", "x");
    EXPECT_TRUE(agents_dir_missing_note(outer / "file").has_value());  // not a directory
    EXPECT_FALSE(agents_dir_missing_note(outer.path()).has_value());

    AgentsFollower f(agents);
    // Finding nothing still counts as a look, so the next one is due a full second later: the file
    // is missed at 999 ms and found at 1000 ms.
    EXPECT_TRUE(f.poll(t0, wall).empty());
    write_file(agents / "bot" / "sessions" / "1.jsonl", finish_line());
    EXPECT_TRUE(f.poll(t0 + 999ms, wall).empty());
    EXPECT_EQ(f.agent_count(), 0u);
    // A finish line gives two events, the finish step and the end of the run, even in a record
    // with no start line.
    EXPECT_EQ(summary(f.poll(t0 + 1000ms, wall), agents),
              (Lines{"step:finish bot/sessions/1.jsonl", "end bot/sessions/1.jsonl"}));
    EXPECT_EQ(f.agent_count(), 1u);
}

TEST_F(AgentsFollowerTest, NewAgentAppearsAtTheNextScan) {
    write_file(record("a", "1.jsonl"), start_line() + finish_line());
    EXPECT_EQ(poll(t0),
              (Lines{"start a/sessions/1.jsonl", "step:finish a/sessions/1.jsonl", "end a/sessions/1.jsonl"}));
    EXPECT_EQ(follower_.agent_count(), 1u);

    write_file(record("b", "1.jsonl"), start_line() + finish_line());
    write_file(dir_ / "b" / "agent.json", R"({"name":"beta"})");
    EXPECT_TRUE(poll(t0 + 500ms).empty());  // no scan within the second
    EXPECT_EQ(follower_.agent_count(), 1u);
    // The raw events are kept here because summary() drops the agent name and the session path,
    // both checked below.
    const std::vector<Event> found = follower_.poll(t0 + 1000ms, wall);
    EXPECT_EQ(summary(found, dir_.path()),
              (Lines{"start b/sessions/1.jsonl", "step:finish b/sessions/1.jsonl", "end b/sessions/1.jsonl"}));
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0].agent, "beta");
    EXPECT_EQ(found[0].session, record("b", "1.jsonl").string());
    EXPECT_EQ(follower_.agent_count(), 2u);
    // The next scan is a second after this one, not after the first.
    write_file(record("c", "1.jsonl"), finish_line());
    // This is 999 ms after the scan at 1000 ms, so c is not seen yet. Its single finish line gives
    // the two events at 2000 ms.
    EXPECT_TRUE(poll(t0 + 1999ms).empty());
    EXPECT_EQ(poll(t0 + 2000ms).size(), 2u);
}

TEST_F(AgentsFollowerTest, OnlyTheNewest30RecordsOfAnAgentAreRead) {
    // Names whose order by path differs from the order of creation and of plain numbers.
    for (int i = 0; i < 31; ++i) {
        char name[32];
        // Creation runs backwards: i = 0 writes run-30 and i = 30 writes run-00. A choice by
        // creation time would drop run-30, while the choice by path drops run-00.
        std::snprintf(name, sizeof name, "run-%02d.jsonl", 30 - i);
        write_file(record("a", name), finish_line());
    }
    const Lines got = poll(t0);
    // Thirty records with two events each; the 31st gives none.
    EXPECT_EQ(got.size(), 60u);
    EXPECT_EQ(got.front(), "step:finish a/sessions/run-01.jsonl");  // run-00 is the oldest by path
    EXPECT_EQ(got.back(), "end a/sessions/run-30.jsonl");
    EXPECT_EQ(follower_.tails().size(), 30u);
    EXPECT_FALSE(follower_.tails().contains(record("a", "run-00.jsonl")));
}

TEST_F(AgentsFollowerTest, IgnoredEntriesAndFiles) {
    write_file(dir_ / "plain-file", "x");
    std::filesystem::create_directories(dir_ / "no-sessions" / "other");
    write_file(dir_ / "sessions-is-a-file" / "sessions", "x");
    // The four names that follow fail in different ways: another extension, nothing before the
    // extension, upper case, and a further suffix. Only ok.jsonl counts.
    write_file(record("a", "notes.txt"), finish_line());
    write_file(record("a", ".jsonl"), finish_line());
    write_file(record("a", "upper.JSONL"), finish_line());
    write_file(record("a", "x.jsonl.bak"), finish_line());
    write_file(record("a", "ok.jsonl"), finish_line());
    // A sessions folder reached through a link counts, as does an agent folder that is a link.
    write_file(dir_.path() / "elsewhere" / "s" / "linked.jsonl", finish_line());
    std::filesystem::create_directories(dir_ / "linked");
    // The folder "elsewhere" has no "sessions" entry of its own, so its record is found only
    // through "linked", and the key keeps the link's path, not the target's.
    std::filesystem::create_directory_symlink(dir_ / "elsewhere" / "s", dir_ / "linked" / "sessions");

    const Lines got = poll(t0);
    EXPECT_EQ(got, (Lines{"step:finish a/sessions/ok.jsonl", "end a/sessions/ok.jsonl",
                          "step:finish linked/sessions/linked.jsonl", "end linked/sessions/linked.jsonl"}));
    // Only "a" and "linked" count as agents; folders without a usable sessions folder do not.
    EXPECT_EQ(follower_.agent_count(), 2u);
}

TEST_F(AgentsFollowerTest, ARunWithoutLockEndsOnTheSecondPollAndIsNotReadAgain) {
    write_file(record("a", "1.jsonl"), start_line() + step_line("read") + step_line("edit"));
    // The poll reads the record first and checks the process afterwards, so the run's first miss
    // falls in the same poll as its start. It takes two misses in a row to end a run.
    EXPECT_EQ(poll(t0), (Lines{"start a/sessions/1.jsonl", "step:read a/sessions/1.jsonl",
                               "step:edit a/sessions/1.jsonl"}));  // first miss
    const std::vector<Event> second = follower_.poll(t0 + 100ms, wall);
    ASSERT_EQ(second.size(), 1u);
    const Event& end = second[0];
    EXPECT_EQ(end.kind, EventKind::AgentEnd);
    EXPECT_EQ(end.key, record("a", "1.jsonl").string());
    EXPECT_FALSE(end.ok);
    // Counted from the step lines read so far, "read" and "edit".
    EXPECT_EQ(end.steps, 2u);
    EXPECT_EQ(end.seconds, 0);
    EXPECT_EQ(end.error, "stopped without finishing: its process ended");
    EXPECT_FALSE(end.value.has_value());
    EXPECT_TRUE(end.files_changed.empty());
    // The record holds no end line to take a time from, so the event carries the wall time of the
    // poll that gave up on the run.
    EXPECT_EQ(end.t, wall);
    EXPECT_TRUE(follower_.tails().at(record("a", "1.jsonl")).decoder.finished());

    // The decoder is finished, so lines added later give no events, not even at 2 s, when a new
    // scan comes across the same record again.
    append_file(record("a", "1.jsonl"), step_line("late") + finish_line());
    EXPECT_TRUE(poll(t0 + 200ms).empty());
    EXPECT_TRUE(poll(t0 + 2s).empty());
}

TEST_F(AgentsFollowerTest, ARunThatNeverStartedIsNeverDeclaredGone) {
    write_file(record("a", "1.jsonl"), step_line("read"));
    EXPECT_EQ(poll(t0), (Lines{"step:read a/sessions/1.jsonl"}));
    // None of these polls finds a lock, yet they don't count as misses, because no start has been
    // read.
    for (int i = 1; i < 5; ++i) EXPECT_TRUE(poll(t0 + i * 100ms).empty());
    append_file(record("a", "1.jsonl"), start_line("2025-03-01T10:00:06Z"));
    // The start brings the first miss in this very poll, so the run is gone at the next one, 100
    // ms later.
    EXPECT_EQ(poll(t0 + 600ms), (Lines{"start a/sessions/1.jsonl"}));
    EXPECT_EQ(poll(t0 + 700ms), (Lines{"gone a/sessions/1.jsonl"}));
}

TEST_F(AgentsFollowerTest, ARunOfALiveProcessStaysLiveUntilItsLockGoes) {
    hold_lock("a");
    write_file(record("a", "1.jsonl"), start_line());
    EXPECT_EQ(poll(t0), (Lines{"start a/sessions/1.jsonl"}));
    // Runs to 3000 ms, so it covers later scans as well as the polls between them.
    for (int i = 1; i <= 30; ++i) EXPECT_TRUE(poll(t0 + i * 100ms).empty()) << i;
    // A miss is forgiven by the next check that finds the process.
    std::filesystem::remove(dir_ / "a" / ".lock");
    EXPECT_TRUE(poll(t0 + 3100ms).empty());
    hold_lock("a");
    // Finding the process sets the count of misses back to zero. Without that, the miss at 3300 ms
    // would be the second and end the run one poll too early.
    EXPECT_TRUE(poll(t0 + 3200ms).empty());
    std::filesystem::remove(dir_ / "a" / ".lock");
    EXPECT_TRUE(poll(t0 + 3300ms).empty());
    append_file(record("a", "1.jsonl"), step_line("read"));
    // New lines are read before the process is checked, so the last step is still reported ahead
    // of the end.
    EXPECT_EQ(poll(t0 + 3400ms), (Lines{"step:read a/sessions/1.jsonl", "gone a/sessions/1.jsonl"}));
}

TEST_F(AgentsFollowerTest, ALockOfAnExitedProcessDoesNotKeepTheRunLive) {
    // A lock file that merely exists is not enough: it has to name a running process. Each content
    // gets a fresh directory and follower, so scan times and misses start over.
    for (const std::string& content : {std::string("0"), std::string("4194305\n"), std::string("no pid")}) {
        ScratchDir dir;
        AgentsFollower f(dir.path());
        write_file(dir / "a" / ".lock", content);
        write_file(dir / "a" / "sessions" / "1.jsonl", start_line());
        EXPECT_EQ(f.poll(t0, wall).size(), 1u);
        EXPECT_EQ(summary(f.poll(t0 + 100ms, wall), dir.path()), (Lines{"gone a/sessions/1.jsonl"})) << content;
    }
}

TEST_F(AgentsFollowerTest, AnOlderRunEndsOnThePollAfterTheScanThatFindsANewerOne) {
    hold_lock("a");
    write_file(record("a", "1.jsonl"), start_line());
    EXPECT_EQ(poll(t0), (Lines{"start a/sessions/1.jsonl"}));
    EXPECT_TRUE(poll(t0 + 500ms).empty());
    write_file(record("a", "2.jsonl"), start_line("2025-03-01T11:00:00Z"));
    // The lock speaks only for the agent's newest record. Once this scan finds 2.jsonl, the older
    // run misses although the process is alive, and its second miss comes at 1100 ms.
    EXPECT_EQ(poll(t0 + 1000ms), (Lines{"start a/sessions/2.jsonl"}));  // the older run's first miss
    EXPECT_EQ(poll(t0 + 1100ms), (Lines{"gone a/sessions/1.jsonl"}));
    // Covers 1200 to 2900 ms, including the scan at 2000 ms.
    for (int i = 2; i < 20; ++i) EXPECT_TRUE(poll(t0 + 1000ms + i * 100ms).empty());  // the newer stays
}

TEST_F(AgentsFollowerTest, EventsComeInScanThenLiveThenEndOrder) {
    write_file(record("b", "1.jsonl"), start_line());
    write_file(record("a", "1.jsonl"), start_line());
    EXPECT_EQ(poll(t0), (Lines{"start a/sessions/1.jsonl", "start b/sessions/1.jsonl"}));  // path order

    write_file(record("c", "1.jsonl"), start_line());
    append_file(record("b", "1.jsonl"), step_line("read"));
    append_file(record("a", "1.jsonl"), step_line("edit"));
    // One poll, three stages: the scan reads the new record c, then the live records are read in
    // path order, a before b although b was written first, and then the ends are made up. For a
    // and b this is the second miss, for c the first.
    EXPECT_EQ(poll(t0 + 1s),
              (Lines{"start c/sessions/1.jsonl", "step:edit a/sessions/1.jsonl", "step:read b/sessions/1.jsonl",
                     "gone a/sessions/1.jsonl", "gone b/sessions/1.jsonl"}));
    EXPECT_EQ(poll(t0 + 1100ms), (Lines{"gone c/sessions/1.jsonl"}));
}

TEST_F(AgentsFollowerTest, AHalfWrittenLineWaitsForItsLineEnd) {
    hold_lock("a");
    write_file(record("a", "1.jsonl"), start_line() + R"({"event":"step","time":"2025-03-01T10:00:05Z",)");
    // Only the complete first line gives an event; the rest stays pending, neither dropped nor
    // reported as an error.
    EXPECT_EQ(poll(t0), (Lines{"start a/sessions/1.jsonl"}));
    EXPECT_TRUE(poll(t0 + 100ms).empty());
    // Completes the JSON object begun above, so the two writes together make one step.
    append_file(record("a", "1.jsonl"), "\"tool\":\"grep\"}\n");
    EXPECT_EQ(poll(t0 + 200ms), (Lines{"step:grep a/sessions/1.jsonl"}));
}

TEST_F(AgentsFollowerTest, AgentNameIsReadAgainAtEveryScanForNewRecords) {
    write_file(record("a", "1.jsonl"), start_line() + finish_line());
    std::vector<Event> first = follower_.poll(t0, wall);
    ASSERT_FALSE(first.empty());
    // Without an agent.json the folder's name stands in.
    EXPECT_EQ(first[0].agent, "a");
    write_file(dir_ / "a" / "agent.json", R"({"name":"renamed"})");
    write_file(record("a", "2.jsonl"), start_line() + finish_line());
    // The new record 2.jsonl is what gives events here, and its start already carries the new
    // name; 1.jsonl has finished and adds nothing.
    std::vector<Event> second = follower_.poll(t0 + 1s, wall);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second[0].agent, "renamed");
}

TEST_F(AgentsFollowerTest, AnAgentFolderThatDisappearsEndsItsLiveRuns) {
    hold_lock("a");
    write_file(record("a", "1.jsonl"), start_line());
    EXPECT_EQ(poll(t0), (Lines{"start a/sessions/1.jsonl"}));
    std::filesystem::remove_all(dir_ / "a");
    // The lock went with the folder, so this scan brings the run's first miss. The agent count
    // drops at once, but the run is still followed until its second miss.
    EXPECT_TRUE(poll(t0 + 1s).empty());
    EXPECT_EQ(follower_.agent_count(), 0u);
    EXPECT_EQ(poll(t0 + 1100ms), (Lines{"gone a/sessions/1.jsonl"}));
}

}  // namespace
}  // namespace vw
