// --compare, --fail-if and --baseline through the built binary: two small recordings (a function
// slower, one new, one gone, a new error text) compared as text and JSON, the same through their
// JSON reports, the statuses of the rules, and a run's comparison with its baseline.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/e2e_files.hpp"
#include "e2e/run_binary.hpp"

namespace vw::test {
namespace {

// Compares two recordings with known differences through the binary and checks the text, the JSON
// and the exit status: 0 when no rule breaks, 3 when one does, 2 when an input cannot be read.
// report_of turns a recording into a JSON report, so the same data can be given in either form and
// must compare alike. Expected lines are matched whole, column padding included. The tests share
// the two fixture recordings, so an edit to those shifts figures expected all over these tests.
bool has_line(const std::string& text, const std::string& line) {
    const std::vector<std::string> lines = test::split_lines(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The text without its head line, which names the files.
std::string body(const std::string& text) { return text.substr(text.find('\n') + 1); }

// The last line of a text that ends with a line feed.
std::string last_line(const std::string& text) {
    // The index counts on an empty element after the final line feed: "a\nb\n" splits into "a",
    // "b" and "", and 3 - 2 = 1 picks "b".
    const std::vector<std::string> lines = test::split_lines(text);
    return lines.size() >= 2 ? lines[lines.size() - 2] : std::string();
}

const std::string base_recording = fixture("compare_base.jsonl");
const std::string head_recording = fixture("compare_head.jsonl");
// From 1.2s to 1.6s is 0.4s more, and 0.4 / 1.2 is 33%. The rule breaks because both limits are
// passed: 33% is over 20% and 400ms is over 0.2s.
const std::string slower_break = "classify_ticket p95 1.2s → 1.6s (+33%, +400ms) breaks p95>+20%,0.2s";

// The JSON report of a recording, as a CI job keeps it.
std::string report_of(const std::string& recording, const ScratchDir& tmp, const std::string& name) {
    const std::string path = (tmp / name).string();
    // Speed 0 plays the recording all at once, so the report does not wait for the recorded times.
    const RunResult r = run_binary({"--replay", recording, "--speed", "0", "--report-json", path});
    // ASSERT_TRUE would not compile in a function that returns a value, so after a failure here
    // the caller still gets the path and goes on.
    EXPECT_TRUE(r.exited_with(0)) << r.err;
    return path;
}

TEST(CompareE2e, TwoRecordingsAsPlainTextAndJson) {
    ScratchDir tmp;
    const std::string json_path = (tmp / "comparison.json").string();
    const RunResult r = run_binary({"--compare", base_recording, head_recording, "--report-json", json_path});
    // Without --fail-if a slower function does not change the status.
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "plain through a pipe";
    EXPECT_TRUE(has_line(r.out, "  p95                  1.2s       1.6s     +400ms    +33% ▲")) << r.out;
    EXPECT_TRUE(has_line(r.out, "new_summary  (new)")) << r.out;
    EXPECT_TRUE(has_line(r.out, "old_summary  (gone)")) << r.out;
    EXPECT_TRUE(has_line(r.out, "       1  gave up after 1 attempts: TimeoutError: the model took too long")) << r.out;
    EXPECT_TRUE(has_line(r.out, "AGENT RUNS             BASE       HEAD     CHANGE")) << r.out;

    // The parsed element points into the parser's memory, so the parser must outlive doc and not
    // parse again while doc is in use.
    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    ASSERT_EQ(parser.parse(read_text(json_path)).get(doc), simdjson::SUCCESS);
    EXPECT_EQ(std::string_view(doc["base"]), base_recording);
    EXPECT_EQ(int64_t(doc["exit_status"]), 0);
    // Functions from either side are listed: classify_ticket is in both, new_summary only in the
    // head and old_summary only in the base.
    EXPECT_EQ(simdjson::dom::array(doc["functions"]).size(), 3u);
    EXPECT_EQ(std::string_view(doc["functions"].at(0)["figures"]["p95"]["mark"]), "worse");
    EXPECT_EQ(simdjson::dom::array(doc["new_errors"]).size(), 1u);
}

TEST(CompareE2e, TheirJsonReportsCompareAsTheRecordingsDo) {
    ScratchDir tmp;
    const std::string base_report = report_of(base_recording, tmp, "base.json");
    const std::string head_report = report_of(head_recording, tmp, "head.json");
    const std::vector<std::string> rules{"--fail-if", "p95>+20%,0.2s", "--fail-if", "failures>+0"};
    auto compare = [&](const std::string& base, const std::string& head) {
        std::vector<std::string> args{"--compare", base, head};
        args.insert(args.end(), rules.begin(), rules.end());
        return run_binary(args);
    };
    const RunResult recordings = compare(base_recording, head_recording);
    const RunResult reports = compare(base_report, head_report);
    const RunResult mixed = compare(base_report, head_recording);
    ASSERT_TRUE(recordings.exited_with(3)) << recordings.err;
    EXPECT_TRUE(reports.exited_with(3)) << reports.err;
    EXPECT_TRUE(mixed.exited_with(3)) << mixed.err;
    // Equal text below the head line means that a report keeps every figure the comparison prints,
    // with nothing lost to rounding.
    EXPECT_EQ(body(reports.out), body(recordings.out));
    EXPECT_EQ(body(mixed.out), body(recordings.out));
}

TEST(CompareE2e, FailIfGivesStatusThreeOnlyWhenARuleBreaks) {
    struct Case {
        std::vector<std::string> rules;
        int status;
        std::string last;
    };
    // The p95 rise is 33% and 0.4s. It stays under +40%, and +20%,0.5s holds too, because 0.4s is
    // short of 0.5s and a rule needs both limits passed. With one rule broken out of two, the last
    // line names the broken one. With no rules, the output ends with the list of errors.
    const Case cases[] = {
        {{}, 0, "       1  TimeoutError: the model took too long"},
        {{"p95>+40%"}, 0, "The rule holds."},
        {{"p95>+20%,0.5s", "retry_rate>0.3"}, 0, "All 2 rules hold."},
        {{"p95>+20%,0.2s"}, 3, slower_break},
        {{"p95>+40%", "p95>+20%,0.2s"}, 3, slower_break},
        {{"classify_ticket.failure_rate>0.2"},
         3,
         "classify_ticket failure_rate 0.00 → 0.25 (+0.25) breaks classify_ticket.failure_rate>0.2"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--compare", base_recording, head_recording};
        for (const std::string& rule : c.rules) {
            args.push_back("--fail-if");
            args.push_back(rule);
        }
        const RunResult r = run_binary(args);
        EXPECT_TRUE(r.exited_with(c.status)) << r.exit_code << " " << r.err;
        EXPECT_EQ(last_line(r.out), c.last);
    }
}

TEST(CompareE2e, AnInputThatCannotBeReadIsStatusTwo) {
    ScratchDir tmp;
    const std::string missing = (tmp / "missing.jsonl").string();
    const std::string empty = (tmp / "empty.jsonl").string();
    const std::string future = (tmp / "future.json").string();
    std::ofstream(empty) << "";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the binary reads it.
    std::ofstream(future) << R"({"version": 2, "functions": []})"
                          << "\n";
    // The bad input stands on either side of --compare, then as a baseline. In that last row the
    // replayed recording is readable, so the empty standard output and the lone error line show
    // that a bad baseline ends the run with nothing played or reported.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--compare", missing, head_recording},
         "vorda-watch: can't read " + missing + ": No such file or directory\n"},
        {{"--compare", base_recording, empty}, "vorda-watch: " + empty + " has no vorda events or session records\n"},
        {{"--compare", future, head_recording},
         "vorda-watch: can't read " + future + ": not a vorda-watch JSON report: version 2, not 1\n"},
        {{"--replay", head_recording, "--speed", "0", "--baseline", missing},
         "vorda-watch: can't read " + missing + ": No such file or directory\n"},
    };
    for (const auto& [args, message] : cases) {
        const RunResult r = run_binary(args);
        EXPECT_TRUE(r.exited_with(2)) << r.exit_code;
        EXPECT_EQ(r.err, message);
        EXPECT_EQ(r.out, "");
    }
}

TEST(BaselineE2e, APlainRunAndADumpEndWithTheComparison) {
    ScratchDir tmp;
    const std::string base_report = report_of(base_recording, tmp, "base.json");
    const RunResult plain = run_binary({"--replay", head_recording, "--speed", "0", "--plain", "--baseline",
                                        base_report, "--fail-if", "p95>+20%,0.2s"});
    ASSERT_TRUE(plain.exited_with(3)) << plain.err;
    // The run report, then the comparison with "this run", its breaks last.
    const std::size_t report = plain.err.find("vorda watch: ");
    const std::size_t comparison = plain.err.find("vorda compare: " + base_report + " → this run\n");
    ASSERT_NE(report, std::string::npos) << plain.err;
    ASSERT_NE(comparison, std::string::npos) << plain.err;
    EXPECT_LT(report, comparison);
    EXPECT_EQ(last_line(plain.err), slower_break);
    EXPECT_EQ(plain.out.find("vorda compare"), std::string::npos) << "standard output keeps the plain lines";

    // A dump takes the baseline too, its comparison going to standard error. No rule is given, so
    // the status stays 0.
    const RunResult dump =
        run_binary({"--replay", head_recording, "--dump-screens", "80x24", "--baseline", base_report});
    ASSERT_TRUE(dump.exited_with(0)) << dump.err;
    EXPECT_TRUE(has_line(dump.err, "  p95                  1.2s       1.6s     +400ms    +33% ▲")) << dump.err;
    EXPECT_TRUE(has_line(dump.err, "new_summary  (new)")) << dump.err;
}

TEST(BaselineE2e, ALaunchedProgramsOwnFailureKeepsItsStatus) {
    ScratchDir tmp;
    const std::string base_report = report_of(base_recording, tmp, "base.json");
    // The rule breaks in all three runs, but its status 3 shows only when the program itself exits
    // 0; codes 1 and 5 pass through unchanged.
    for (const auto& [code, status] : {std::pair{0, 3}, std::pair{1, 1}, std::pair{5, 5}}) {
        // The launched shell plays an instrumented program: it appends the head recording to the
        // file that VORDA_EVENTS names, then exits with the chosen code. The variable is left for
        // that shell to expand, since its value is set for the launched program.
        const std::string script = "cat '" + head_recording + "' >> \"$VORDA_EVENTS\"; exit " + std::to_string(code);
        const RunResult r =
            run_binary({"--plain", "--baseline", base_report, "--fail-if", "p95>+20%,0.2s", "--", "sh", "-c", script});
        EXPECT_TRUE(r.exited_with(status)) << code << ": " << r.exit_code << " " << r.err;
        EXPECT_EQ(last_line(r.err), slower_break) << code;
    }
}

}  // namespace
}  // namespace vw::test
