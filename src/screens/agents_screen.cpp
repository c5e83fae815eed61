#include "screens/agents_screen.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/selection_lists.hpp"
#include "text/clean_text.hpp"
#include "text/format.hpp"
#include "screens/call_text.hpp"
#include "kit/palette.hpp"
#include "kit/text.hpp"

namespace vw {
namespace {

Style bold() { return attr_style(kBold); }
Style heading() { return look_style(Look::Heading); }

std::size_t task_width(std::uint16_t width) { return width > 75 + 16 ? width - 75u : 16u; }
std::size_t target_width(std::uint16_t width) { return width > 48 + 12 ? width - 48u : 12u; }

// When the run ended, or `now` while it runs.
double run_end(const AgentRun& run, double now) { return run.outcome ? run.outcome->ended : now; }

Line header_line(const App& app, std::uint16_t width) {
    Line line;
    line.push(Span("   " + fit("AGENT", 18), heading()));
    line.push(Span(fit("TASK", task_width(width)), heading()));
    line.push(Span::borrowed("  STEPS      TIME   RESULT          STARTED", heading()));
    if (app.failures_only) line.push(Span::borrowed("  ·  only failures and denials", Tone::Warn));
    return line;
}

Line table_row(const App& app, const AgentRun& run, bool selected, std::uint16_t width) {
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
    line.push(Span(fit(run.agent, 16), bold()));
    line.push(Span(fit(run_signature(run), task_width(width)), Tone::Muted));
    const std::size_t steps = run.outcome ? run.outcome->steps : run.steps.size();
    line.push(Span(fit_right(std::to_string(steps), 7), Tone::Plain));
    line.push(Span(fit_right(format_duration(run_end(run, now) - run.started), 10), Tone::Plain));
    line.push(Span::borrowed("   ", Tone::Plain));
    if (!run.outcome) {
        line.push(Span(fit("running", 16), Tone::Accent));
    } else if (run.outcome->ok) {
        line.push(Span(fit("ok", 16), Tone::Good));
    } else if (run.outcome->error && run.outcome->error->find("process ended") != std::string::npos) {
        line.push(Span(fit("interrupted", 16), Tone::Warn));
    } else {
        line.push(Span(fit("failed", 16), Tone::Bad));
    }
    line.push(Span(format_age(now - run.started), Tone::Muted));
    if (selected) line.style = look_style(Look::SelectedRow);
    return line;
}

Line step_line(const StepRecord& step, std::size_t target_w) {
    const bool finish = step.tool == "finish";
    Line line;
    line.push(Span(fit_right(std::to_string(step.n), 7), Tone::Muted));
    line.push(Span::borrowed("  ", Tone::Plain));
    line.push(Span(fit(step.tool, 9), step.denied ? Tone::Bad : finish ? Tone::Good : Tone::Accent));
    line.push(Span(fit(step.target, target_w), Tone::Plain));
    Tone result_tone = Tone::Muted;
    if (step.denied)
        result_tone = Tone::Bad;
    else if (finish)
        result_tone = Tone::Good;
    else if (step.result.starts_with("error"))
        result_tone = Tone::Warn;
    line.push(Span(fit(step.denied ? "denied: " + step.result : step.result, 20), result_tone));
    line.push(Span(fit_right(format_duration(step.seconds), 9), Tone::Muted));
    return line;
}

Line step_in_progress(const App& app, const AgentRun& run, std::size_t target_w) {
    Line line;
    line.push(Span(fit_right(std::to_string(run.steps.size() + 1), 7), Tone::Plain));
    line.push(Span::borrowed("  ", Tone::Plain));
    if (!run.current_tool) {
        line.push(Span(fit("model", 9), Tone::Info));
        line.push(Span(fit("waiting for reply…", target_w + 20), Tone::Muted));
    } else {
        line.push(Span(fit(run.current_tool->tool, 9), Tone::Accent));
        line.push(Span(fit(run.current_tool->target, target_w), Tone::Plain));
        line.push(Span(fit("running", 20), Tone::Accent));
    }
    line.push(Span(fit_right(format_duration(app.state.now() - run.last_active), 9), Tone::Plain));
    // The spinner follows the time directly: with a space between them the line would be one
    // cell wider than the screen and the spinner always cut off.
    line.push(Span::borrowed(spinner_char(app.tick_count), Tone::Accent));
    return line;
}

Line labelled(std::string_view label) {
    Line line;
    line.push(Span::borrowed(" ", Tone::Plain));
    line.push(Span::borrowed(label, heading()));
    return line;
}

void push_closing_lines(Body& body, const App& app, const AgentRun& run) {
    Line time = labelled("TIME     ");
    if (run.model_rounds != 0) {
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
        time.push(Span(fmt::format("{} in all", format_duration(run_end(run, app.state.now()) - run.started)),
                       Tone::Plain));
        time.push(Span::borrowed(
            "   the run record doesn't time the model and tools apart; step times are between its lines", Tone::Faint));
    }
    body.push(std::move(time));

    Line changed = labelled("CHANGED  ");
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

    Line denied = labelled("DENIED   ");
    std::size_t count = 0;
    std::string refused;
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
        Line l = labelled("RESULT   ");
        l.push(Span::borrowed("still running", Tone::Muted));
        body.push(std::move(l));
    } else if (run.outcome->ok) {
        Line l = labelled("RESULT   ");
        l.push(Span(clean_text(run.outcome->value.value_or("")), Tone::Good));
        body.push(std::move(l));
    } else {
        Line l = labelled("ERROR    ");
        l.push(Span(clean_text(run.outcome->error.value_or("")), Tone::Bad));
        body.push(std::move(l));
    }
}

void push_detail(Body& body, const App& app, const AgentRun& run, std::uint16_t width, std::uint16_t height) {
    const std::size_t target_w = target_width(width);
    std::string title = run_signature(run);
    if (!run.returns.empty()) title += " -> " + run.returns;
    body.push(Line({Span::borrowed(" ", Tone::Plain), Span(clean_text(run.agent), Tone::Accent),
                    Span::borrowed("  ·  ", Tone::Faint), Span(clean_text(title), bold())}));
    if (run.session) {
        body.push(Line({Span::borrowed(" session  ", Tone::Muted), Span(clean_text(*run.session), Tone::Info)}));
    }
    body.push(Line());

    const std::size_t header_index = body.size();
    const std::size_t steps = run.steps.size();
    const bool in_progress = !run.outcome && (run.waiting_for_model || run.current_tool);
    const std::size_t room = height > header_index + 5 ? height - header_index - 5 : 0;
    const std::size_t shown = std::max<std::size_t>(room, 1) - (in_progress ? 1 : 0);
    const std::size_t first = steps > shown ? steps - shown : 0;
    if (first > 0) {
        body.push(Line(Span(fmt::format("   … {} earlier steps", first), Tone::Faint)));
    } else {
        body.push(Line(Span("   STEP  TOOL     " + fit("TARGET", target_w) + fit("RESULT", 20) + "     TIME", heading())));
    }
    for (std::size_t i = first; i < steps; ++i) body.push(step_line(run.steps[i], target_w));
    if (in_progress) body.push(step_in_progress(app, run, target_w));

    // The four closing lines stand at the foot of the body.
    const std::size_t before_closing = height >= 4 ? height - 4u : 0u;
    if (body.size() < before_closing) {
        while (body.size() < before_closing) body.push(Line());
    } else {
        body.set_height(before_closing);
    }
    push_closing_lines(body, app, run);
}

}  // namespace

