/*
 * Tells whether a new frame would differ from the last one by comparing what each is made from.
 * inputs_of gathers change counters, the clock, the size and the source's figures into one value;
 * must_draw compares it with the stored one, and drawn replaces that. drawn has to follow each
 * frame put on the screen, or later turns are compared with an older one. Spinners move without
 * any of these inputs changing, so drawn also notes the tick and whether the screen shown can have
 * one.
 */
#include "screens/frame_gate.hpp"

#include <algorithm>
#include <bit>
#include <deque>

#include "app/run_control.hpp"

namespace vw {

namespace {

bool any_call_in_flight(const WatchState& state) {
    const RecordList<CallRecord> calls = state.calls();
    return std::any_of(calls.begin(), calls.end(), [](const CallRecord& c) { return c.in_flight(); });
}

bool any_run_running(const WatchState& state) {
    const RecordList<AgentRun> runs = state.runs();
    return std::any_of(runs.begin(), runs.end(), [](const AgentRun& r) { return r.running(); });
}

}  // namespace

SourceFigures source_figures(const EventSource& source) {
    SourceFigures figures;
    if (const ProgramRun* program = source.program()) {
        figures.exit_code = program->exit_code();
        if (const auto& store = program->output()) {
            store->read([&](const std::deque<OutputLine>& lines, std::uint64_t dropped) {
                // The count of kept lines alone would stand still once each new line pushes out an
                // old one; with the dropped ones added, 1000 kept and 5 dropped give 1005.
                figures.output_lines = lines.size() + dropped;
            });
        }
    } else if (const AgentsFollower* agents = source.agents()) {
        figures.agents = agents->agent_count();
    } else if (const Replay* replay = source.replay()) {
        figures.loading_percent = loading_percent(source);
        figures.replay_remaining = replay->remaining();
    }
    figures.skipped_lines = skipped_line_count(source);
    return figures;
}

bool shows_spinner(const App& app) {
    switch (app.screen) {
        case Screen::Overview:
        case Screen::Timeline: return any_call_in_flight(app.state) || any_run_running(app.state);
        case Screen::Calls: return any_call_in_flight(app.state);
        case Screen::Agents: return any_run_running(app.state);
        case Screen::Summary:
        case Screen::Output: return false;
    }
    // Reached only by a value outside the enumerators: a needless yes costs a redraw, a wrong no
    // would freeze a spinner.
    return true;
}

FrameGate::Inputs FrameGate::inputs_of(const App& app, std::uint16_t width, std::uint16_t height) {
    Inputs in;
    in.state_changes = app.state.changes();
    in.app_changes = app.changes;
    in.now_bits = std::bit_cast<std::uint64_t>(app.state.now());
    in.width = width;
    in.height = height;
    in.source = source_figures(app.source);
    return in;
}

bool FrameGate::must_draw(const App& app, std::uint16_t width, std::uint16_t height) const {
    if (!last_ || *last_ != inputs_of(app, width, height)) return true;
    // The inputs are equal here, so only a spinner can ask for a frame; several ticks since the
    // last one still ask for just one.
    return animated_ && app.tick_count != last_tick_;
}

void FrameGate::drawn(const App& app, std::uint16_t width, std::uint16_t height) {
    last_ = inputs_of(app, width, height);
    last_tick_ = app.tick_count;
    animated_ = shows_spinner(app);
}

}  // namespace vw
