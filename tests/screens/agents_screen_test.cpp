// The Agents screen: the run table and its window, the step fitting rule and the closing lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kit/palette.hpp"
#include "kit/text.hpp"
#include "screens/agents_screen.hpp"
#include "screens/frame_test_support.hpp"
#include "state/event_builders.hpp"
#include "text/width.hpp"

namespace vw {
namespace {

using namespace vw::test;

std::string run_key(int i) { return "run" + std::to_string(i); }

// The filter is switched on with no runs at all, so the test covers two things at once: the suffix
// on the header and the two-line notice below it.
TEST(AgentsScreen, NoRuns) {
    App app = empty_app();
    app.failures_only = true;
    Body body = draw_agents(app, 80, 20);
    ASSERT_EQ(body.size(), 3u);
    EXPECT_TRUE(line_text(body.lines()[0]).ends_with("STARTED  ·  only failures and denials"));
    EXPECT_EQ(body.lines()[0].spans.back().style, tone_style(Tone::Warn));
    EXPECT_EQ(line_text(body.lines()[1]), "   no agent runs yet");
    EXPECT_EQ(line_text(body.lines()[2]), "   Runs appear here as soon as an agent starts one.");
}

TEST(AgentsScreen, ColumnWidthsFollowTheScreenWidth) {
    App app = empty_app();
    app.state.apply_event(agent_start("r", 100, "coder", "fix"));
    app.state.apply_event(agent_step("r", 101, 1, "read", "a.py", 1));
    struct Case {
        std::uint16_t width;
        std::size_t task;
        std::size_t target;
    };
    // The age takes 7 cells: TASK takes what 3 + 18 + 7 + 10 + 3 + 16 + 7 cells leave, at least 16.
    for (Case c : {Case{80, 16, 32}, Case{200, 136, 152}, Case{40, 16, 12}}) {
        Body body = draw_agents(app, c.width, 30);
        // Header: "   " + AGENT(18) + TASK + fixed tail.
        EXPECT_EQ(body.lines()[0].spans[1].text().size(), c.task) << c.width;
        const Line& row = body.lines()[1];
        EXPECT_EQ(row.spans[4].text().size(), c.task) << c.width;
        const Line& step = body.lines()[6];
        EXPECT_EQ(step.spans[3].text().size(), c.target) << c.width;
    }
}

// The runs the search lists show where it found the text, in the agent's name or its task, or on
// the "…" of a task cut short.
TEST(AgentsScreen, ListedRunsMarkTheSearchedText) {
    App app = empty_app();
    app.state.apply_event(agent_start("r1", 100, "Straße-bot", "fix"));
    app.state.apply_event(agent_start("r2", 101, "coder", "fix " + std::string(100, 'x') + " in strasse.py"));
    app.search = "STRASSE";
    const Body body = draw_agents(app, 80, 30);
    std::vector<std::string> marked;
    for (const Line& l : body.lines())
        for (const Span& s : l.spans)
            if (s.style.has(Attr::Bold) && s.style.fg == tone_style(Tone::Accent).fg) marked.emplace_back(s.text());
    EXPECT_EQ(marked, (std::vector<std::string>{"…", "Straße"}));
}

TEST(AgentsScreen, TableWindowKeepsTheSelectedRunInView) {
    EXPECT_EQ(runs_table_rows(30), 10u);
    EXPECT_EQ(runs_table_rows(8), 3u);
    EXPECT_EQ(runs_table_rows(60), 10u);

    App app = empty_app();
    for (int i = 0; i < 12; ++i) {
        app.state.apply_event(agent_start(run_key(i), 100 + i, "a", "t"));
        app.state.apply_event(agent_end(run_key(i), 200 + i, true, 0));
    }
    app.runs.selected = run_key(3);  // newest first: index 8
    // A run without steps has a detail of 7 lines: on a body of 30 rows the table takes the 21
    // they leave, so all twelve runs are listed.
    ASSERT_EQ(runs_table_rows(30, 7), 21u);
    EXPECT_EQ(draw_agents(app, 100, 30).targets().size(), 12u);
    // On 17 rows it takes 8: the window starts at 8 − 4 = 4 and shows indexes 4 to 11, and the
    // rule under it counts the four runs it hides.
    ASSERT_EQ(runs_table_rows(17, 7), 8u);
    Body body = draw_agents(app, 100, 17);
    ASSERT_EQ(body.targets().size(), 8u);
    EXPECT_EQ(*body.targets().front().action.row_key(), RowKey::run(run_key(7)));
    EXPECT_EQ(*body.targets().back().action.row_key(), RowKey::run(run_key(0)));
    EXPECT_EQ(body.lines()[5].spans[0].text(), " ▸ ");
    EXPECT_EQ(body.lines()[5].style, look_style(Look::SelectedRow));
    EXPECT_TRUE(line_text(body.lines()[9]).starts_with("─── +4 more runs: ↑↓ ───"));
}

// The finished run has the latest start, 150, so ordering by start time alone would put it on top.
// It must still come after both running runs, which are newest first between themselves.
TEST(AgentsScreen, RunningRunsComeFirstAndInterruptedRunsWarn) {
    App app = empty_app();
    app.state.apply_event(agent_start("old", 100, "a", "t"));
    app.state.apply_event(agent_start("ended", 150, "a", "t"));
    app.state.apply_event(
        agent_end("ended", 160, false, 0, std::nullopt, "stopped without finishing: its process ended"));
    app.state.apply_event(agent_start("new", 120, "a", "t"));
    Body body = draw_agents(app, 100, 30);
    EXPECT_EQ(*body.targets()[0].action.row_key(), RowKey::run("new"));
    EXPECT_EQ(*body.targets()[1].action.row_key(), RowKey::run("old"));
    EXPECT_EQ(*body.targets()[2].action.row_key(), RowKey::run("ended"));
    const Line& ended = body.lines()[3];
    // The interrupted run keeps the failure mark; what sets it apart is the word and the Warn tone
    // of its last column.
    EXPECT_EQ(ended.spans[1].text(), "✗");
    EXPECT_EQ(ended.spans[8].text().substr(0, 11), "interrupted");
    EXPECT_EQ(ended.spans[8].style, tone_style(Tone::Warn));
}

// After the last finished step of a running run, the screen adds a row for the step that has not
// arrived yet, numbered one higher than the last: 4 after three steps.
TEST(AgentsScreen, RunWaitingForTheModelShowsTheNextStep) {
    App app = empty_app();
    app.state.apply_event(agent_start("r", 100, "coder", "fix"));
    for (std::uint32_t n = 1; n <= 3; ++n) app.state.apply_event(agent_step("r", 100 + n, n, "read", "f", 1));
    // The waiting time counts from the last step at 103, not from the start of the run at 100,
    // which gives the 2.5s expected below.
    app.state.set_now(105.5);
    Body body = draw_agents(app, 100, 30);
    std::vector<std::string> t = texts(body);
    // header, row, separator, title, empty, steps header, three steps, the step in progress.
    EXPECT_EQ(t[9].substr(0, 7), "      4");
    EXPECT_NE(t[9].find("model    waiting for reply…"), std::string::npos) << t[9];
    // The spinner ends the line in the screen's last column, not beyond it.
    EXPECT_TRUE(t[9].ends_with("    2.5s⠋")) << t[9];
    // Measured in cells, because the spinner and the ellipsis take several bytes each and size()
    // would come out above 100.
    EXPECT_EQ(text_width(t[9]), 100u) << t[9];
    ASSERT_EQ(body.size(), 30u);
    EXPECT_EQ(t[26].substr(0, 10), " TIME     ");
    EXPECT_EQ(t[29], " RESULT   still running");
}

TEST(AgentsScreen, StepsThatDoNotFitShowTheNewest) {
    App app = empty_app();
    app.state.apply_event(agent_start("r", 100, "coder", "fix"));
    for (std::uint32_t n = 1; n <= 40; ++n) app.state.apply_event(agent_step("r", 100 + n, n, "read", "f", 1));
    // Ending the run matters for the count: a running one would add a row for the step in progress
    // and take a place from the finished steps.
    app.state.apply_event(agent_end("r", 200, true, 40, "done"));
    Body body = draw_agents(app, 100, 20);
    std::vector<std::string> t = texts(body);
    ASSERT_EQ(body.size(), 20u);
    // L = 5 lines before the steps header: V = 20 - 5 - 5 = 10 steps shown.
    EXPECT_EQ(t[5], "   … 30 earlier steps");
    EXPECT_EQ(t[6].substr(0, 7), "     31");
    EXPECT_EQ(t[15].substr(0, 7), "     40");
    EXPECT_EQ(t[16].substr(0, 10), " TIME     ");
    EXPECT_EQ(t[19], " RESULT   done");
}

// One failed run that fills all four closing lines: the time split, the changed files, the denied
// step and the error.
TEST(AgentsScreen, ClosingLines) {
    App app = empty_app();
    app.state.apply_event(agent_start("r", 100, "coder", "fix"));
    // The model's 3 seconds here and the tool's 1 second in the next event are what the TIME line
    // divides.
    app.state.apply_event(agent_reply("r", 103, 1, 3));
    app.state.apply_event(agent_step("r", 104, 1, "write", "a.py", 1, true));
    app.state.apply_event(agent_end("r", 105, false, 1, std::nullopt, "boom\x1b[2J"));
    Body body = draw_agents(app, 100, 30);
    std::vector<std::string> t = texts(body);
    const Line& time = body.lines()[26];
    // The shares are of the 4 measured seconds, not of the 5 the run lasted: 3 of 4 is 75%, where
    // 3 of 5 would be 60%. On a bar of 18 cells that is 13.5, drawn as 14; the tool's 25% is 4.5,
    // drawn as 5.
    EXPECT_EQ(time.spans[3].text(), "██████████████░░░░");
    EXPECT_EQ(time.spans[4].text(), "  75%");
    EXPECT_EQ(time.spans[6].text(), "█████░░░░░░░░░░░░░");
    EXPECT_EQ(time.spans[7].text(), "  25%");
    // No call above names a.txt; the event builders supply it. The step's own target, a.py, was
    // denied and is listed on the next line instead.
    EXPECT_EQ(t[27], " CHANGED  a.txt");
    EXPECT_EQ(t[28], " DENIED   1  write a.py");
    EXPECT_EQ(body.lines()[28].spans[2].style, tone_style(Tone::Bad));
    // The whole control sequence is gone, not just its escape byte, so no stray "[2J" is left in
    // the text.
    EXPECT_EQ(t[29], " ERROR    boom");
    // The denied step itself.
    EXPECT_NE(t[6].find("denied: result"), std::string::npos) << t[6];
}

// A run that names a session file gets no split between model and tool. The step's 2 seconds are
// not set against the rest; the line gives just the time from start to end, 104 − 100.
TEST(AgentsScreen, SessionRecordRunIsTimedAsAWhole) {
    App app = empty_app();
    app.state.apply_event(agent_start("r", 100, "coder", "fix", {}, "s1.jsonl"));
    app.state.apply_event(agent_step("r", 102, 1, "read", "a", 2));
    app.state.apply_event(agent_end("r", 104, true, 1, "ok"));
    Body body = draw_agents(app, 100, 30);
    std::vector<std::string> t = texts(body);
    EXPECT_EQ(t[4], " session  s1.jsonl");
    EXPECT_EQ(t[26].substr(0, 22), " TIME     4.0s in all ");
}

// A run of `steps` steps, finished or not, its focus in them with the cursor on step `cursor`
// (from 1).
App focused_on_step(std::uint32_t steps, std::uint32_t cursor, bool finished = true) {
    App app = empty_app();
    app.state.apply_event(agent_start("r", 100, "coder", "fix"));
    for (std::uint32_t n = 1; n <= steps; ++n) {
        app.state.apply_event(agent_step("r", 100 + n, n, "read", "file" + std::to_string(n), 1));
    }
    if (finished) app.state.apply_event(agent_end("r", 1000, true, steps, "done"));
    app.screen = Screen::Agents;
    app.runs.selected = "r";
    app.steps.selected = cursor - 1;
    return app;
}

// Tries both ends, their neighbours and the middle, the places where a window that follows the
// cursor is most easily off by one.
TEST(AgentsScreen, TheStepCursorBringsAnyOfTwoHundredStepsIntoViewMarked) {
    // A body of 19 rows (an 80x24 terminal): the table takes 3 rows with its rule, the title 2, the
    // steps' heading 1, the closing lines 4; 9 rows for steps.
    for (const std::uint32_t cursor : {1u, 2u, 100u, 199u, 200u}) {
        SCOPED_TRACE(cursor);
        const App app = focused_on_step(200, cursor);
        const Body body = draw_agents(app, 80, 19);
        std::vector<std::string> t = texts(body);
        ASSERT_EQ(body.size(), 19u);
        // The column heading stays above the steps: nothing hides behind "earlier steps".
        EXPECT_TRUE(t[5].starts_with("   STEP  TOOL")) << t[5];
        std::size_t marked = 0;
        // Rows 6 to 14 are the nine step rows: six lines stand above them and the four closing
        // lines start at 15.
        for (std::size_t i = 6; i < 15; ++i) {
            const RowKey* key = nullptr;
            // Targets are kept in a flat list with their row, so the one that belongs to this row
            // has to be looked up.
            for (const auto& target : body.targets())
                if (target.row == i) key = target.action.row_key();
            ASSERT_NE(key, nullptr) << i;  // every step row can be clicked
            EXPECT_EQ(key->kind, RowKey::Kind::Step);
            // Unmarked rows have passed the click check above; the text, style and key checks
            // below are for the cursor's row alone.
            if (!t[i].starts_with(" ▸ ")) continue;
            ++marked;
            // The number is set to the right in four cells, so cursor 1 gives three spaces and a 1
            // after the mark.
            EXPECT_TRUE(t[i].starts_with(" ▸ " + fit_right(std::to_string(cursor), 4) + "  read")) << t[i];
            EXPECT_EQ(body.lines()[i].style, look_style(Look::SelectedRow));
            EXPECT_EQ(*key, RowKey::step("r", cursor - 1));
        }
        // Zero would mean that the window left the cursor out, and the checks inside the loop
        // would then have passed without running.
        EXPECT_EQ(marked, 1u);
        EXPECT_TRUE(t[15].starts_with(" TIME     ")) << t[15];  // the closing lines stay at the foot
    }
}

TEST(AgentsScreen, AnOpenStepShowsItsWholeTargetAndResultWrapped) {
    App app = focused_on_step(3, 2, false);
    std::string result;
    for (int i = 0; result.size() < 2000; ++i) result += "word" + std::to_string(i) + " ";
    result.resize(2000);
    while (result.ends_with(' ')) result.pop_back();
    const std::string target = "a/target/that/is/long/" + std::string(100, 'x') + "/end.py";
    Event e = agent_step("r", 110, 4, "grep", target, 2);
    e.result = result;
    app.state.apply_event(std::move(e));
    app.steps.selected = 3;
    app.steps.open = true;

    // Tall enough for everything: the whole target and result, each row within the width.
    const Body all = draw_agents(app, 80, 200);
    std::vector<std::string> t = texts(all);
    EXPECT_EQ(all.scroll_limit(), 0u);
    EXPECT_EQ(t[0], " coder  ·  fix() -> str");
    EXPECT_EQ(t[1], " step 4  ·  4 of 4  ·  2.0s");
    EXPECT_EQ(t[3], " TOOL     grep");
    EXPECT_EQ(all.lines()[3].spans[1].style, tone_style(Tone::Accent));
    std::string target_shown;
    std::size_t row = 4;
    for (; !t[row].starts_with(" TIME"); ++row) target_shown += t[row].substr(10);
    EXPECT_EQ(target_shown, target);
    EXPECT_EQ(t[row], " TIME     2.0s");
    EXPECT_EQ(t[row + 1], " DENIED   no");
    EXPECT_EQ(t[row + 3], " RESULT");
    std::string result_shown;
    std::size_t last = row + 4;
    for (std::size_t i = row + 4; i < t.size() && !t[i].empty(); ++i) {
        EXPECT_LE(text_width(t[i]), 80u) << t[i];
        EXPECT_TRUE(t[i].starts_with("   ")) << t[i];
        if (!result_shown.empty()) result_shown += ' ';
        result_shown += t[i].substr(3);
        last = i;
    }
    EXPECT_EQ(result_shown, result);
    EXPECT_GT(last - (row + 4), 25u);  // many rows, not one cut at the edge

    // On 19 rows it scrolls: the first page says what is below, the last ends with the result's end.
    app.steps.scroll = 0;
    const Body first = draw_agents(app, 80, 19);
    ASSERT_EQ(first.size(), 19u);
    EXPECT_EQ(first.scroll_limit(), last + 1 - 19);
    EXPECT_TRUE(line_text(first.lines().back()).starts_with("   ↓ ")) << line_text(first.lines().back());
    app.steps.scroll = 1000;  // beyond the end: held at the limit
    const Body end = draw_agents(app, 80, 19);
    EXPECT_EQ(line_text(end.lines().back()), t[last]);
    EXPECT_EQ(line_text(end.lines()[1]), t[1]);  // the head stays
}

TEST(AgentsScreen, AnOpenDeniedStepSaysSo) {
    App app = focused_on_step(1, 1, false);
    app.state.apply_event(agent_step("r", 120, 2, "shell", "rm -rf /", 0.5, true));
    app.steps.selected = 1;
    app.steps.open = true;
    const Body body = draw_agents(app, 80, 30);
    std::vector<std::string> t = texts(body);
    EXPECT_EQ(t[1], " step 2  ·  2 of 2  ·  500ms  ·  denied");
    EXPECT_EQ(body.lines()[1].spans.back().style, tone_style(Tone::Bad));
    EXPECT_NE(std::find(t.begin(), t.end(), " DENIED   yes: the agent was refused this tool"), t.end());
}

}  // namespace
}  // namespace vw
