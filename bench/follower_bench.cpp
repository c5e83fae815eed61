// FileFollower: the cost of a poll that finds nothing new, and the rate of reading appended lines.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "source/file_follower.hpp"

namespace {

namespace fs = std::filesystem;

struct TempDir {
    fs::path path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "vw-bench-XXXXXX").string();
        if (mkdtemp(tmpl.data()) != nullptr) path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

std::string event_line(int i) {
    return "{\"v\":1,\"event\":\"call.end\",\"pid\":4120,\"id\":" + std::to_string(i) +
           ",\"t\":1718000000.25,\"ok\":true,\"cached\":false,\"attempts\":1,\"seconds\":0.84,"
           "\"value\":\"a short returned value of a few words, as the library previews it\"}\n";
}

void BM_PollNothingNew(benchmark::State& state) {
    TempDir dir;
    const std::string path = (dir.path / "events.jsonl").string();
    std::ofstream(path) << event_line(1) << event_line(2);
    vw::FileFollower follower(path);
    follower.poll();
    for (auto _ : state) benchmark::DoNotOptimize(follower.poll());
}
BENCHMARK(BM_PollNothingNew);

void BM_PollMissingFile(benchmark::State& state) {
    TempDir dir;
    vw::FileFollower follower((dir.path / "not-yet.jsonl").string());
    for (auto _ : state) benchmark::DoNotOptimize(follower.poll());
}
BENCHMARK(BM_PollMissingFile);

// One poll picking up a batch of appended lines, as a busy program's 100 ms of events.
void BM_PollAppendedLines(benchmark::State& state) {
    TempDir dir;
    const std::string path = (dir.path / "events.jsonl").string();
    std::string batch;
    for (int i = 0; i < state.range(0); ++i) batch += event_line(i);
    vw::FileFollower follower(path);
    std::ofstream out(path, std::ios::binary);
    size_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (follower.offset() > (64u << 20)) {
            // Keep the file small: truncate it and let the follower start again from 0.
            out.close();
            out.open(path, std::ios::binary | std::ios::trunc);
            follower.poll();
        }
        out << batch;
        out.flush();
        state.ResumeTiming();
        lines += follower.poll().size();
    }
    benchmark::DoNotOptimize(lines);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * batch.size()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_PollAppendedLines)->Arg(10)->Arg(1000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
