// Each source's clock through the built binary: a recording read from standard input, an old
// file, a replay ended by SIGTERM and a live file written on a clock an hour ahead all measure
// on the events' own time, never the time between the recording and the run.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <simdjson.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "e2e/e2e_files.hpp"
#include "e2e/run_binary.hpp"

namespace vw::test {
namespace {

namespace fs = std::filesystem;
namespace dom = simdjson::dom;

constexpr double demo_seconds = 11.0907106;  // from the demo's first event to its last
constexpr double demo_first = 1797310754.9910648;

const std::string& demo() {
    static const std::string text = read_text(test::demo_path());
    return text;
}

// The recording with every "t" moved by `by` seconds.
std::string moved_in_time(const std::string& text, double by) {
    std::string out;
    const std::string key = "\"t\": ";
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(key, from)) != std::string::npos;) {
        const std::size_t number = at + key.size();
        char* end = nullptr;
        const double t = std::strtod(text.c_str() + number, &end);
        out.append(text, from, number - from);
        out += fmt::format("{:.7f}", t + by);
        from = static_cast<std::size_t>(end - text.c_str());
    }
    out.append(text, from);
    return out;
}

double wall_now() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

std::string call_start(int id, double t) {
    return fmt::format(R"({{"v": 1, "event": "call.start", "pid": 99, "id": {}, "t": {:.6f}, "function": "f{}"}})", id,
                       t, id) +
           "\n";
}

std::string call_end(int id, double t) {
    return fmt::format(
               R"({{"v": 1, "event": "call.end", "pid": 99, "id": {}, "t": {:.6f}, "ok": true, "attempts": 1, "seconds": 0.1, "value": "v{}"}})",
               id, t, id) +
           "\n";
}

struct Report {
    double wall_seconds = 0;
    std::string slowest_key;
    double slowest_seconds = 0;
};

Report read_report(const fs::path& path) {
    const std::string json = read_text(path);
    dom::parser parser;
    dom::element doc;
    Report r;
    EXPECT_EQ(parser.parse(json).get(doc), simdjson::SUCCESS) << json;
    if (doc.is_null()) return r;
    r.wall_seconds = double(doc["wall_seconds"]);
    const dom::element slowest = doc["slowest"];
    if (!slowest.is_null()) {
        r.slowest_key = std::string(std::string_view(slowest["key"]));
        r.slowest_seconds = double(slowest["seconds"]);
    }
    return r;
}

// Read from standard input, the recording's clock stops at its last event when the input ends:
// the wall time is the recording's, and a call it left open is timed up to that last event.
TEST(SourceClockE2e, StandardInputMeasuresTheRecordingsOwnTime) {
    ScratchDir tmp;
    const fs::path report = tmp / "r.json";
    RunOptions o = test::options_in(tmp);
    o.stdin_data = call_start(1, demo_first + 1) + demo();
    const RunResult r = run_binary({"--events", "-", "--plain", "--report-json", report.string()}, o);
    ASSERT_TRUE(r.exited_with(0)) << r.exit_code << " " << r.err;
    const Report got = read_report(report);
    EXPECT_NEAR(got.wall_seconds, demo_seconds, 0.5);
    EXPECT_EQ(got.slowest_key, "99:1");
    EXPECT_NEAR(got.slowest_seconds, demo_seconds - 1, 0.01);
}

// A file written days ago: its clock stands at its newest event when it is read, so the header's
// elapsed time and the report's wall time are the recording's.
TEST(SourceClockE2e, AnOldFileMeasuresTheRecordingsOwnTime) {
    ScratchDir tmp;
    const fs::path events = tmp / "old.jsonl";
    test::write_file(events, moved_in_time(demo(), -3 * 86400.0));
    const fs::path report = tmp / "r.json";
    const RunResult r =
        run_binary({"--events", events.string(), "--dump-screens", "100x30", "--report-json", report.string()},
                   test::options_in(tmp));
    ASSERT_TRUE(r.exited_with(0)) << r.exit_code << " " << r.err;
    const std::string header = test::split_lines(r.out).front();
    EXPECT_NE(header.find("   00:11.1   ● following"), std::string::npos) << header;
    EXPECT_NEAR(read_report(report).wall_seconds, demo_seconds, 0.5);
}

