// The Summary screen: the run report in the body, its styles, the selectable table rows, and the
// head line's suffix per source.
#include "screens/summary_screen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/app_test_support.hpp"
#include "app/input_handling.hpp"
#include "kit/palette.hpp"
#include "screens/frame_test_support.hpp"
#include "state/event_builders.hpp"
#include "summary/words.hpp"

namespace vw {
namespace {

using test::app_for;
using test::draw;
using test::padded;

TEST(SummaryStyles, ReportStylesInColourAndWithout) {
    struct Case {
        ReportStyle style;
        Style colour;
        Style plain;
    };
    const Case cases[] = {
        {ReportStyle::Head, attr_style(Attr::Bold), attr_style(Attr::Bold)},
        {ReportStyle::Section, fg_style(215, Attr::Bold), attr_style(Attr::Bold)},
        {ReportStyle::Headings, fg_style(245, Attr::Bold), attr_style(Attr::Bold | Attr::Dim)},
        {ReportStyle::Row, Style{}, Style{}},
        {ReportStyle::FailedRow, fg_style(221), attr_style(Attr::Bold)},
        {ReportStyle::Note, fg_style(245), attr_style(Attr::Dim)},
        {ReportStyle::Empty, Style{}, Style{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        EXPECT_EQ(report_line_style(c.style, Palette::Dark256), c.colour);
        EXPECT_EQ(report_line_style(c.style, Palette::NoColour), c.plain);
    }
}

TEST(SummaryStyles, FollowThePalette) {
    // In every palette the report speaks with its tones: sections in the accent, headings as
    // every heading, failed rows as warnings, notes muted.
    for (const Palette p : {Palette::NoColour, Palette::Dark256, Palette::Light256, Palette::Dark16, Palette::Light16,
                            Palette::Dark8, Palette::Light8}) {
        SCOPED_TRACE(static_cast<int>(p));
        const Style accent = tone_style(Tone::Accent, p);
        EXPECT_EQ(report_line_style(ReportStyle::Section, p),
                  (Style{accent.fg, accent.bg, uint8_t(accent.attrs | Attr::Bold)}));
        EXPECT_EQ(report_line_style(ReportStyle::Headings, p), look_style(Look::Heading, p));
        EXPECT_EQ(report_line_style(ReportStyle::FailedRow, p), tone_style(Tone::Warn, p));
        EXPECT_EQ(report_line_style(ReportStyle::Note, p), tone_style(Tone::Muted, p));
    }
}

// Two functions, the second with a failure; totals 2.0 s and 1.5 s.
App two_function_app() {
    App app = app_for(SourceKind::EventsFile);
    app.state.apply_event(test::call_start("1:1", 1000, "app.fetch"));
    app.state.apply_event(test::call_end("1:1", 1001, {.seconds = 1.0}));
    app.state.apply_event(test::call_start("1:2", 1000.5, "app.<locals>.parse"));
    app.state.apply_event(test::call_end("1:2", 1002, {.seconds = 1.5, .ok = false, .error = "boom"}));
    app.state.apply_event(test::call_start("1:3", 1002, "app.fetch"));
    app.state.apply_event(test::call_end("1:3", 1003, {.seconds = 1.0}));
    app.state.set_now(1003);
    app.screen = Screen::Summary;
    return app;
}

TEST(SummaryScreen, ReportLinesFillTheBodyWithTheirStylesAndRowTargets) {
    const App app = two_function_app();
    const ReportLines report = build_report(app.state, "", false);
    ASSERT_GE(report.size(), 7u);
    ASSERT_EQ(report[4].row, (ReportRow{ReportRow::Kind::Function, "app.fetch"}));
    ASSERT_EQ(report[5].row, (ReportRow{ReportRow::Kind::Function, "app.<locals>.parse"}));

    const auto d = draw(app, 100, 30);
    EXPECT_EQ(d.rows[3], padded("   vorda watch: 3 calls, 0 agent runs", 100));
    for (size_t i = 0; i < report.size() && i < 25; ++i) {
        EXPECT_EQ(d.rows[3 + i], padded("   " + report[i].text, 100)) << i;
    }
    EXPECT_EQ(d.rows[4], padded("", 100));
    EXPECT_EQ(d.rows[5], padded("   CALLS", 100));
    EXPECT_EQ(d.at(0, 3).style, Style{});  // the prefix is Plain
    EXPECT_EQ(d.at(3, 3).style, report_line_style(ReportStyle::Head));
    EXPECT_EQ(d.at(3, 5).style, report_line_style(ReportStyle::Section));
    EXPECT_EQ(d.at(3, 6).style, report_line_style(ReportStyle::Headings));
    EXPECT_EQ(d.at(3, 7).style, report_line_style(ReportStyle::Row));
    EXPECT_EQ(d.at(3, 8).style, report_line_style(ReportStyle::FailedRow));

    std::vector<ClickTarget> rows;
    for (const auto& t : d.targets) {
        if (t.action.is_select()) rows.push_back(t);
    }
    const std::vector<ClickTarget> expected = {
        {Action::select(RowKey::function("app.fetch")), 7, 0, 100},
        {Action::select(RowKey::function("app.<locals>.parse")), 8, 0, 100},
    };
    EXPECT_EQ(rows, expected);
}

TEST(SummaryScreen, SelectedRowHasTheMarkerAndTheSelectedRowStyle) {
    App app = two_function_app();
    app.rows.selected = RowKey::function("app.<locals>.parse");
    const auto d = draw(app, 100, 30);
    EXPECT_EQ(d.cells(0, 8, 3), " ▸ ");
    EXPECT_EQ(d.cells(0, 7, 3), "   ");
    const Style selected = look_style(Look::SelectedRow);
    EXPECT_EQ(d.at(1, 8).style, selected.patched(tone_style(Tone::Accent)));
    EXPECT_EQ(d.at(3, 8).style, selected.patched(report_line_style(ReportStyle::FailedRow)));
    // The line style colours only the cells its text covers.
    const size_t end = 3 + text_width(build_report(app.state, "", false)[5].text);
    EXPECT_EQ(d.at(static_cast<uint16_t>(end - 1), 8).style,
              selected.patched(report_line_style(ReportStyle::FailedRow)));
    EXPECT_EQ(d.at(static_cast<uint16_t>(end), 8).style, Style{});

    // A selection of another kind with the same text is not this row.
    app.rows.selected = RowKey::call("app.<locals>.parse");
    EXPECT_EQ(draw(app, 100, 30).cells(0, 8, 3), "   ");
}

// On a narrow screen the report's tables leave out whole the figures that do not fit, the rightmost
// first, instead of cutting a figure or heading at the edge; the printed report keeps them all.
TEST(SummaryScreen, TablesLeaveOutWholeTheFiguresThatDoNotFit) {
    App app = two_function_app();
    app.state.apply_event(test::agent_start("r", 1000, "fixer", "repair"));
    app.state.apply_event(test::agent_reply("r", 1001, 1, 1));
    app.state.apply_event(test::agent_end("r", 1003, true, 1));
    struct Case {
        std::uint16_t width;
        std::string calls;
        std::string runs;
    };
    const Case cases[] = {
        {100, "   FUNCTION   CALLS  CACHED  RETRIES  FAILED     TOTAL     MEAN      P95      MAX     MODEL",
         "   AGENT · TASK    RUNS  STEPS  FAILED     TOTAL       MAX     MODEL     TOOLS"},
        {80, "   FUNCTION   CALLS  CACHED  RETRIES  FAILED     TOTAL     MEAN      P95",
         "   AGENT · TASK    RUNS  STEPS  FAILED     TOTAL       MAX     MODEL     TOOLS"},
        {60, "   FUNCTION   CALLS  CACHED  RETRIES  FAILED     TOTAL",
         "   AGENT · TASK    RUNS  STEPS  FAILED     TOTAL       MAX"},
        {50, "   FUNCTION   CALLS  CACHED  FAILED     TOTAL", "   AGENT · TASK    RUNS  STEPS  FAILED     TOTAL"},
    };
    const ReportLines printed = build_report(app.state, "", false);
    for (const Case& c : cases) {
        const auto d = draw(app, c.width, 30);
        std::vector<std::string> rows;
        for (const std::string& row : d.rows) rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
        EXPECT_NE(std::find(rows.begin(), rows.end(), c.calls), rows.end()) << c.width;
        EXPECT_NE(std::find(rows.begin(), rows.end(), c.runs), rows.end()) << c.width;
        for (const std::string& row : d.rows) EXPECT_EQ(text_width(row), c.width);
    }
    EXPECT_EQ(printed[3].text,
              "FUNCTION   CALLS  CACHED  RETRIES  FAILED     TOTAL     MEAN      P95      MAX     MODEL");
}

TEST(SummaryScreen, RowsBeyondTheBodyAreNeitherShownNorClickable) {
    App app = two_function_app();
    const auto d = draw(app, 50, 10);  // five body rows: the head line to the first table row
    // The report laid out to the 47 cells beside the lines' prefix.
    const ReportLines report = build_report(app.state, "", false, FunctionOrder::FirstSeen, 0, 47);
    for (size_t i = 0; i < 5; ++i) {
        const std::string expected = "   " + report[i].text;
        EXPECT_EQ(d.rows[3 + i].substr(0, std::min<size_t>(expected.size(), 50)), expected.substr(0, 50)) << i;
    }
    size_t selectable = 0;
    for (const auto& t : d.targets) selectable += t.action.is_select() ? 1u : 0u;
    EXPECT_EQ(selectable, 1u);

    // summary_body itself builds no more lines than it is given rows for.
    const Body body = summary_body(report, std::nullopt, 5);
    EXPECT_EQ(body.size(), 5u);
    EXPECT_EQ(body.targets().size(), 1u);
}

TEST(SummaryScreen, HeadLineSuffixPerSource) {
    EXPECT_EQ(summary_suffix(program_standing(app_for(SourceKind::EventsFile).source)), "");
    EXPECT_EQ(summary_suffix(program_standing(app_for(SourceKind::AgentsDir).source)), "");
    EXPECT_EQ(summary_suffix(program_standing(app_for(SourceKind::Replay).source)), "");

    App running = test::launched_app("exec sleep 30");
    test::ProgramReaper reaper(running);
    EXPECT_EQ(summary_suffix(program_standing(running.source)), "  ·  so far; the program is still running");
    running.screen = Screen::Summary;
    const auto d = draw(running, 120, 20);
    EXPECT_TRUE(d.rows[3].starts_with("   vorda watch: ")) << d.rows[3];
    EXPECT_NE(d.rows[3].find(" wall time  ·  so far; the program is still running"), std::string::npos) << d.rows[3];
    EXPECT_TRUE(d.rows[0].ends_with("● running ")) << d.rows[0];
}

TEST(SummaryScreen, ExitedProgramShowsItsCodeInTheHeaderAndTheReport) {
    for (const int code : {0, 3}) {
        SCOPED_TRACE(code);
        App app = test::launched_app("exit " + std::to_string(code));
        ASSERT_EQ(test::exit_within_a_minute(*app.source.program()), code);
        EXPECT_EQ(summary_suffix(program_standing(app.source)), "  ·  the program exited " + std::to_string(code));
        app.screen = Screen::Summary;
        const auto d = draw(app, 120, 20);
        const std::string tail = "● exited " + std::to_string(code) + " ";
        EXPECT_TRUE(d.rows[0].ends_with(tail)) << d.rows[0];
        EXPECT_EQ(d.at(static_cast<uint16_t>(120 - text_width(tail)), 0).style,
                  tone_style(code == 0 ? Tone::Good : Tone::Bad));
        EXPECT_NE(d.rows[3].find("  ·  the program exited " + std::to_string(code)), std::string::npos) << d.rows[3];
        // A launched program has the Output tab.
        EXPECT_NE(d.rows[1].find(" 5 Output "), std::string::npos);
        // Its label is the detail.
        EXPECT_EQ(d.rows[0].substr(14, 20), "/bin/sh -c exit " + std::to_string(code) + "   ");
    }
}

// A report longer than an 80x24 body: ten functions, runs of three agents with timed tools, and
// the closing lines, and with `skipped` the line that counts the lines that were not events. Drawn
// as the dashboard loop does, the App keeping each frame's targets and view.
void expect_last_line_reachable_at_80x24(bool skipped) {
    App app = app_for(SourceKind::Replay);
    if (skipped) skipped_lines(app.source)->note(7, "not an event");
    for (int i = 0; i < 10; ++i) {
        const std::string key = "c" + std::to_string(i);
        app.state.apply_event(test::call_start(key, 1000 + i, "app.f" + std::to_string(i)));
        app.state.apply_event(test::call_end(key, 1001 + i, {.seconds = 1.0 + i}));
    }
    for (int i = 0; i < 3; ++i) {
        const std::string key = "r" + std::to_string(i);
        app.state.apply_event(test::agent_start(key, 1000, "agent" + std::to_string(i), "task"));
        app.state.apply_event(test::agent_reply(key, 1001, 1, 1));
        app.state.apply_event(test::agent_step(key, 1002, 1, "tool" + std::to_string(i), "x", 1));
        app.state.apply_event(test::agent_end(key, 1003, true, 1));
    }
    app.state.set_now(1020);
    app.screen = Screen::Summary;
    const ReportLines report =
        build_report(app.state, "", true, FunctionOrder::FirstSeen, skipped_line_count(app.source));
    ASSERT_GT(report.size(), 30u);
    const std::string last_line = "   " + report.back().text;
    if (!skipped) {
        ASSERT_TRUE(report.back().text.starts_with("Slowest:")) << report.back().text;
    }

    const auto frame = [&app] {
        auto d = draw(app, 80, 24);
        FrameView view;
        Grid grid(80, 24);
        app.targets = draw_frame(app, grid, view);
        app.view = view;
        return d;
    };
    const auto shows = [](const test::Drawn& d, const std::string& text) {
        return std::any_of(d.rows.begin(), d.rows.end(), [&](const std::string& r) { return r.starts_with(text); });
    };
    auto d = frame();
    EXPECT_FALSE(shows(d, last_line));
    EXPECT_EQ(app.view.body_rows, 19u);
    EXPECT_EQ(app.view.scroll_limit, report.size() - 19);

    // Down through every table row: the selection stays in view all the way.
    for (int i = 0; i < 40; ++i) {
        handle_key(app, KeyEvent::key(KeyCode::Down), test::t0());
        d = frame();
        if (app.rows.selected) {
            EXPECT_TRUE(std::any_of(d.rows.begin(), d.rows.end(), [](const std::string& r) {
                return r.starts_with(" ▸ ");
            })) << i;
        }
    }
    // Past the last row, the report has scrolled on to its last line, at the foot of the body.
    EXPECT_EQ(d.rows[21], padded(last_line, 80));
    EXPECT_EQ(app.rows.selected, RowKey::run("r2"));

    // Home takes it back to the top, the head line showing again; End to the last line at once.
    handle_key(app, KeyEvent::key(KeyCode::Home), test::t0());
    d = frame();
    EXPECT_TRUE(d.rows[3].starts_with("   vorda watch: ")) << d.rows[3];
    handle_key(app, KeyEvent::key(KeyCode::End), test::t0());
    d = frame();
    EXPECT_EQ(d.rows[21], padded(last_line, 80));
    // Up from there moves back through the rows, and up past the first scrolls to the head line.
    for (int i = 0; i < 40; ++i) {
        handle_key(app, KeyEvent::key(KeyCode::Up), test::t0());
        d = frame();
    }
    EXPECT_TRUE(d.rows[3].starts_with("   vorda watch: ")) << d.rows[3];
    EXPECT_EQ(app.rows.selected, RowKey::function("app.f9"));
}

TEST(SummaryScreen, TheReportsLastLineCanBeReachedAt80x24) { expect_last_line_reachable_at_80x24(false); }

// The report then has one more line: the moves read the report the frame drew, so they reach it.
TEST(SummaryScreen, TheReportsLastLineCanBeReachedWithASkippedLine) { expect_last_line_reachable_at_80x24(true); }

}  // namespace
}  // namespace vw
