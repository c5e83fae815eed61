// A terminal that stops reading (a stopped pane, a pty nobody reads) through the built binary:
// SIGTERM still ends vorda-watch and the program it launched, in the dashboard and in plain mode,
// though every write to the terminal would block.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

#include "blocked_call.hpp"
#include "process_gone.hpp"
#include "scratch_dir.hpp"
#include "test_pty.hpp"
#include "wait_until.hpp"

namespace vw::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A program that writes events and output without pause, and its process id to a file first, so
// that vorda-watch has frames or lines to write all the time.
constexpr const char* chatty_program = R"(echo $$ > "$1"
t=$(date +%s)
i=0
while :; do
  i=$((i+1))
  echo '{"v":1,"event":"call.start","pid":'$$',"id":'$i',"t":'$t',"function":"f"}' >> "$VORDA_EVENTS"
  echo '{"v":1,"event":"call.end","pid":'$$',"id":'$i',"t":'$t',"ok":true,"seconds":0.1}' >> "$VORDA_EVENTS"
  echo "chatty line $i"
done
)";

// vorda-watch on a new pty as its controlling terminal, started with `args`.
class PtyRun {
public:
    PtyRun(const std::vector<std::string>& args) : pty_(80, 24) {
        if (pty_.master() < 0) return;
        std::vector<std::string> argv_store{VW_BINARY};
        argv_store.insert(argv_store.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argv_store) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env_store{"TERM=xterm-256color"};
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string(*e).rfind("TERM=", 0) != 0) env_store.emplace_back(*e);
        }
        std::vector<char*> envp;
        for (auto& e : env_store) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            const int slave = ::open(pty_.path().c_str(), O_RDWR);  // the controlling terminal, being the first
            if (slave < 0) ::_exit(126);
            for (int fd = 0; fd < 3; ++fd) ::dup2(slave, fd);
            if (slave > 2) ::close(slave);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
    }
    ~PtyRun() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Reads what the terminal shows until it holds `text`, or the deadline.
    bool read_until(const std::string& text, std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            if (seen_.find(text) != std::string::npos) return true;
            pollfd p{pty_.master(), POLLIN, 0};
            if (::poll(&p, 1, 50) == 1 && (p.revents & POLLIN) != 0) {
                char buf[4096];
                const ssize_t n = ::read(pty_.master(), buf, sizeof buf);
                if (n > 0) seen_.append(buf, static_cast<size_t>(n));
            }
        }
        return seen_.find(text) != std::string::npos;
    }

    // From now on nobody reads the terminal, and what it holds is kept full until vorda-watch is
    // seen held in a write to it (or waiting for room to write): false if it never is.
    bool hold_until_writes_wait() {
        const int fd = ::open(pty_.path().c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        const std::string block(4096, 'x');
        const bool held = test::wait_until(
            [&] {
                while (::write(fd, block.data(), block.size()) > 0) {}
                return test::waits_on(pid_, pty_.path(), test::Io::Write);
            },
            20s, 1ms);
        ::close(fd);
        return held;
    }

    // Waits for vorda-watch to end, up to the deadline.
    bool ended_within(std::chrono::milliseconds limit) {
        return test::wait_until([&] { return reaped_ = ::waitpid(pid_, nullptr, WNOHANG) == pid_; }, limit);
    }

private:
    test::TestPty pty_;
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::string seen_;
};

// The process id the program wrote to `path`, once it has; -1 if it does not.
pid_t read_pid(const std::string& path) {
    pid_t pid = -1;
    test::wait_until([&] { return static_cast<bool>(std::ifstream(path) >> pid) && pid > 0; }, 10s);
    return pid;
}

struct StuckCase {
    const char* name;
    std::vector<std::string> display;  // options before the program
    std::string shown;                 // what the terminal shows once the run is under way
};

TEST(StuckTerminalE2e, SigtermEndsTheRunAndItsProgram) {
    const StuckCase cases[] = {
        // The alternate screen: the dashboard is up.
        {"dashboard", {}, "\x1b[?1049h"},
        {"plain", {"--plain"}, "chatty line"},
    };
    for (const StuckCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir tmp;
        const std::string script = (tmp / "chatty.sh").string();
        std::ofstream(script) << chatty_program;
        const std::string pid_file = (tmp / "pid").string();
        std::vector<std::string> args = c.display;
        for (const std::string& a : {std::string("--"), std::string("sh"), script, pid_file}) args.push_back(a);
        PtyRun run(args);
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.read_until(c.shown, 20s));
        const pid_t program = read_pid(pid_file);
        ASSERT_GT(program, 0);
        ASSERT_TRUE(run.hold_until_writes_wait()) << "vorda-watch never waited on the full terminal";
        ASSERT_EQ(::kill(run.pid(), SIGTERM), 0);
        EXPECT_TRUE(run.ended_within(8s)) << "vorda-watch still runs";
        EXPECT_TRUE(test::wait_until([&] { return test::process_gone(program); }, 2s)) << "the program still runs";
        if (!test::process_gone(program)) ::kill(program, SIGKILL);
    }
}

}  // namespace
}  // namespace vw::test
