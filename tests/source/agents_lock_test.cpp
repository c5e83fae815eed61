// The liveness test of agent runs (.lock numbers, running and exited processes) and agent names.
#include "source/agents_lock.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "agents_test_support.hpp"
#include "source/agents_name.hpp"

namespace vw {
namespace {

using test::ScratchDir;
using test::write_file;

// A child process that runs until told to end, then stays a zombie until reaped (at the latest
// when this goes).
class WaitingChild {
public:
    WaitingChild() {
        int go[2];
        if (::pipe(go) != 0) std::abort();
        pid_ = ::fork();
        if (pid_ < 0) std::abort();
        if (pid_ == 0) {
            char c;
            (void)!::read(go[0], &c, 1);  // waits until told to end
            ::_exit(0);
        }
        ::close(go[0]);
        go_ = go[1];
    }
    ~WaitingChild() {
        end();
        reap();
    }
    WaitingChild(const WaitingChild&) = delete;
    WaitingChild& operator=(const WaitingChild&) = delete;

    pid_t pid() const { return pid_; }

    // Tells it to end and waits until it has, leaving it unreaped.
    void end() {
        if (go_ < 0) return;
        EXPECT_EQ(::write(go_, "x", 1), 1);
        ::close(go_);
        go_ = -1;
        siginfo_t info{};
        EXPECT_EQ(::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT), 0);
    }

