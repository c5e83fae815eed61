// Comparing two runs: the rows of two small recordings (a function slower, one new, one gone, a
// new error text), their text and JSON forms, the same comparison through the JSON reports, and
// what the rules find.
#include "summary/comparison.hpp"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "state/event_decoder.hpp"
#include "summary/report_cache.hpp"
#include "summary/report_json.hpp"

namespace vw {
namespace {

namespace dom = simdjson::dom;

// Reads the whole file in binary mode, so line ends arrive as stored. A file that can't be opened
// gives an empty string and no failure here; it shows only in the expectations of the test that
// uses it.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(VW_SOURCE_DIR) + "/tests/e2e/fixtures/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The recording applied in file order (it is in time order), the clock at its last event.
WatchState state_of(const std::string& name) {
    // Has to outlive the loop, since each line is handed to the decoder as a view into it.
    const std::string text = fixture(name);
    WatchState state(0);
    EventDecoder decoder;
    std::size_t start = 0;
    // Takes only lines closed by a newline: of "a\nb" it would read "a" alone, so a fixture's last
    // event needs its newline.
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        // A line the decoder gives no event for is passed over without failing the test.
        if (std::optional<Event> e = decoder.parse_event_line(std::string_view(text).substr(start, nl - start))) {
            state.apply_event(std::move(*e));
        }
    }
    state.set_now(state.last_time());
    return state;
}

// Takes a state's figures the long way, written as a JSON report and read back, so a test can set
// them against what side_figures gives directly.
SideFigures through_report(const WatchState& state) {
    Result<SideFigures> side = side_figures_from_report(report_json(state, ReportEnd{}));
    EXPECT_TRUE(side.ok()) << side.error().text();
    // ASSERT can't be used in a function that returns a value, and EXPECT carries on. The empty
    // side avoids reading a failed result; the test has already failed by then.
    return side.ok() ? *side : SideFigures{};
}

std::vector<std::string> texts(const std::vector<CompareLine>& lines) {
    std::vector<std::string> out;
    for (const CompareLine& l : lines) out.push_back(l.text);
    return out;
}

// Matches the whole line, column spaces included, so a changed width, unit or rounding fails as
// surely as a changed figure.
bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Reads a rule that a test takes for granted. A bad spelling fails the test and yields a default
// rule instead of reading a result that has no value.
CompareRule rule(const std::string& text) {
    Result<CompareRule> r = parse_compare_rule(text);
    EXPECT_TRUE(r.ok()) << text;
    return r.ok() ? *r : CompareRule{};
}

// Labels for the output only: the recordings loaded below have other file names.
const CompareNames names{"base.jsonl", "head.jsonl"};

// Built afresh for every test, so a test may change its states without touching the next one.
class TwoRecordings : public testing::Test {
protected:
    WatchState base_state = state_of("compare_base.jsonl");
    WatchState head_state = state_of("compare_head.jsonl");
    // Needs both states, and members are initialised in the order they are declared, so it has to
    // stay after them. The base goes first: changes are head minus base.
    Comparison comparison = compare_sides(side_figures(base_state), side_figures(head_state));
};

TEST_F(TwoRecordings, TextShowsChangesNewAndGoneFunctionsAndNewTexts) {
    const std::vector<CompareRule> rules{rule("p95>+20%,0.2s"), rule("failures>+0")};
    const std::vector<RuleBreak> breaks = check_rules(comparison, rules);
    const std::vector<std::string> lines = texts(comparison_lines(comparison, breaks, rules.size(), names));

    EXPECT_EQ(lines.front(), "vorda compare: base.jsonl → head.jsonl");
    EXPECT_TRUE(has_line(lines, "CALLS                  BASE       HEAD     CHANGE"));
    EXPECT_TRUE(has_line(lines, "classify_ticket"));
    EXPECT_TRUE(has_line(lines, "  calls                   4          4          0"));
    // 1.6 s less 1.2 s is +400ms, and 0.4 / 1.2 gives +33%. The upward mark goes with a figure
    // that got worse.
    EXPECT_TRUE(has_line(lines, "  p95                  1.2s       1.6s     +400ms    +33% ▲"));
    // One failure in four calls is 0.25. The base is zero, so there is no share to show and its
    // column stays blank before the mark.
    EXPECT_TRUE(has_line(lines, "  failure rate         0.00       0.25      +0.25         ▲"));
    // 4.3 s less 4.5 s is -200ms, and 0.2 / 4.5 is 4.4%, shown as -4%.
    EXPECT_TRUE(has_line(lines, "  model time           4.5s       4.3s     -200ms     -4% ▼"));
    EXPECT_TRUE(has_line(lines, "new_summary  (new)"));
    // A dash stands for the side that lacks the function, and no change is worked out against it.
    EXPECT_TRUE(has_line(lines, "  p95                     -      300ms"));
    EXPECT_TRUE(has_line(lines, "old_summary  (gone)"));
    EXPECT_TRUE(has_line(lines, "  p95                 500ms          -"));
    // An unchanged figure shows no sign, share or mark.
    EXPECT_TRUE(has_line(lines, "  mean steps           2.00       2.00       0.00"));
    EXPECT_TRUE(has_line(lines, "NEW ERRORS"));
    EXPECT_TRUE(has_line(lines, "       1  gave up after 1 attempts: TimeoutError: the model took too long"));
    EXPECT_TRUE(has_line(lines, "NEW PROBLEMS"));
    EXPECT_TRUE(has_line(lines, "       1  TimeoutError: the model took too long"));
    // The schema problem is in both runs: not new.
    EXPECT_FALSE(has_line(lines, "       1  reply did not match the schema"));
    // The breaks close the text, in the order of the rules.
    ASSERT_GE(lines.size(), 2u);
    // Both parts of the limit are passed: 33% is over 20%, and 400ms is over the 0.2s floor.
    EXPECT_EQ(lines[lines.size() - 2], "classify_ticket p95 1.2s → 1.6s (+33%, +400ms) breaks p95>+20%,0.2s");
    EXPECT_EQ(lines.back(), "classify_ticket failures 0 → 1 (+1) breaks failures>+0");
}

TEST_F(TwoRecordings, JsonCarriesEveryFigureAndTheBreaks) {
    const std::vector<CompareRule> rules{rule("classify_ticket.p95>+20%,0.2s")};
    const std::vector<RuleBreak> breaks = check_rules(comparison, rules);
    // The 3 is handed in, not worked out from the breaks, and has to come back as exit_status.
    const std::string json = comparison_json(comparison, breaks, rules, names, 3);
    dom::parser parser;
    // The elements point into memory the parser owns, so the parser has to outlive each use of
    // doc.
    const dom::element doc = parser.parse(json);
    EXPECT_EQ(int64_t(doc["version"]), 1);
    EXPECT_EQ(int64_t(doc["exit_status"]), 3);
    const dom::array functions = doc["functions"];
    // Guards the indexes below, which rely on the order: the function in both runs, then the new
    // one, then the gone one.
    ASSERT_EQ(functions.size(), 3u);
    const dom::element classify = functions.at(0);
    EXPECT_EQ(std::string_view(classify["name"]), "classify_ticket");
    EXPECT_EQ(std::string_view(classify["presence"]), "both");
    EXPECT_DOUBLE_EQ(double(classify["figures"]["p95"]["base"]), 1.2);
    EXPECT_DOUBLE_EQ(double(classify["figures"]["p95"]["head"]), 1.6);
    // A fraction, not a percentage: 0.4 / 1.2 is a third. The tolerance is there because 1.6 - 1.2
    // isn't exact in binary.
    EXPECT_NEAR(double(classify["figures"]["p95"]["relative"]), 1.0 / 3, 1e-9);
    EXPECT_EQ(std::string_view(classify["figures"]["p95"]["mark"]), "worse");
    // The cast accepts only a whole number, so a count's change has to be written as 1 and not
    // 1.0.
    EXPECT_EQ(int64_t(classify["figures"]["failures"]["change"]), 1);
    EXPECT_TRUE(classify["figures"]["p90"].is_object());  // only the text leaves p90 out
    EXPECT_EQ(std::string_view(functions.at(1)["presence"]), "new");
    // The absent side is an explicit null, so a reader finds the same keys for every presence.
    EXPECT_TRUE(functions.at(1)["figures"]["p95"]["base"].is_null());
    EXPECT_EQ(std::string_view(functions.at(2)["presence"]), "gone");
    EXPECT_EQ(dom::array(doc["agents"]).size(), 1u);
    EXPECT_EQ(dom::array(doc["tools"]).size(), 1u);
    EXPECT_EQ(std::string_view(doc["new_errors"].at(0)["text"]),
              "gave up after 1 attempts: TimeoutError: the model took too long");
    const dom::array broken = doc["breaks"];
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(std::string_view(broken.at(0)["text"]),
              "classify_ticket p95 1.2s → 1.6s (+33%, +400ms) breaks classify_ticket.p95>+20%,0.2s");
}

// Compares the same two runs twice, directly and through their reports. Equal output means the
// report loses nothing that the comparison or these rules use.
TEST_F(TwoRecordings, ReportsCompareAsTheirRecordingsDo) {
    const SideFigures base = through_report(base_state);
    const SideFigures head = through_report(head_state);
    const Comparison from_reports = compare_sides(base, head);
    const std::vector<CompareRule> rules{rule("p95>+20%,0.2s"), rule("failures>+0"), rule("retry_rate>0.2")};
    const std::vector<RuleBreak> direct_breaks = check_rules(comparison, rules);
    const std::vector<RuleBreak> report_breaks = check_rules(from_reports, rules);
    EXPECT_EQ(comparison_text(comparison_lines(from_reports, report_breaks, rules.size(), names), false),
              comparison_text(comparison_lines(comparison, direct_breaks, rules.size(), names), false));
    // Stricter than the text check above: the JSON holds unrounded values and figures the text
    // leaves out, such as p90.
    EXPECT_EQ(comparison_json(from_reports, report_breaks, rules, names, 0),
              comparison_json(comparison, direct_breaks, rules, names, 0));
}

TEST_F(TwoRecordings, RulesBreakOnlyPastTheirLimits) {
    struct Case {
        std::string rule;
        std::vector<std::string> breaks;
    };
    // Limits are strict: a retry rate of 0.25 passes retry_rate>0.25 but breaks retry_rate>0.2.
    // For p50, 0.3 / 1.1 is 27%, over 20%. With model>+0 only new_summary is found, as
    // classify_ticket's model time fell. A function in neither run is reported, so a misspelt name
    // can't pass as a rule that held.
    const Case cases[] = {
        // +33% and +400ms: over 20% but not over 0.5 s.
        {"p95>+20%,0.5s", {}},
        {"p95>+40%", {}},
        {"p50>+20%", {"classify_ticket p50 1.1s → 1.4s (+27%, +300ms) breaks p50>+20%"}},
        // A level applies to a new function too; a gone one has nothing to check.
        {"p95>250ms",
         {"classify_ticket p95 1.2s → 1.6s (+33%, +400ms) breaks p95>250ms",
          "new_summary p95 300ms (new) breaks p95>250ms"}},
        // A new function's counts grow from nothing.
        {"calls>+0", {"new_summary calls 0 → 1 (+1) breaks calls>+0"}},
        {"retry_rate>0.25", {}},
        {"retry_rate>0.2", {"classify_ticket retry_rate 0.25 → 0.25 breaks retry_rate>0.2"}},
        {"old_summary.p95>+0", {}},
        {"classify_tiket.p95>+0%", {"classify_tiket is in neither run: classify_tiket.p95>+0% can't be checked"}},
        {"model>+0", {"new_summary model 0ms → 300ms (+300ms) breaks model>+0"}},
    };
    // Each rule runs alone, and the whole list is compared, so an extra break or another order
    // fails too.
    for (const Case& c : cases) {
        const std::vector<CompareRule> rules{rule(c.rule)};
        std::vector<std::string> found;
        for (const RuleBreak& b : check_rules(comparison, rules)) found.push_back(rule_break_text(b));
        EXPECT_EQ(found, c.breaks) << c.rule;
    }
}

TEST_F(TwoRecordings, ColourMarksOnlyWhatMovedAndOnlyWhenAsked) {
    const std::vector<CompareLine> lines = comparison_lines(comparison, {}, 0, names);
    const std::string plain = comparison_text(lines, false);
    EXPECT_EQ(plain.find('\x1b'), std::string::npos);
    const std::string coloured = comparison_text(lines, true);
    // The colour opens before the padding of the change column and closes after the mark, so the
    // base and head values stay uncoloured. Worse figures take 210, better ones 114.
    EXPECT_NE(coloured.find("\x1b[38;5;210m     +400ms    +33% ▲\x1b[0m"), std::string::npos);
    EXPECT_NE(coloured.find("\x1b[38;5;114m     -200ms     -4% ▼\x1b[0m"), std::string::npos);
    // The newlines on both sides show that an unchanged row carries no colour codes at all.
    EXPECT_NE(coloured.find("\n  calls                   4          4          0\n"), std::string::npos);
}

TEST(ComparisonReport, ReportsItCannotUseAreRefused) {
    // The message gives the path to the bad value, with its index in the list. An absent calls and
    // a negative failed both read as "not a count".
    const std::pair<std::string, std::string> cases[] = {
        {"[1]", "not a vorda-watch JSON report: not one JSON object"},
        {R"({"functions":[]})", "not a vorda-watch JSON report: no \"version\""},
        {R"({"version":2,"functions":[]})", "not a vorda-watch JSON report: version 2, not 1"},
        {R"({"version":1})", "not a vorda-watch JSON report: no \"functions\" list"},
        {R"({"version":1,"functions":{}})", "not a vorda-watch JSON report: \"functions\" is not a list"},
        {R"({"version":1,"functions":[{"name":"f"}]})",
         "not a vorda-watch JSON report: functions[0].calls is not a count"},
        {R"({"version":1,"functions":[],"agents":[{"agent":"a","task":"t","runs":1,"steps":1,"failed":-1}]})",
         "not a vorda-watch JSON report: agents[0].failed is not a count"},
        {R"({"version":1,"functions":[],"errors":[{"text":3,"count":1}]})",
         "not a vorda-watch JSON report: errors[0].text is not a text"},
    };
    for (const auto& [json, message] : cases) {
        const Result<SideFigures> side = side_figures_from_report(json);
        ASSERT_FALSE(side.ok()) << json;
        EXPECT_EQ(side.error().text(), message) << json;
    }
}

TEST(ComparisonReport, AReportWithoutPercentilesReadsWithThemAbsent) {
    // Only p95 is given here. A percentile left out is no error, while a function without calls is
    // refused in the test above; the agents and errors lists may be left out as well.
    const Result<SideFigures> side = side_figures_from_report(
        R"({"version":1,"functions":[{"name":"f","calls":2,"retries":1,"failed":0,"p95_seconds":1.5,"model_seconds":2.0}]})");
    ASSERT_TRUE(side.ok()) << side.error().text();
    ASSERT_EQ(side->functions.size(), 1u);
    // Absent, not zero: a zero would later compare as a real duration.
    EXPECT_FALSE(side->functions[0].p50.has_value());
    EXPECT_EQ(side->functions[0].p95, 1.5);
    EXPECT_TRUE(looks_like_report(R"({"version":1,"functions":[]})"));
    // A recording's event line has "v" where a report has "version".
    EXPECT_FALSE(looks_like_report(R"({"v":1,"event":"call.start","pid":1,"id":1,"t":1})"));
    // Two reports on two lines are not one JSON document, so they don't count as a report.
    EXPECT_FALSE(looks_like_report("{\"version\":1,\"functions\":[]}\n{\"version\":1,\"functions\":[]}\n"));
}

}  // namespace
}  // namespace vw

