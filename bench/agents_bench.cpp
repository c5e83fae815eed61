// The agents directory follower on 200 agents with 30 session records each (6000 files of a few
// lines): the time to the first complete picture, and the cost of a poll that finds nothing new,
// with and without the once-a-second scan.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "source/agents_follower.hpp"

namespace {

namespace fs = std::filesystem;
using vw::AgentsFollower;

constexpr int agents = 200;
constexpr int records_per_agent = 30;

// The generated directory, made once and removed at exit. With `live`, each agent's newest run
// is unfinished and its .lock names a process of its own (a child that waits to be killed), as
// when 200 agents run at once; without, every run has finished.
class AgentsTree {
public:
    explicit AgentsTree(bool live) {
        std::string pattern = (fs::temp_directory_path() / "vw-bench-agents-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        root_ = pattern;
        for (int a = 0; a < agents; ++a) {
            char name[32];
            std::snprintf(name, sizeof name, "agent-%03d", a);
            const fs::path dir = root_ / name;
            fs::create_directories(dir / "sessions");
            if (a % 2 == 0) write(dir / "agent.json", "{\"name\":\"bench agent " + std::to_string(a) + "\"}\n");
            if (live) {
                const pid_t child = ::fork();
                if (child < 0) std::abort();
                if (child == 0) {
                    for (;;) ::pause();
                }
                children_.push_back(child);
                write(dir / ".lock", std::to_string(child) + "\n");
            }
            for (int r = 0; r < records_per_agent; ++r) {
                char file[48];
                std::snprintf(file, sizeof file, "20250301T%02d%02d00-%d.jsonl", r / 60, r % 60, 1000 + r);
                std::string text =
                    R"({"event":"start","time":"2025-03-01T10:00:00Z","task":"bench.task","returns":"Report","inputs":{"path":"src/app.py","n":3}})"
                    "\n"
                    R"({"event":"step","time":"2025-03-01T10:00:04Z","n":1,"tool":"read","args":{"path":"src/app.py"},"result":"120 lines"})"
                    "\n"
                    R"({"event":"step","time":"2025-03-01T10:00:09Z","n":2,"tool":"search","args":{"pattern":"TODO","path":"src"},"result":"3 matches"})"
                    "\n"
                    R"({"event":"step","time":"2025-03-01T10:00:15Z","n":3,"tool":"shell","args":{"command":"pytest -q"},"result":"14 passed"})"
                    "\n";
                // The newest run of each agent is still going; the older ones have finished.
                if (!live || r + 1 < records_per_agent) {
                    text +=
                        R"({"event":"finish","time":"2025-03-01T10:00:20Z","n":4,"value":"done","files_changed":["src/app.py"]})"
                        "\n";
                }
                write(dir / "sessions" / file, text);
            }
        }
    }
    ~AgentsTree() {
        for (pid_t child : children_) ::kill(child, SIGKILL);
        for (pid_t child : children_) ::waitpid(child, nullptr, 0);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    const fs::path& root() const { return root_; }

private:
    static void write(const fs::path& p, const std::string& text) {
        std::ofstream out(p, std::ios::binary);
        out << text;
    }
    fs::path root_;
    std::vector<pid_t> children_;
};

// Argument 1: 200 live runs; 0: all finished.
const AgentsTree& tree(const benchmark::State& state) {
    static const AgentsTree live(true);
    static const AgentsTree finished(false);
    return state.range(0) != 0 ? live : finished;
}

const AgentsFollower::Clock::time_point t0{std::chrono::seconds(1000)};

// A new follower's first poll: the scan, and every record read and decoded.
void BM_FirstPicture(benchmark::State& state) {
    const fs::path& root = tree(state).root();
    size_t events = 0;
    for (auto _ : state) {
        AgentsFollower follower(root);
        auto out = follower.poll(t0, 1.0);
        events = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_FirstPicture)->ArgName("live")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A poll between scans with nothing new: one length query per live record and the liveness checks.
void BM_PollNothingNew(benchmark::State& state) {
    AgentsFollower follower(tree(state).root());
    follower.poll(t0, 1.0);
    auto now = t0;
    for (auto _ : state) {
        now += std::chrono::microseconds(1);  // stays within the second after the scan
        auto out = follower.poll(now, 1.0);
        if (!out.empty()) state.SkipWithError("a poll with nothing new returned events");
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_PollNothingNew)->ArgName("live")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The poll that also scans (once a second): the listing of 200 agents and their agent.json.
void BM_PollWithScanNothingNew(benchmark::State& state) {
    AgentsFollower follower(tree(state).root());
    follower.poll(t0, 1.0);
    auto now = t0;
    for (auto _ : state) {
        now += std::chrono::seconds(1);
        auto out = follower.poll(now, 1.0);
        if (!out.empty()) state.SkipWithError("a poll with nothing new returned events");
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_PollWithScanNothingNew)->ArgName("live")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
