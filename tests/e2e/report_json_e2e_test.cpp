// The JSON report and the skipped-line notice through the built binary: --report-json after a
// replay, a launched program and a screen dump, its figures against the text report's, its
// start-up check; lines that are not events told once and counted in the report.
#include <gtest/gtest.h>
#include <simdjson.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_files.hpp"
#include "e2e/run_binary.hpp"
#include "text/format.hpp"

namespace vw::test {
namespace {

namespace fs = std::filesystem;
namespace dom = simdjson::dom;

// The words of a text report's table row, split at runs of spaces; a first column of several
// words (a group's "agent · task") is put back together from what is left of the figures.
std::vector<std::string> row_words(const std::string& line, size_t figures) {
    // Splitting with >> drops the padding between columns, so a name comes back with single spaces
    // whatever the table's alignment was.
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    // With no more words than figures there is no name to rebuild. The row goes back as it is,
    // shorter than the name plus figures the caller expects, so the comparison there fails and
    // shows it.
    if (words.size() <= figures) return words;
    std::string first;
    // The figures are counted from the right, since a figure is one word and a name may be
    // several. With 7 figures, "a · b 2 5 0 3.0s 2.0s 1.0s 1.0s" has 10 words: the first 3 become
    // "a · b" and the result has 8 entries.
    const size_t name_words = words.size() - figures;
    for (size_t i = 0; i < name_words; ++i) first += (i ? " " : "") + words[i];
    std::vector<std::string> out{first};
    out.insert(out.end(), words.begin() + static_cast<std::ptrdiff_t>(name_words), words.end());
    return out;
}

// The rows of the text report's table under `section` ("CALLS", "AGENT RUNS", "AGENT TOOLS").
std::vector<std::vector<std::string>> table(const std::vector<std::string>& report, const std::string& section,
                                            size_t figures) {
    // A section that the report leaves out gives no rows, which then has to match an empty list in
    // the JSON.
    std::vector<std::vector<std::string>> rows;
    for (size_t i = 0; i < report.size(); ++i) {
        if (report[i] != section) continue;
        // The rows start two lines below the section's name, past the column headings, and end at
        // the first blank line or at the end of the report.
        for (size_t j = i + 2; j < report.size() && !report[j].empty(); ++j)
            rows.push_back(row_words(report[j], figures));
    }
    return rows;
}

// A null figure stands as "-" in the text table. The conversion to double throws on a missing
// member or a wrong type, which fails the test rather than comparing a made-up number.
std::string duration(dom::element e) { return e.is_null() ? "-" : format_duration(double(e)); }
std::string count(dom::element e) { return std::to_string(uint64_t(e)); }

// Every figure of the JSON report, formatted as the text report formats it, equals the text
// report's: the head line, every row of the three tables, and the closing lines.
void expect_same_figures(const std::string& json, const std::string& stderr_text) {
    // An ASSERT that fails in this helper returns from the helper alone; the calling test goes on
    // with its own checks.
    std::vector<std::string> report = test::split_lines(stderr_text);
    const auto head = std::find_if(report.begin(), report.end(),
                                   [](const std::string& l) { return l.rfind("vorda watch: ", 0) == 0; });
    ASSERT_NE(head, report.end()) << stderr_text;
    // What was printed before the report, such as a notice about a skipped line, is cut off, so
    // that the head is the front line and nothing earlier can be taken for a table or a closing
    // line.
    report.erase(report.begin(), head);

    // The parser owns the memory that doc and its arrays and strings point into, so it has to
    // outlive them and must not parse again while they are in use.
    dom::parser parser;
    dom::element doc;
    ASSERT_EQ(parser.parse(json).get(doc), simdjson::SUCCESS) << json;
    EXPECT_EQ(std::string(std::string_view(doc["head"])), report.front());

    // Nine figures follow the name: four counts, then five durations.
    const auto calls = table(report, "CALLS", 9);
    const dom::array functions = doc["functions"];
    // Equal sizes are required before the loop, because it indexes the text rows while walking the
    // JSON list. Rows are compared by position, so the two reports must also agree on the order.
    ASSERT_EQ(calls.size(), functions.size());
    size_t i = 0;
    for (dom::element f : functions) {
        const std::vector<std::string> expected = {std::string(std::string_view(f["short_name"])),
                                                   count(f["calls"]),
                                                   count(f["cached"]),
                                                   count(f["retries"]),
                                                   count(f["failed"]),
                                                   duration(f["total_seconds"]),
                                                   duration(f["mean_seconds"]),
                                                   duration(f["p95_seconds"]),
                                                   duration(f["max_seconds"]),
                                                   duration(f["model_seconds"])};
        EXPECT_EQ(calls[i++], expected);
    }

    const auto runs = table(report, "AGENT RUNS", 7);
    const dom::array agents = doc["agents"];
    ASSERT_EQ(runs.size(), agents.size());
    i = 0;
    for (dom::element g : agents) {
        // Agent and task are separate members in the JSON but one column in the text, joined here
        // with the same " · " that row_words puts back together.
        const std::vector<std::string> expected = {
            std::string(std::string_view(g["agent"])) + " · " + std::string(std::string_view(g["task"])),
            count(g["runs"]),
            count(g["steps"]),
            count(g["failed"]),
            duration(g["total_seconds"]),
            duration(g["max_seconds"]),
            duration(g["model_seconds"]),
            duration(g["tool_seconds"])};
        EXPECT_EQ(runs[i++], expected);
    }

    const auto tool_rows = table(report, "AGENT TOOLS", 4);
    const dom::array tools = doc["tools"];
    ASSERT_EQ(tool_rows.size(), tools.size());
    i = 0;
    for (dom::element t : tools) {
        const std::vector<std::string> expected = {std::string(std::string_view(t["tool"])), count(t["calls"]),
                                                   duration(t["total_seconds"]), duration(t["mean_seconds"]),
                                                   duration(t["max_seconds"])};
        EXPECT_EQ(tool_rows[i++], expected);
    }

    // Closing lines are keyed by the label before their first colon: "Slowest:       f took 2.0s"
    // is stored under "Slowest".
    std::map<std::string, std::string> closing;
    for (const std::string& line : report) {
        const size_t colon = line.find(':');
        // Two spaces right after the colon mark a padded closing line. The head line "vorda watch:
        // 1.0s wall time" has one space there and stays out.
        if (colon != std::string::npos && line.find("  ", colon) == colon + 1) closing[line.substr(0, colon)] = line;
    }
    // The text decides whether this line is checked: a report without it passes. The comparison is
    // of the start alone, so the line may go on after the wall time.
    if (closing.count("In vorda")) {
        const std::string expected =
            "In vorda:      " + duration(doc["vorda_seconds"]) + " of " + duration(doc["wall_seconds"]) + " wall time";
        EXPECT_EQ(closing["In vorda"].rfind(expected, 0), 0u) << closing["In vorda"];
    }
    if (closing.count("Model time")) {
        EXPECT_EQ(closing["Model time"].rfind("Model time:    " + duration(doc["model_seconds"]) + ",", 0), 0u);
    }
    // Here the JSON decides. If it names a slowest call but the text has no such line, operator[]
    // yields an empty string and the comparison fails.
    if (!doc["slowest"].is_null()) {
        const dom::element s = doc["slowest"];
        const std::string name{std::string_view(s["name"])};
        EXPECT_EQ(closing["Slowest"], "Slowest:       " + name + " took " + duration(s["seconds"]));
    }
    const uint64_t skipped = doc["skipped_lines"];
    if (skipped > 0) {
        EXPECT_EQ(report.back().rfind("Skipped:       " + std::to_string(skipped) + " line", 0), 0u) << report.back();
    } else {
        EXPECT_EQ(closing.count("Skipped"), 0u);
    }
}

// With nothing else on standard error to get in the way, the replay's text report and its JSON
// file come from the same run, so the two can be compared figure by figure.
TEST(ReportJsonE2e, AfterAReplayItsFiguresAreTheTextReports) {
    ScratchDir tmp;
    const fs::path out = tmp / "report.json";
    const RunResult r =
        run_binary({"--replay", test::demo_path(), "--speed", "0", "--report-json", out.string()}, options_in(tmp));
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    const std::string json = read_text(out);
    expect_same_figures(json, r.err);
    dom::parser parser;
    const dom::element doc = parser.parse(json);
    EXPECT_EQ(int64_t(doc["exit_status"]), 0);
    EXPECT_EQ(std::string_view(doc["closing"]), "");
    // More than one function and one agent group make sure that the comparison above had rows to
    // compare and did not pass on empty tables.
    EXPECT_GT(dom::array(doc["functions"]).size(), 1u);
    EXPECT_EQ(dom::array(doc["agents"]).size(), 1u);
    EXPECT_EQ(uint64_t(doc["skipped_lines"]), 0u);
    // Nothing left beside it: the temporary file was renamed.
    EXPECT_EQ(tmp.entries(), (std::vector<std::string>{"report.json"}));
}

// The fixture's arguments are the number of calls and its exit status: 40 calls, then exit 3. The
// watcher ends with that same status, so a 3 here is the expected outcome, and the JSON carries it
// both as a number and in words.
TEST(ReportJsonE2e, AfterALaunchedProgramWithItsExitStatus) {
    ScratchDir tmp;
    const fs::path out = tmp / "report.json";
    // The old text is not JSON, so any of it left in the file would make the parse fail.
    test::write_file(out, "an old report, replaced whole");
    const RunResult r =
        run_binary({"--report-json", out.string(), "--python", "python3", test::fixture("burst_program.py"), "40", "3"},
                   options_in(tmp));
    ASSERT_TRUE(r.exited_with(3)) << r.err;
    const std::string json = read_text(out);
    expect_same_figures(json, r.err);
    dom::parser parser;
    const dom::element doc = parser.parse(json);
    EXPECT_EQ(int64_t(doc["exit_status"]), 3);
    EXPECT_EQ(std::string_view(doc["closing"]), "the program exited 3");
    EXPECT_EQ(uint64_t(doc["calls"]), 40u);
    const dom::element work = dom::array(doc["functions"]).at(0);
    // The JSON keeps the qualified name next to the short one that expect_same_figures compares
    // with the table.
    EXPECT_EQ(std::string_view(work["name"]), "job.<locals>.work");
    EXPECT_EQ(uint64_t(work["calls"]), 40u);
    // The fixture's calls take 500ms each by their events, so 40 of them make 40 × 0.5 = 20
    // seconds, however fast the program really ran.
    EXPECT_DOUBLE_EQ(double(work["total_seconds"]), 20.0);
}

// Just the file is checked in this mode: that it parses and that the replay's calls were counted
// in it.
TEST(ReportJsonE2e, AScreenDumpWritesItToo) {
    ScratchDir tmp;
    const fs::path out = tmp / "report.json";
    const RunResult r = run_binary(
        {"--replay", test::demo_path(), "--dump-screens", "80x24", "--report-json", out.string()}, options_in(tmp));
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    dom::parser parser;
    dom::element doc;
    ASSERT_EQ(parser.parse(read_text(out)).get(doc), simdjson::SUCCESS);
    EXPECT_GT(uint64_t(doc["calls"]), 0u);
}

TEST(ReportJsonE2e, AFolderThatCannotBeWrittenIsToldBeforeTheRun) {
    ScratchDir tmp;
    // The folder "missing" is not created, so the report has nowhere to go. The run has to stop
    // with status 2, as for other start-up errors, and not after playing the recording.
    const std::string out = (tmp / "missing" / "report.json").string();
    const RunResult r =
        run_binary({"--replay", test::demo_path(), "--speed", "0", "--report-json", out}, options_in(tmp));
    EXPECT_TRUE(r.exited_with(2));
    EXPECT_EQ(r.err, "vorda-watch: can't write the report " + out + ": No such file or directory\n");
    EXPECT_EQ(r.out, "") << "nothing was played";
}

// ---- lines that are not events ------------------------------------------------------------

const std::string call_start_line = R"({"v":1,"event":"call.start","pid":7,"id":1,"t":100,"function":"f"})";
// The same pid and id tie this end to the start line above; the times 100 and 101 agree with its
// one second.
const std::string call_end_line = R"({"v":1,"event":"call.end","pid":7,"id":1,"t":101,"ok":true,"seconds":1})";

// A replay long enough that most calls are compacted out of the list: the closing figures still
// count every call, as the tables do. The slowest is at least as long as every row's longest, the
// time in calls is within the wall time, and the calls seen are the listed and the dropped ones.
TEST(ReportJsonE2e, ALongReplaysFiguresCountTheCallsNoLongerListed) {
    ScratchDir tmp;
    const fs::path recording = tmp / "big.jsonl";
    RunOptions python = options_in(tmp);
    // env looks python3 up on the PATH; run_binary serves here to make the recording, not to run
    // the watcher.
    python.program = "/usr/bin/env";
    const RunResult made =
        run_binary({"python3", source_path("bench/recording.py"), recording.string(), "40000"}, python);
    ASSERT_TRUE(made.exited_with(0)) << made.err;
    const fs::path out = tmp / "report.json";
    const RunResult r = run_binary(
        {"--replay", recording.string(), "--speed", "0", "--plain", "--report-json", out.string()}, options_in(tmp));
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    const std::string json = read_text(out);
    expect_same_figures(json, r.err);

    dom::parser parser;
    const dom::element doc = parser.parse(json);
    // This is the condition the test depends on: unless more calls were dropped than are still
    // listed, the checks below would say little about compacted calls.
    ASSERT_GT(uint64_t(doc["dropped_calls"]), uint64_t(doc["listed_calls"]));
    EXPECT_EQ(uint64_t(doc["calls"]), uint64_t(doc["listed_calls"]) + uint64_t(doc["dropped_calls"]));
    uint64_t finished = 0;
    double longest = 0;
    for (dom::element f : dom::array(doc["functions"])) {
        finished += uint64_t(f["calls"]);
        // A function without a longest time has null here, and converting that to double would
        // throw.
        if (!f["max_seconds"].is_null()) longest = std::max(longest, double(f["max_seconds"]));
    }
    for (dom::element g : dom::array(doc["agents"])) longest = std::max(longest, double(g["max_seconds"]));
    // The table rows may add up to less than the calls seen, so this is a bound and not an
    // equality.
    EXPECT_LE(finished, uint64_t(doc["calls"]));
    EXPECT_GE(double(doc["slowest"]["seconds"]), longest);
    // The small allowance absorbs rounding in the sums of doubles.
    EXPECT_LE(double(doc["vorda_seconds"]), double(doc["wall_seconds"]) + 1e-6);
    EXPECT_GE(double(doc["busy_seconds"]), double(doc["vorda_seconds"]));
}

// The README's CI example holds on every report: true or false, never an error of jq's, also on a
// run without calls (whose lists of figures are empty).
TEST(ReportJsonE2e, TheReadmesCiExampleJudgesEveryReport) {
    const std::string jq = "/usr/bin/jq";
    if (::access(jq.c_str(), X_OK) != 0) GTEST_SKIP() << "jq is not installed (it is only needed for this check)";
    std::string example;
    // The example is taken from the README itself, so a change there is tested as it stands. If
    // several lines start with "jq -e ", the last one is used.
    for (const std::string& line : test::split_lines(read_text(source_path("README.md")))) {
        if (line.rfind("jq -e ", 0) == 0) example = line;
    }
    ASSERT_NE(example, "") << "the README shows a jq -e line";

    struct Case {
        const char* name;
        std::vector<std::string> args;  // before --report-json
        int jq_status;                  // 0 true, 1 false
    };
    const Case cases[] = {
        {"no calls", {"--plain", "--", "true"}, 0},
        {"calls without retries", {"--plain", "--python", "python3", test::fixture("burst_program.py"), "40", "0"}, 0},
        {"a fifth retried", {"--replay", test::demo_path(), "--speed", "0"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir tmp;
        // The report option goes first, because what follows a launched program on the command
        // line belongs to that program.
        std::vector<std::string> args = {"--report-json", (tmp / "report.json").string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult run = run_binary(args, options_in(tmp));
        ASSERT_TRUE(run.exited_with(0)) << run.err;
        RunOptions sh = options_in(tmp);
        sh.program = "/bin/sh";
        // The example runs in the scratch directory, where a relative name for report.json finds
        // the report just written.
        sh.cwd = tmp.path().string();
        const RunResult judged = run_binary({"-c", example}, sh);
        // With -e, jq exits 0 for true and 1 for false or null, and uses higher statuses for its
        // errors. Comparing the exact status therefore tells a report judged false from an
        // expression that broke.
        EXPECT_TRUE(judged.exited_with(c.jq_status)) << judged.exit_code << " " << judged.err;
        EXPECT_EQ(judged.err, "");
    }
}

TEST(SkippedLinesE2e, ReplayTellsTheFirstOnceAndCountsThemInTheReport) {
    ScratchDir tmp;
    const fs::path events = tmp / "events.jsonl";
    test::write_file(events, call_start_line + "\n\nnot json at all\n" + R"({"event":"call.begin"})" + "\n" +
                                 R"({"v":2,"event":"call.end"})" + "\n" + call_end_line + "\n");
    const fs::path out = tmp / "r.json";
    const RunResult r =
        run_binary({"--replay", events.string(), "--speed", "0", "--report-json", out.string()}, options_in(tmp));
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    const std::vector<std::string> err = test::split_lines(r.err);
    EXPECT_EQ(err.front(), "line 3 of " + events.string() + " is not a vorda event: invalid JSON") << r.err;
    EXPECT_EQ(std::count_if(err.begin(), err.end(),
                            [](const std::string& l) { return l.find("is not a vorda event") != std::string::npos; }),
              1)
        << "told once";
    EXPECT_EQ(err.at(err.size() - 2), "Skipped:       3 lines that were not vorda events");
    dom::parser parser;
    EXPECT_EQ(uint64_t(parser.parse(read_text(out))["skipped_lines"]), 3u);
}

// A run without calls can end with no report at all; skipped lines are enough to bring it out, so
// that a program writing the wrong format is not met with silence.
TEST(SkippedLinesE2e, AProgramWritingNothingButWrongLinesStillGetsTheReport) {
    ScratchDir tmp;
    // The doubled backslashes leave \n for Python to turn into line ends. The two lines written
    // are valid JSON, but one is an object without "event" and the other is an array.
    const std::string script =
        "import os\n"
        "with open(os.environ['VORDA_EVENTS'], 'a') as f:\n"
        "    f.write('{\"kind\": \"call.start\"}\\n[1, 2]\\n')\n";
    test::write_file(tmp / "wrong.py", script);
    const RunResult r = run_binary({"--python", "python3", (tmp / "wrong.py").string()}, options_in(tmp));
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_NE(r.err.find(" is not a vorda event: no \"event\" member\n"), std::string::npos) << r.err;
    // Position 0 means that the notice is the first thing on standard error. The path is matched
    // up to "vorda-watch-", as the rest of the temporary file's name differs from run to run.
    EXPECT_EQ(r.err.find("line 1 of " + tmp.path().string() + "/vorda-watch-"), 0u) << r.err;
    EXPECT_NE(r.err.find("No vorda calls or agent runs yet.\nSkipped:       2 lines that were not vorda events\n"),
              std::string::npos)
        << r.err;
}

// The counterpart of the tests above: with a recording of good lines, neither the notice nor a
// "Skipped:" line with a zero may appear.
TEST(SkippedLinesE2e, NoneSkippedAddsNothing) {
    ScratchDir tmp;
    const RunResult r = run_binary({"--replay", test::demo_path(), "--speed", "0"}, options_in(tmp));
    ASSERT_TRUE(r.exited_with(0));
    EXPECT_EQ(r.err.find("not a vorda event"), std::string::npos);
    EXPECT_EQ(r.err.find("Skipped:"), std::string::npos);
}

}  // namespace
}  // namespace vw::test
