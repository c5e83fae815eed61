// Decoding speed of events-file lines, beside a bare simdjson parse of the same lines.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "state/event_decoder.hpp"
#include "state/quick_event_time.hpp"
#include "state/session_decoder.hpp"

namespace {

// One line of each kind as the library writes them, the starts with inputs of a few hundred bytes.
std::vector<std::string> event_lines() {
    // Both start lines splice this in as the value of their "inputs" key. It is a complete object
    // with its own closing brace, so the "}" added after it closes the event itself.
    const std::string inputs =
        R"({"document":"The quarterly report shows revenue growth of 12% across all regions, with the )"
        R"(strongest gains in the north-east. Costs rose by 4%, mostly from new hires.","style":"brief",)"
        R"("max_words":120,"audience":"board of directors","language":"en-GB","tags":["finance","q3"]})";
    // The order is part of the contract: the per-kind benchmarks pick a line by its index, 0 for
    // call.start to 7 for agent.end, and the big-integer benchmark takes index 2, call.end. A new
    // kind belongs at the end, with both DenseRange calls extended to reach it.
    return {
        R"({"v":1,"event":"call.start","pid":48213,"id":1041,"t":1740823200.125,"function":"reports.summarise",)"
        R"("backend":"openai","model":"gpt-4o-mini","inputs":)" +
            inputs + "}",
        R"({"v":1,"event":"call.attempt","pid":48213,"id":1041,"t":1740823201.5,"n":1,"seconds":1.372,)"
        R"("ok":false,"problem":"expected at most 120 words, got 164","reply":"Revenue grew by twelve )"
        R"(percent across all regions, led by the north-east, while costs rose four percent on new hires..."})",
        R"({"v":1,"event":"call.end","pid":48213,"id":1041,"t":1740823203.0,"ok":true,"cached":false,)"
        R"("attempts":2,"seconds":2.875,"value":"Revenue grew 12% (north-east strongest); costs rose 4% )"
        R"(on new hires.","error":null})",
        R"({"v":1,"event":"agent.start","pid":48213,"id":7,"t":1740823204.0,"agent":"fixer",)"
        R"("task":"jobs.fix_failing_tests","returns":"Patch","session":"2025-03-01-fixer-7","inputs":)" +
            inputs + "}",
        R"({"v":1,"event":"agent.reply","pid":48213,"id":7,"t":1740823205.25,"n":3,"seconds":1.25})",
        R"({"v":1,"event":"agent.tool","pid":48213,"id":7,"t":1740823205.3,"n":3,"tool":"shell",)"
        R"("target":"pytest -x tests/test_reports.py::test_summary_length"})",
        R"({"v":1,"event":"agent.step","pid":48213,"id":7,"t":1740823209.0,"n":3,"tool":"shell",)"
        R"("target":"pytest -x tests/test_reports.py::test_summary_length","result":"1 failed, 23 passed )"
        R"(in 3.41s: AssertionError: summary has 164 words, expected <= 120","seconds":3.7,"denied":false})",
        R"({"v":1,"event":"agent.end","pid":48213,"id":7,"t":1740823230.0,"ok":true,"steps":9,)"
        R"("seconds":26.0,"files_changed":["src/reports/summary.py","tests/test_reports.py"],)"
        R"("value":"Limited the summary to 120 words and added a regression test.","error":null})",
    };
}

