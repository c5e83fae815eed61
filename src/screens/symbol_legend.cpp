/*
 * Holds the legend as two constant tables and hands them out as spans. The arrays last as long as
 * the program and their texts are string literals, so a caller may keep the spans without copying.
 */
#include "screens/symbol_legend.hpp"

namespace vw {

namespace {

// Callers get the entries in this order. Each tone is written by hand, so it must be changed along
// with the tone a screen draws the symbol in.
constexpr LegendEntry symbols[] = {
    {"✓", Tone::Good, "returned, accepted, or the run finished"},
    {"◆", Tone::Info, "answered from the cache"},
    {"↻", Tone::Warn, "an attempt rejected, so the call retried"},
    {"✗", Tone::Bad, "raised VordaError, or the run failed"},
    {"⊘", Tone::Bad, "a step the agent was denied"},
    {"▶", Tone::Accent, "an agent run started"},
    {"·", Tone::Muted, "an agent step done"},
    {"⠋ ⠙ ⠹", Tone::Accent, "turning: waiting on the model or a tool"},
    {"▸", Tone::Accent, "the selected row, or the step cursor"},
    {"3×", Tone::Warn, "the attempts a call took (yellow from 2)"},
    {"███░░░", Tone::Accent, "time so far against the function's p95"},
    {"▁▃▅█", Tone::Accent, "recent times, or results per second"},
    {"▼", Tone::Muted, "the column the functions are sorted by"},
    {"…", Tone::Plain, "a text cut short: ⏎ shows it whole"},
    {"✕", Tone::Plain, "on a filter's chip: click to drop it"},
};

// The colour names are plain text: a palette that gives a tone another colour needs its name
// changed here too.
constexpr LegendEntry colours[] = {
    {"orange", Tone::Accent, "running now, and what is selected"},
    {"green", Tone::Good, "returned, accepted, finished"},
    {"yellow", Tone::Warn, "retried, interrupted, or a tool's error"},
    {"red", Tone::Bad, "failed or denied"},
    {"blue", Tone::Info, "from the cache, and the model's time"},
    {"grey", Tone::Muted, "times, ages, inputs and notes"},
};

}  // namespace

std::span<const LegendEntry> symbol_legend() { return symbols; }
std::span<const LegendEntry> colour_legend() { return colours; }

}  // namespace vw
