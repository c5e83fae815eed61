#include "screens/agents_screen.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/search.hpp"
#include "app/selection_lists.hpp"
#include "kit/columns.hpp"
#include "kit/common_lines.hpp"
#include "kit/match_marks.hpp"
#include "kit/palette.hpp"
#include "kit/text.hpp"
#include "screens/call_text.hpp"
#include "screens/full_view.hpp"
#include "screens/list_window.hpp"
#include "text/clean_text.hpp"
#include "text/format.hpp"
#include "text/width.hpp"

namespace vw {
namespace {

Style bold() { return attr_style(Attr::Bold); }
Style heading() { return look_style(Look::Heading); }

// When the run ended, or `now` while it runs.
double run_end(const AgentRun& run, double now) { return run.outcome ? run.outcome->ended : now; }

namespace run_column {
// These are positions in the list that run_columns builds, so a column added, removed or moved
// there needs the same change here; otherwise cells take another column's width and style.
enum : std::size_t { marker, agent, task, steps, time, result, started };
}

// The run's icon and a space stand first in the agent column, under the start of its title.
constexpr std::size_t icon_cells = 2;

// The agent and the task share what the rest leave by what they hold; STARTED is left out when
// its ages cannot stand whole.
Columns run_columns(std::uint16_t width, std::span<const AgentRun* const> runs, double now) {
    std::size_t agent = 0;
    std::size_t task = 0;
    std::size_t steps = 0;
    std::size_t time = 0;
    std::size_t started = 0;
    for (const AgentRun* run : runs) {
        agent = std::max(agent, text_width(clean_text(run->agent)) + icon_cells);
        task = std::max(task, text_width(clean_text(run_signature(*run))));
        steps = std::max(steps, std::to_string(run->outcome ? run->outcome->steps : run->steps.size()).size());
        time = std::max(time, format_duration(run_end(*run, now) - run->started).size());
        started = std::max(started, format_age(now - run->started).size());
    }
    return Columns({{.width = 3},  // " ▸ " on the selected run
                    {.title = "AGENT", .width = 18, .style = bold(), .want = agent, .flexible = true, .spaced = true},
                    {.title = "TASK", .width = 16, .share = 1, .style = tone_style(Tone::Muted), .want = task},
                    {.title = "STEPS",
                     .width = 7,
                     .align = Align::Right,
                     .style = tone_style(Tone::Plain),
                     .want = steps,
                     .spaced = true},
                    {.title = "TIME",
                     .width = 10,
                     .align = Align::Right,
                     .style = tone_style(Tone::Plain),
                     .want = time,
                     .spaced = true},
                    {.title = "RESULT", .width = 16, .gap = 3},
                    // As wide as the ages, 8 cells at most ("just now", "999d ago"): older ones run on, so
                    // that the table keeps its shape as they grow.
                    {.title = "STARTED",
                     .width = std::clamp<std::size_t>(started, 7, 8),
                     .fill = Fill::AsIs,
                     .style = tone_style(Tone::Muted),
                     .optional = true}},
                   width);
}

Line header_line(const App& app, const Columns& cols) {
    Line line = cols.heading(heading());
    if (app.failures_only) line.push(Span::borrowed("  ·  only failures and denials", Tone::Warn));
    if (const std::string_view search = active_search(app); !search.empty()) {
        line.push(Span("  ·  / " + clean_text(search), Tone::Warn));
    }
    return line;
}

// `search`: what the list is searched for, marked where a cell shows it (or cut it off).
Line table_row(const App& app, const Columns& cols, const AgentRun& run, bool selected, const FoldedSearch& search) {
    const double now = app.state.now();
    Line line;
    line.push(Span::borrowed(selected ? " ▸ " : "   ", Tone::Accent));
    if (!run.outcome)
        line.push(Span::borrowed(spinner_char(app.tick_count), Tone::Accent));
    else if (run.outcome->ok)
        line.push(Span::borrowed("✓", Tone::Good));
    else
        line.push(Span::borrowed("✗", Tone::Bad));
    line.push(Span::borrowed(" ", Tone::Plain));
    // The agent keeps a blank before the task, as the column would.
    push_marked(line, fit(run.agent, cols.width(run_column::agent) - icon_cells - 1) + " ", run.agent,
                cols.at(run_column::agent).style, search);
    put_marked(line, cols, run_column::task, run_signature(run), cols.at(run_column::task).style, search);
    const std::size_t steps = run.outcome ? run.outcome->steps : run.steps.size();
    cols.put(line, run_column::steps, std::to_string(steps));
    cols.put(line, run_column::time, format_duration(run_end(run, now) - run.started));
    if (!run.outcome) {
        cols.put(line, run_column::result, "running", Tone::Accent);
    } else if (run.outcome->ok) {
        cols.put(line, run_column::result, "ok", Tone::Good);
    } else if (run.outcome->error && run.outcome->error->find("process ended") != std::string::npos) {
        cols.put(line, run_column::result, "interrupted", Tone::Warn);
    } else {
        cols.put(line, run_column::result, "failed", Tone::Bad);
    }
    cols.put(line, run_column::started, format_age(now - run.started));
    if (selected) line.style = look_style(Look::SelectedRow);
    return line;
}

namespace step_column {
// Positions in the list that step_columns builds, to be kept in the same order as that list.
enum : std::size_t { step, tool, target, result, time, spinner };
}

std::string step_result(const StepRecord& step) { return step.denied ? "denied: " + step.result : step.result; }

// The target and the result share what the rest leave by what the shown steps hold (0: not known).
Columns step_columns(std::uint16_t width, std::size_t target = 0, std::size_t result = 0) {
    return Columns(
        {{.title = "STEP", .width = 7, .align = Align::Right, .style = tone_style(Tone::Muted)},
         {.title = "TOOL", .width = 9, .gap = 2},
         {.title = "TARGET", .width = 12, .share = 1, .style = tone_style(Tone::Plain), .want = target, .spaced = true},
         {.title = "RESULT", .width = 20, .want = result, .flexible = true},
         {.title = "TIME", .width = 9, .align = Align::Right, .style = tone_style(Tone::Muted)},
         // The spinner of the step in progress follows its time directly: with a space
         // between them the line would be one cell wider than the screen and the
         // spinner always cut off.
         {.width = 1}},
        width);
}

Tone tool_tone(const StepRecord& step) {
    // Denial is tested first, so a refused "finish" is shown as bad and not as good.
    if (step.denied) return Tone::Bad;
    return step.tool == "finish" ? Tone::Good : Tone::Accent;
}

// The tone of a step's result; `plain` is the tone of an ordinary one.
Tone result_tone(const StepRecord& step, Tone plain) {
    // The first match wins: a denied step stays bad whatever its result says, and a "finish" whose
    // result starts with "error" is still shown as good. The step rows pass a muted tone for
    // ordinary results, the full view a plain one.
    if (step.denied) return Tone::Bad;
    if (step.tool == "finish") return Tone::Good;
    if (step.result.starts_with("error")) return Tone::Warn;
    return plain;
}

// `cursor`: the step under the cursor of the steps' focus, marked like a selected row.
Line step_line(const Columns& cols, const StepRecord& step, bool cursor) {
    Line line;
    if (cursor) {
        constexpr std::size_t marker_width = 3;
        line.push(Span::borrowed(" ▸ ", Tone::Accent));
        line.push(Span(fit_right(std::to_string(step.n), cols.width(step_column::step) - marker_width), Tone::Muted));
        line.style = look_style(Look::SelectedRow);
    } else {
        cols.put(line, step_column::step, std::to_string(step.n));
    }
    cols.put(line, step_column::tool, step.tool, tool_tone(step));
    cols.put(line, step_column::target, step.target);
    cols.put(line, step_column::result, step_result(step), result_tone(step, Tone::Muted));
    cols.put(line, step_column::time, format_duration(step.seconds));
    return line;
}

Line step_in_progress(const App& app, const Columns& cols, const AgentRun& run) {
    Line line;
    // The step under way is not in run.steps yet, so it takes the next number: with 4 recorded
    // steps it is shown as 5.
    cols.put(line, step_column::step, std::to_string(run.steps.size() + 1), Tone::Plain);
    if (!run.current_tool) {
        cols.put(line, step_column::tool, "model", Tone::Info);
        // The wait fills the target and result columns.
        const std::size_t wait_width = cols.width(step_column::target) + cols.width(step_column::result);
        line.push(Span(fit("waiting for reply…", wait_width), Tone::Muted));
    } else {
        cols.put(line, step_column::tool, run.current_tool->tool, Tone::Accent);
        cols.put(line, step_column::target, run.current_tool->target);
        cols.put(line, step_column::result, "running", Tone::Accent);
    }
    // The time counts from the run's last activity and not from its start, so it grows with each
    // redraw for as long as this one step or model reply takes.
    cols.put(line, step_column::time, format_duration(app.state.now() - run.last_active), Tone::Plain);
    cols.put(line, step_column::spinner, spinner_char(app.tick_count), Tone::Accent);
    return line;
}

// A closing line's label, padded so that what follows lines up.
Line labelled(std::string_view label) {
    constexpr std::size_t label_width = 9;
    Line line;
    line.push(Span::borrowed(" ", Tone::Plain));
    line.push(Span(fit(label, label_width), heading()));
    return line;
}

// TIME, CHANGED, DENIED, and RESULT or ERROR.
constexpr std::size_t closing_lines = 4;

// Pushes exactly kClosingLines lines whichever branches are taken, because push_detail reserves
// that many before calling it. A new line here needs that constant raised too.
void push_closing_lines(Body& body, const App& app, const AgentRun& run) {
    Line time = labelled("TIME");
    if (run.model_rounds != 0) {
        // The floor of a millisecond avoids dividing by zero when rounds were counted but no time
        // was. With 6 s in the model and 2 s in tools the shares are 0.75 and 0.25, and each bar
        // is drawn from its share.
        const double total = std::max(run.model_seconds + run.tool_seconds, 0.001);
        const double model = run.model_seconds / total;
        const double tools = run.tool_seconds / total;
        time.push(Span::borrowed("model ", Tone::Muted));
        time.push(Span(bar(model, 18), Tone::Info));
        time.push(Span(fit_right(format_percent(model), 5), Tone::Plain));
        time.push(Span::borrowed("    tools ", Tone::Muted));
        time.push(Span(bar(tools, 18), Tone::Accent));
        time.push(Span(fit_right(format_percent(tools), 5), Tone::Plain));
    } else {
        time.push(
            Span(fmt::format("{} in all", format_duration(run_end(run, app.state.now()) - run.started)), Tone::Plain));
        time.push(Span::borrowed(
            "   the run record doesn't time the model and tools apart; step times are between its lines", Tone::Faint));
    }
    body.push(std::move(time));

    Line changed = labelled("CHANGED");
    // The list of changed files comes with the outcome, so a run that is still going reads "no
    // files" as well.
    if (run.outcome && !run.outcome->files_changed.empty()) {
        std::string files;
        for (const std::string& f : run.outcome->files_changed) {
            if (!files.empty()) files += ", ";
            files += f;
        }
        changed.push(Span(clean_text(files), Tone::Plain));
    } else {
        changed.push(Span::borrowed("no files", Tone::Muted));
    }
    body.push(std::move(changed));

    Line denied = labelled("DENIED");
    std::size_t count = 0;
    std::string refused;
    // One pass gathers both the count and the list, since the count is printed ahead of the list.
    // Two refusals read like "2  write a.txt, shell make".
    for (const StepRecord& s : run.steps) {
        if (!s.denied) continue;
        ++count;
        if (!refused.empty()) refused += ", ";
        refused += s.tool;
        refused += ' ';
        refused += s.target;
    }
    if (count > 0) {
        denied.push(Span(fmt::format("{}  ", count), Tone::Bad));
        denied.push(Span(clean_text(refused), Tone::Plain));
    } else {
        denied.push(Span::borrowed("none", Tone::Muted));
    }
    body.push(std::move(denied));

    if (!run.outcome) {
        Line l = labelled("RESULT");
        l.push(Span::borrowed("still running", Tone::Muted));
        body.push(std::move(l));
    } else if (run.outcome->ok) {
        Line l = labelled("RESULT");
        // A missing value or error text becomes an empty string, so the label still takes its line
        // and the number of closing lines holds.
        l.push(Span(clean_text(run.outcome->value.value_or("")), Tone::Good));
        body.push(std::move(l));
    } else {
        Line l = labelled("ERROR");
        l.push(Span(clean_text(run.outcome->error.value_or("")), Tone::Bad));
        body.push(std::move(l));
    }
}

// The run's title: agent, signature and what it returns.
Line run_title(const AgentRun& run) {
    std::string title = run_signature(run);
    if (!run.returns.empty()) title += " -> " + run.returns;
    return Line({Span::borrowed(" ", Tone::Plain), Span(clean_text(run.agent), Tone::Accent),
                 Span::borrowed("  ·  ", Tone::Faint), Span(clean_text(title), bold())});
}

void push_detail(Body& body, const App& app, const AgentRun& run, std::uint16_t width, std::uint16_t height) {
    body.push(run_title(run));
    if (run.session) {
        body.push(Line({Span::borrowed(" session  ", Tone::Muted), Span(clean_text(*run.session), Tone::Info)}));
    }
    body.push(Line());

    const std::size_t header_index = body.size();
    const std::size_t steps = run.steps.size();
    const bool in_progress = !run.outcome && (run.waiting_for_model || run.current_tool);
    // The steps get what the lines above them, their heading and the closing lines leave.
    const std::size_t taken = header_index + 1 + closing_lines;
    const std::size_t room = height > taken ? height - taken : 0;
    const std::size_t shown = std::max<std::size_t>(room, 1) - (in_progress ? 1 : 0);
    // With the focus in the steps, the rows follow the cursor over all of them; else they show the
    // newest, saying how many are above.
    const std::optional<std::size_t> cursor = selected_step_index(app);
    std::size_t first = steps > shown ? steps - shown : 0;
    // The heading is laid out with the rows below it, once their texts are measured.
    std::optional<std::size_t> heading_line;
    if (cursor) first = std::min(first, *cursor > shown / 2 ? *cursor - shown / 2 : 0);
    if (!cursor && first > 0) {
        body.push(Line(Span(fmt::format("   … {} earlier steps", first), Tone::Faint)));
    } else {
        heading_line = body.size();
        body.push(Line());
    }
    std::size_t target_want = 0;
    std::size_t result_want = 0;
    if (in_progress && run.current_tool) {
        target_want = text_width(clean_text(run.current_tool->target));
        result_want = text_width("running");
    }
    const std::size_t end = std::min(steps, first + shown);
    for (std::size_t i = first; i < end; ++i) {
        target_want = std::max(target_want, text_width(clean_text(run.steps[i].target)));
        result_want = std::max(result_want, text_width(clean_text(step_result(run.steps[i]))));
    }
    const Columns cols = step_columns(width, target_want, result_want);
    if (heading_line) body.lines()[*heading_line] = cols.heading(heading());
    for (std::size_t i = first; i < end; ++i) {
        body.push(step_line(cols, run.steps[i], cursor == i), Action::select(RowKey::step(run.key, i)));
    }
    if (in_progress) body.push(step_in_progress(app, cols, run));

    // The closing lines stand at the foot of the body.
    const std::size_t before_closing = height >= closing_lines ? height - closing_lines : 0u;
    if (body.size() < before_closing) {
        while (body.size() < before_closing) body.push(Line());
    } else {
        body.set_height(before_closing);
    }
    push_closing_lines(body, app, run);
}

// One step in full: its run above, then the tool, the whole target, the time, whether it was
// denied, and the whole result, wrapped; all but the first two lines scroll.
Body step_view(const App& app, const AgentRun& run, std::size_t index, std::uint16_t width, std::uint16_t height) {
    const StepRecord& step = run.steps[index];
    std::vector<Line> head;
    head.push_back(run_title(run));
    std::string where =
        fmt::format(" step {}  ·  {} of {}  ·  {}", step.n, index + 1, run.steps.size(), format_duration(step.seconds));
    Line status(Span(std::move(where), Tone::Muted));
    if (step.denied) status.push(Span::borrowed("  ·  denied", Tone::Bad));
    head.push_back(std::move(status));
    head.emplace_back();

    std::vector<Line> lines;
    const Style label = heading();
    push_wrapped(lines, " TOOL     ", label, step.tool, tone_style(tool_tone(step)), width);
    push_wrapped(lines, " TARGET   ", label, step.target, tone_style(Tone::Plain), width);
    push_wrapped(lines, " TIME     ", label, format_duration(step.seconds), tone_style(Tone::Plain), width);
    Line denied = labelled("DENIED");
    denied.push(step.denied ? Span::borrowed("yes: the agent was refused this tool", Tone::Bad)
                            : Span::borrowed("no", Tone::Muted));
    lines.push_back(std::move(denied));
    lines.emplace_back();
    lines.emplace_back(Span::borrowed(" RESULT", label));
    push_wrapped(lines, "   ", Style{}, step.result, tone_style(result_tone(step, Tone::Plain)), width);
    return scrolled_body(std::move(head), std::move(lines), height, app.steps.scroll);
}

}  // namespace

// A third of the height, held between 3 and 10 rows: height 24 gives 8, height 6 gives 3 and
// height 60 gives 10.
std::size_t runs_table_rows(std::uint16_t height) { return std::clamp<std::size_t>(height / 3, 3, 10); }

std::size_t runs_table_rows(std::uint16_t height, std::size_t detail_lines) {
    return rows_above_detail(height, runs_table_rows(height), detail_lines);
}

std::size_t run_detail_lines(const AgentRun& run) {
    // The title, the session, a blank, the steps' heading, the steps, the step in progress and
    // the four closing lines.
    const bool in_progress = !run.outcome && (run.waiting_for_model || run.current_tool);
    return 1 + (run.session ? 1 : 0) + 1 + 1 + run.steps.size() + (in_progress ? 1 : 0) + closing_lines;
}

Body draw_agents(const App& app, std::uint16_t width, std::uint16_t height) {
    Body body;
    const std::vector<const AgentRun*>& runs = visible_runs(app);
    if (runs.empty()) {
        body.push(header_line(app, run_columns(width, {}, app.state.now())));
        body.push(Line(Span::borrowed("   no agent runs yet", Tone::Faint)));
        body.push(Line(Span::borrowed("   Runs appear here as soon as an agent starts one.", Tone::Faint)));
        return body;
    }
    const std::size_t selected = current_position(runs, app.runs.selected).value_or(0);
    if (app.steps.open) {
        if (const std::optional<std::size_t> step = selected_step_index(app)) {
            return step_view(app, *runs[selected], *step, width, height);
        }
    }
    // A detail with many steps shows only its newest.
    const auto [start, end] = list_window(
        runs.size(), selected, height, [&](std::size_t i) { return run_detail_lines(*runs[i]); },
        [&](std::size_t detail) { return runs_table_rows(height, detail); });
    const Columns cols =
        run_columns(width, std::span<const AgentRun* const>(runs).subspan(start, end - start), app.state.now());
    body.push(header_line(app, cols));
    const FoldedSearch search(active_search(app));
    for (std::size_t i = start; i < end; ++i) {
        body.push(table_row(app, cols, *runs[i], i == selected, search), Action::select(RowKey::run(runs[i]->key)));
    }
    body.push(hidden_rows_rule(width, runs.size() - (end - start), "runs"));
    push_detail(body, app, *runs[selected], width, height);
    return body;
}

}  // namespace vw
