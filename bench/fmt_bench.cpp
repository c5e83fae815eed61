// Speed of the text helpers that run for every cell row of every redraw.
#include <benchmark/benchmark.h>

#include <string>

#include "text/clean_text.hpp"
#include "text/format.hpp"
#include "text/utf8.hpp"
#include "text/width.hpp"

namespace {

// Plain ASCII with no control characters, so it is the counterpart to mixed_line, which has both
// escapes and multi-byte letters.
const std::string ascii_line =
    "def handle(request): returned {'status': 'ok', 'items': [1, 2, 3], 'next': None} after 3 attempts, "
    "cache miss; model replied with a long explanation of what it did and why it chose that answer.";
// A hex escape takes in every hex digit after it, so the spaces behind \x80, \x07 and \x87 matter:
// without them the d of "done", the b of "bell" and the a of "again" would be read as part of the
// escape.
const std::string mixed_line =
    "\x1b[32mrésumé\x1b[0m 中文字符 — naïve café \xF0\x9F\x98\x80 done\tnext\r\nline with \x07 bell and "
    "more text to make it about as long as a typical reply line, \xE4\xB8\xAD\xE6\x96\x87 again.";

void BM_CleanAscii(benchmark::State& st) {
    for (auto _ : st) benchmark::DoNotOptimize(vw::clean_text(ascii_line));
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(ascii_line.size()));
}
void BM_CleanMixed(benchmark::State& st) {
    for (auto _ : st) benchmark::DoNotOptimize(vw::clean_text(mixed_line));
    // The rate counts UTF-8 bytes, not characters: 中 adds three.
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(mixed_line.size()));
}
void BM_WidthAscii(benchmark::State& st) {
    for (auto _ : st) benchmark::DoNotOptimize(vw::text_width(ascii_line));
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(ascii_line.size()));
}
void BM_WidthMixed(benchmark::State& st) {
    for (auto _ : st) benchmark::DoNotOptimize(vw::text_width(mixed_line));
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(mixed_line.size()));
}
void BM_ValidUtf8(benchmark::State& st) {
    for (auto _ : st) benchmark::DoNotOptimize(vw::is_valid_utf8(mixed_line));
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(mixed_line.size()));
}
void BM_FormatDuration(benchmark::State& st) {
    double x = 0.123;
    for (auto _ : st) {
        benchmark::DoNotOptimize(vw::format_duration(x));
        // The test comes before the step, so one value past the limit is formatted too: about 4999
        // still passes and becomes about 8498, then x restarts at 0.123.
        x = x < 5000 ? x * 1.7 : 0.123;
    }
}
void BM_FormatPercent(benchmark::State& st) {
    double f = 0.01;
    for (auto _ : st) {
        benchmark::DoNotOptimize(vw::format_percent(f));
        // About 0.998 still passes, so each climb ends by formatting about 1.011, just above a
        // whole.
        f = f < 1 ? f + 0.013 : 0.01;
    }
}

}  // namespace

BENCHMARK(BM_CleanAscii);
BENCHMARK(BM_CleanMixed);
BENCHMARK(BM_WidthAscii);
BENCHMARK(BM_WidthMixed);
BENCHMARK(BM_ValidUtf8);
BENCHMARK(BM_FormatDuration);
BENCHMARK(BM_FormatPercent);
BENCHMARK_MAIN();