namespace vw {
namespace {

// The Summary screen's form: the same lines after the run report, worse figures as failed rows.
TEST(BaselineReportLines, FollowTheReportWithWorseFiguresAsFailedRows) {
    WatchState base = state_of("compare_base.jsonl");
    WatchState head = state_of("compare_head.jsonl");
    const SideFigures baseline = side_figures(base);
    const ReportLines lines = baseline_report_lines(baseline, head);
    // Finds the first line with exactly this text. When there is none it records the failure and
    // returns Empty, which no check below expects, so the test goes on to the other lines.
    auto style_of = [&](const std::string& text) {
        for (const ReportLine& l : lines) {
            if (l.text == text) return l.style;
        }
        ADD_FAILURE() << "no line " << text;
        return ReportStyle::Empty;
    };
    EXPECT_EQ(style_of("vorda compare: the baseline → this run"), ReportStyle::Section);
    EXPECT_EQ(style_of("CALLS                  BASE       HEAD     CHANGE"), ReportStyle::Section);
    EXPECT_EQ(style_of("  p95                  1.2s       1.6s     +400ms    +33% ▲"), ReportStyle::FailedRow);
    EXPECT_EQ(style_of("  model time           4.5s       4.3s     -200ms     -4% ▼"), ReportStyle::Row);
    for (const ReportLine& l : lines) EXPECT_FALSE(l.row.has_value()) << l.text;

    // The report cache appends them to the report, and follows the state.
    ReportCache cache;
    // Built with the same arguments as the cache call below, so the only difference the baseline
    // may make is the lines added at the end.
    ReportLines expected = build_report(head, "", true);
    expected.insert(expected.end(), lines.begin(), lines.end());
    EXPECT_EQ(cache.report(head, "", true, FunctionOrder::FirstSeen, 0, 0, &baseline), expected);
    // The same cache without a baseline has to drop the added lines again, though the state hasn't
    // changed in between.
    EXPECT_EQ(cache.report(head, "", true), build_report(head, "", true));
    for (const char* line :
         {R"({"v":1,"event":"call.start","pid":9,"id":1,"t":2000,"function":"late"})",
          R"({"v":1,"event":"call.end","pid":9,"id":1,"t":2001,"ok":true,"attempts":1,"seconds":1})"}) {
        // Both events share pid 9 and id 1, so the end closes the call just started. Only the
        // start names the function, and the baseline has no "late", so it has to appear as new.
        head.apply_event(*EventDecoder().parse_event_line(line));
    }
    expected = build_report(head, "", true);
    // Worked out again because head has changed; the cache has to notice that as well and not
    // return its earlier report.
    const ReportLines after = baseline_report_lines(baseline, head);
    expected.insert(expected.end(), after.begin(), after.end());
    EXPECT_EQ(cache.report(head, "", true, FunctionOrder::FirstSeen, 0, 0, &baseline), expected);
    EXPECT_NE(std::find_if(after.begin(), after.end(), [](const ReportLine& l) { return l.text == "late  (new)"; }),
              after.end());
}

}  // namespace
}  // namespace vw