// A replay ended by a signal is measured on the replay clock, where it was when the signal came.
// Something far later keeps the replay going after the demo, whose last line is the cue.
TEST(SourceClockE2e, AReplayEndedBySigtermMeasuresOnTheReplayClock) {
    ScratchDir tmp;
    const fs::path recording = tmp / "rec.jsonl";
    test::write_file(recording, demo() + call_start(1, demo_first + 1000));
    const fs::path report = tmp / "r.json";
    constexpr double replay_speed = 2;
    RunOptions o = test::options_in(tmp);
    // The signal goes once the demo's last event is printed; the call far after it keeps the
    // replay from ending by itself.
    std::optional<std::chrono::steady_clock::time_point> seen;
    o.on_output = [&](const std::string& out, const std::string&) {
        if (out.find("agent  fixer  finished in 5 steps") == std::string::npos) return false;
        if (!seen) seen = std::chrono::steady_clock::now();
        return true;
    };
    o.signal_number = SIGTERM;
    o.signal_child_only = true;
    const RunResult r =
        run_binary({"--replay", recording.string(), "--speed", "2", "--plain", "--report-json", report.string()}, o);
    ASSERT_TRUE(r.signal_sent && seen) << r.out << r.err;
    const double after_seen = std::chrono::duration<double>(std::chrono::steady_clock::now() - *seen).count();
    EXPECT_TRUE(r.exited_with(128 + SIGTERM)) << r.exit_code << " " << r.term_signal;
    const Report got = read_report(report);
    // At least the demo's length, which it had played; at most what the replay clock can have gone
    // on by until the run ended (a poll late, then the time the signal took): the wall clock's
    // would be decades.
    EXPECT_GE(got.wall_seconds, demo_seconds - 1e-6);
    EXPECT_LT(got.wall_seconds, demo_seconds + replay_speed * (0.1 + after_seen) + 0.01);
    EXPECT_LT(got.slowest_seconds, demo_seconds);
}

// A machine whose clock is an hour ahead writes live into a followed file: what is in flight is
// seconds old on its clock, not an hour younger than nothing.
TEST(SourceClockE2e, ALiveFileOnAClockAnHourAheadShowsTrueAges) {
    ScratchDir tmp;
    const fs::path events = tmp / "ahead.jsonl";
    constexpr double ahead_seconds = 3600;
    double t = wall_now() + ahead_seconds;
    test::write_file(events, call_start(1, t) + call_end(1, t + 0.1));
    const fs::path report = tmp / "r.json";
    RunOptions o = test::options_in(tmp);
    bool wrote = false;
    o.on_output = [&](const std::string& out, const std::string&) {
        if (!wrote && out.find("call   f1") != std::string::npos) {
            wrote = true;
            t = wall_now() + ahead_seconds;
            // Call 2 started a moment before call 3, which takes no time: the events' clock, at
            // least call 3's end, makes call 2 the slowest even when the signal lands in the turn
            // that read them.
            test::write_file(events, call_start(2, t - 0.2) + call_start(3, t) + call_end(3, t), true);
        }
        return out.find("call   f3") != std::string::npos;
    };
    o.signal_number = SIGTERM;
    o.signal_child_only = true;
    const RunResult r = run_binary({"--events", events.string(), "--plain", "--report-json", report.string()}, o);
    ASSERT_TRUE(r.signal_sent) << r.out << r.err;
    EXPECT_TRUE(r.exited_with(128 + SIGTERM)) << r.exit_code << " " << r.term_signal;
    // The call left in flight is the slowest piece of work, by its age on the writer's clock.
    const Report got = read_report(report);
    EXPECT_EQ(got.slowest_key, "99:2");
    EXPECT_GE(got.slowest_seconds, 0.2 - 1e-6);
    EXPECT_LT(got.slowest_seconds, 2);
}

}  // namespace
}  // namespace vw::test