void BM_BareSimdjsonParse(benchmark::State& state) {
    auto lines = event_lines();
    // simdjson may read past the end of its input, so each line is first copied into a buffer with
    // the padding it needs. That happens before the timed loop, which leaves the copying out of
    // the measured time.
    std::vector<simdjson::padded_string> padded;
    size_t bytes = 0;
    for (const auto& l : lines) {
        padded.emplace_back(l);
        bytes += l.size();
    }
    // One parser serves every line, so its buffers are reused instead of allocated per parse. A
    // parsed document lives in the parser and is valid only until the next parse, which is why
    // each is dropped before the next line.
    simdjson::dom::parser parser;
    for (auto _ : state) {
        for (const auto& p : padded) {
            auto doc = parser.parse(p);
            benchmark::DoNotOptimize(doc);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
    // Counts the JSON text alone, without padding or line feeds, as BM_ParseEventLine does, so the
    // two rates can be compared directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_BareSimdjsonParse);

void BM_ParseEventLine(benchmark::State& state) {
    auto lines = event_lines();
    size_t bytes = 0;
    for (const auto& l : lines) bytes += l.size();
    vw::EventDecoder decoder;
    for (auto _ : state) {
        // The lines go in as plain strings with no padding prepared, so whatever the decoder does
        // to ready them is part of the time.
        for (const auto& l : lines) {
            auto e = decoder.parse_event_line(l);
            benchmark::DoNotOptimize(e);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ParseEventLine);

// Per kind, to see which lines cost most.
void BM_BareSimdjsonParseKind(benchmark::State& state) {
    // Must be a copy: the vector is a temporary that is gone after this statement, and a reference
    // into it would dangle.
    auto line = event_lines()[static_cast<size_t>(state.range(0))];
    simdjson::padded_string padded(line);
    simdjson::dom::parser parser;
    for (auto _ : state) {
        auto doc = parser.parse(padded);
        benchmark::DoNotOptimize(doc);
    }
}
// Both ends are included, so this runs eight times, once per line of event_lines().
BENCHMARK(BM_BareSimdjsonParseKind)->DenseRange(0, 7);

void BM_ParseEventLineKind(benchmark::State& state) {
    auto line = event_lines()[static_cast<size_t>(state.range(0))];
    vw::EventDecoder decoder;
    for (auto _ : state) {
        auto e = decoder.parse_event_line(line);
        benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_ParseEventLineKind)->DenseRange(0, 7);

// A line with an integer beyond 64 bits takes the slower second pass.
void BM_ParseEventLineBigInteger(benchmark::State& state) {
    std::string line = event_lines()[2];
    // Inserted just before the closing brace, so the line ends `"error":null,"extra":1234...}` and
    // is still valid JSON. The number has 30 digits, while the largest unsigned 64-bit integer has
    // 20.
    line.insert(line.size() - 1, R"(,"extra":123456789012345678901234567890)");
    vw::EventDecoder decoder;
    for (auto _ : state) {
        auto e = decoder.parse_event_line(line);
        benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_ParseEventLineBigInteger);

void BM_DecodeSessionLine(benchmark::State& state) {
    const std::vector<std::string> lines = {
        R"({"event":"start","time":"2025-03-01T10:00:00Z","task":"jobs.fix","returns":"Patch","inputs":{"path":"src","limit":3}})",
        R"({"event":"step","time":"2025-03-01T10:00:04Z","n":1,"tool":"search","args":{"pattern":"TODO","path":"src"},"result":"12 matches"})",
        R"({"event":"step","time":"2025-03-01T10:00:09Z","n":2,"tool":"shell","args":{"command":"pytest -x"},"result":"1 failed"})",
        R"({"event":"finish","time":"2025-03-01T10:00:30Z","value":"done","files_changed":["src/a.py"]})",
    };
    vw::JsonReader json;
    for (auto _ : state) {
        // A new decoder for each pass, because the four lines are one whole session from start to
        // finish and a second pass must not continue a finished one. Its construction is therefore
        // timed, while the JSON reader is kept across passes.
        vw::SessionDecoder decoder("fixer", "/home/u/.agents/fixer/sessions/run-1.jsonl");
        for (const auto& l : lines) {
            auto events = decoder.decode_session_line(json, l);
            benchmark::DoNotOptimize(events);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_DecodeSessionLine);

// The first lines of the recording bench/scale.sh replays (VW_RECORDING, else its default path),
// as many as fit in the cache, each followed by the slack the scan leaves; the lines above when
// there is no recording.
struct RecordingLines {
    std::string bytes;
    // Views into `bytes`, valid only while that buffer stays where it is: appending to it, or
    // copying the struct and dropping the source, would leave them dangling.
    std::vector<std::string_view> lines;
};

const RecordingLines& recording_lines() {
    static const RecordingLines kept = [] {
        constexpr std::size_t wanted = 20000;
        constexpr std::size_t slack = 64;
        const char* path = std::getenv("VW_RECORDING");
        std::ifstream in(path != nullptr ? path : "/tmp/vorda-replay-bench-1000000.jsonl");
        std::vector<std::string> texts;
        // The count is tested before the read, so no line beyond the wanted number is consumed. If
        // the file can't be opened, the first getline fails and `texts` stays empty, which leads
        // to the fallback below.
        for (std::string line; texts.size() < wanted && std::getline(in, line);) texts.push_back(line);
        if (texts.empty()) texts = event_lines();
        RecordingLines out;
        // Offsets rather than pointers, since `bytes` may reallocate while it grows. Texts of 5
        // and 3 bytes start at 0 and 6, the line feed taking one byte each.
        std::vector<std::size_t> starts;
        for (const auto& t : texts) {
            starts.push_back(out.bytes.size());
            out.bytes += t;
            out.bytes.append(1, '\n');
        }
        // Added once, after the last line: an earlier line has the following lines and this tail
        // behind it, so at least 64 readable bytes follow every line.
        out.bytes.append(slack, ' ');
        // Views are made only now that `bytes` has its final size. Returning `out` keeps them
        // valid, as a string this long hands over its heap buffer when moved.
        for (std::size_t i = 0; i < texts.size(); ++i)
            out.lines.emplace_back(out.bytes.data() + starts[i], texts[i].size());
        return out;
    }();
    return kept;
}

template <typename Read>
void read_recording_lines(benchmark::State& state, Read read) {
    // Fetched before the timed loop, so the first benchmark to need the recording doesn't count
    // loading it.
    const RecordingLines& r = recording_lines();
    std::size_t bytes = 0;
    // The extra byte is the line feed, so the rate is that of the file as stored.
    for (auto l : r.lines) bytes += l.size() + 1;
    for (auto _ : state) {
        for (auto l : r.lines) {
            auto t = read(l);
            benchmark::DoNotOptimize(t);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(r.lines.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

// The scan's time reading of each line, as the scan calls it.
void BM_QuickEventTime(benchmark::State& state) {
    read_recording_lines(state, [](std::string_view l) { return vw::quick_event_time(l); });
}
BENCHMARK(BM_QuickEventTime);

// The full reading it stands in for.
void BM_EventLineTime(benchmark::State& state) {
    vw::EventDecoder decoder;
    // The 64 promises that many readable bytes after the line and must not exceed `slack` in
    // recording_lines(). The decoder is captured by reference so that one instance serves all
    // lines.
    read_recording_lines(state, [&decoder](std::string_view l) { return decoder.event_line_time(l, 64); });
}
BENCHMARK(BM_EventLineTime);

}  // namespace

BENCHMARK_MAIN();