    void reap() {
        if (reaped_) return;
        EXPECT_EQ(::waitpid(pid_, nullptr, 0), pid_);
        reaped_ = true;
    }

private:
    pid_t pid_ = -1;
    int go_ = -1;
    bool reaped_ = false;
};

TEST(AgentsLock, ParseLockPid) {
    struct Case {
        std::string head;
        std::optional<pid_t> pid;
    };
    const std::vector<Case> cases = {
        {"123", 123},
        {"123\n", 123},
        {"4567 started 2025-03-01", 4567},
        {"00042", 42},
        {"1", 1},
        {"4194304", 4194304},
        {"", std::nullopt},
        {"\n123", std::nullopt},
        {" 123", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {"abc", std::nullopt},
        {"0", std::nullopt},  // kill(0, ...) would address our own process group
        {"0000", std::nullopt},
        {"4194305", std::nullopt},     // beyond any Linux pid
        {"2147483648", std::nullopt},  // negative as pid_t: would address a process group
        {"4294967295", std::nullopt},
        {"4294967296", std::nullopt},  // does not fit in 32 bits
        {"99999999999999999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_lock_pid(c.head), c.pid) << '"' << c.head << '"';
}

// Each question asked afresh, by a probe that holds nothing yet.
TEST(AgentsLock, ProcessRunning) {
    const auto running = [](pid_t pid) { return ProcessProbe().running(pid); };
    EXPECT_TRUE(running(::getpid()));
    EXPECT_TRUE(running(1));  // init: kill() may say EPERM, which still means it exists
    EXPECT_FALSE(running(0));
    EXPECT_FALSE(running(-1));

    // A child that has exited but is not reaped yet is a zombie: it has exited.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);  // exited, not reaped
    EXPECT_FALSE(running(child));
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_FALSE(running(child));
}

TEST(AgentsLock, ProcessProbeAnswersAgainAndForgetsTheGone) {
    ProcessProbe probe;
    EXPECT_FALSE(probe.running(0));
    EXPECT_FALSE(probe.running(-1));
    EXPECT_TRUE(probe.running(::getpid()));
    EXPECT_TRUE(probe.running(::getpid()));  // asked again through the file kept open
    EXPECT_EQ(probe.open_count(), 1u);

    WaitingChild child;
    EXPECT_TRUE(probe.running(child.pid()));
    EXPECT_EQ(probe.open_count(), 2u);
    child.end();
    EXPECT_FALSE(probe.running(child.pid()));  // a zombie has exited
    child.reap();
    EXPECT_FALSE(probe.running(child.pid()));
    EXPECT_EQ(probe.open_count(), 1u);

    // A round in which a process is not asked about closes its file.
    probe.end_round();
    EXPECT_EQ(probe.open_count(), 1u);
    probe.end_round();
    EXPECT_EQ(probe.open_count(), 0u);
    EXPECT_TRUE(probe.running(::getpid()));
}

// The follower asks about every held process in one go at the start of each poll's checks.
TEST(AgentsLock, ProcessProbeRoundsSeeAProcessEnd) {
    ProcessProbe probe;
    WaitingChild child;
    for (int round = 0; round < 2; ++round) {
        probe.begin_round();
        EXPECT_TRUE(probe.running(child.pid()));
        EXPECT_TRUE(probe.running(::getpid()));
        probe.end_round();
    }
    EXPECT_EQ(probe.open_count(), 2u);

    child.end();  // a zombie now
    probe.begin_round();
    EXPECT_FALSE(probe.running(child.pid()));
    EXPECT_TRUE(probe.running(::getpid()));
    probe.end_round();
    EXPECT_EQ(probe.open_count(), 1u);
}

TEST(AgentsLock, LockNamesRunningProcess) {
    ScratchDir dir;
    ProcessProbe probe;
    EXPECT_FALSE(lock_names_running_process(dir.path(), probe));  // no .lock
    const std::string me = std::to_string(::getpid());
    struct Case {
        std::string content;
        bool running;
    };
    const std::vector<Case> cases = {
        {me, true},
        {me + "\n", true},
        {me + " host=example", true},
        // Only the first 32 bytes are read: digits that start later do not count.
        {std::string(32, ' ') + me, false},
        {"", false},
        {"0\n", false},
        {"pid " + me, false},
    };
    for (const Case& c : cases) {
        write_file(dir / ".lock", c.content);
        EXPECT_EQ(lock_names_running_process(dir.path(), probe), c.running) << '"' << c.content << '"';
    }
    // A FIFO under the lock's name is not read (reading it would wait for a writer).
    std::filesystem::remove(dir / ".lock");
    ASSERT_EQ(::mkfifo((dir / ".lock").c_str(), 0600), 0);
    EXPECT_FALSE(lock_names_running_process(dir.path(), probe));
}

TEST(AgentsName, FromAgentJsonElseTheFolder) {
    ScratchDir dir;
    struct Case {
        std::optional<std::string> agent_json;  // absent: no file
        std::string name;
    };
    const std::vector<Case> cases = {
        {R"({"name":"reviewer","model":"m"})", "reviewer"},
        {"  {\"name\" : \"with space\"}\n", "with space"},
        {R"({"name":"a","name":"last wins"})", "last wins"},
        {R"({"name":""})", ""},
        {R"({"name":"caf\u00e9"})", "caf\xC3\xA9"},
        {std::nullopt, "bot"},
        {"not json", "bot"},
        {R"(["name","x"])", "bot"},
        {R"({"name":12})", "bot"},
        {R"({"name":null})", "bot"},
        {R"({"title":"x"})", "bot"},
        {R"({"name":"x"} trailing)", "bot"},
        {"{\"name\":\"\xff\"}", "bot"},  // not UTF-8 text
    };
    for (const Case& c : cases) {
        std::filesystem::remove(dir / "bot" / "agent.json");
        std::filesystem::create_directories(dir / "bot");
        if (c.agent_json) write_file(dir / "bot" / "agent.json", *c.agent_json);
        EXPECT_EQ(agent_name(dir / "bot"), c.name) << c.agent_json.value_or("(none)");
    }
}

// A huge agent.json (200 MB, sparse: no disk used) is not read: the agent goes by its folder's
// name. One just under the limit still names it.
TEST(AgentsName, AgentJsonBeyondTheLimitIsNotRead) {
    ScratchDir dir;
    std::filesystem::create_directories(dir / "bot");
    const std::filesystem::path file = dir / "bot" / "agent.json";
    const std::string named = R"({"name":"big"})";
    write_file(file, named + std::string(max_agent_json_bytes - named.size(), ' '));
    EXPECT_EQ(agent_name(dir / "bot"), "big");
    std::filesystem::resize_file(file, 200u << 20);
    EXPECT_EQ(agent_name(dir / "bot"), "bot");
}

TEST(AgentsName, LastComponentAndPathText) {
    EXPECT_EQ(last_component_text("/x/agents/bot"), "bot");
    EXPECT_EQ(last_component_text("agents/bot/"), "bot");
    EXPECT_EQ(last_component_text("agents/bot/."), "bot");
    EXPECT_EQ(last_component_text("bot"), "bot");
    EXPECT_EQ(last_component_text("/"), "");
    EXPECT_EQ(last_component_text(""), "");
    EXPECT_EQ(last_component_text("."), "");
    EXPECT_EQ(last_component_text("agents/.."), "");
    EXPECT_EQ(last_component_text("/x/b\xffot"), "b\xEF\xBF\xBDot");
    EXPECT_EQ(path_text("/a/\xC3\x28/b"), "/a/\xEF\xBF\xBD(/b");
}

}  // namespace
}  // namespace vw