std::size_t runs_table_rows(std::uint16_t height) { return std::clamp<std::size_t>(height / 3, 3, 10); }

std::size_t runs_window_start(std::size_t count, std::size_t rows, std::size_t selected) {
    if (count <= rows) return 0;
    const std::size_t start = selected > rows / 2 ? selected - rows / 2 : 0;
    return std::min(start, count - rows);
}

Body draw_agents(const App& app, std::uint16_t width, std::uint16_t height) {
    Body body;
    body.push(header_line(app, width));
    const std::vector<const AgentRun*> runs = visible_runs(app);
    if (runs.empty()) {
        body.push(Line(Span::borrowed("   no agent runs yet", Tone::Faint)));
        body.push(Line(Span::borrowed("   Runs appear here as soon as an agent starts one.", Tone::Faint)));
        return body;
    }
    const std::size_t selected = current_position(runs, app.run_selection).value_or(0);
    const std::size_t rows = runs_table_rows(height);
    const std::size_t start = runs_window_start(runs.size(), rows, selected);
    const std::size_t end = std::min(runs.size(), start + rows);
    for (std::size_t i = start; i < end; ++i) {
        body.push(table_row(app, *runs[i], i == selected, width), Action::select(RowKey::run(runs[i]->key)));
    }
    std::string rule;
    for (std::uint16_t i = 0; i < width; ++i) rule += "─";
    body.push(Line({Span(std::move(rule), Tone::Faint)}, tone_style(Tone::Faint)));
    push_detail(body, app, *runs[selected], width, height);
    return body;
}

}  // namespace vw
