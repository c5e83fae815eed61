/*
 * Builds the two legends from constant tables, one entry per table row and in table order. The
 * symbol table holds its glyphs and may leave a gap for a colour's name, while the colour table
 * holds no name at all, since both depend on the palette passed in. Entries copy their texts into
 * strings of their own.
 */
#include "screens/symbol_legend.hpp"

#include <string_view>

namespace vw {

namespace {

// The views point at string literals, which live as long as the program, so the tables can be
// constexpr.
struct Row {
    std::string_view shown;
    Tone tone;
    std::string_view what;  // {} where it names the tone's colour
};

// A glyph may appear twice with different tones, as "·" does in Muted and Faint, so it can't serve
// as a unique key.
constexpr Row symbols[] = {
    {"✓", Tone::Good, "returned, accepted, or the run finished"},
    {"◆", Tone::Info, "answered from the cache"},
    {"↻", Tone::Warn, "an attempt rejected, so the call retried"},
    {"✗", Tone::Bad, "raised VordaError, or the run failed"},
    {"⊘", Tone::Bad, "a step the agent was denied"},
    {"▶", Tone::Accent, "an agent run started"},
    {"·", Tone::Muted, "an agent step done"},
    {"⠋ ⠙ ⠹", Tone::Accent, "turning: waiting on the model or a tool"},
    {"▸", Tone::Accent, "the selected row, or the step cursor"},
    {"3×", Tone::Warn, "the attempts a call took ({} from 2)"},
    {"███░░░", Tone::Accent, "time so far against the function's p95"},
    {"▁▃▅█", Tone::Accent, "recent times, or results per second"},
    {"▼", Tone::Muted, "the column the functions are sorted by"},
    {"▒", Tone::Warn, "Timeline: a rejected attempt (█ an accepted one)"},
    {"▓", Tone::Info, "Timeline: a run's model round (█ a tool step)"},
    {"─", Tone::Muted, "Timeline: waiting between attempts or steps"},
    {"·", Tone::Faint, "Timeline: nothing in flight"},
    {"…", Tone::Plain, "a text cut short: ⏎ shows it whole"},
    {"✕", Tone::Plain, "on a filter's chip: click to drop it"},
};

// Named by the palette: the same tone is orange in one and bold in another.
constexpr Row colours[] = {
    {"", Tone::Accent, "running now, and what is selected"},     {"", Tone::Good, "returned, accepted, finished"},
    {"", Tone::Warn, "retried, interrupted, or a tool's error"}, {"", Tone::Bad, "failed or denied"},
    {"", Tone::Info, "from the cache, and the model's time"},    {"", Tone::Muted, "times, ages, inputs and notes"},
};

}  // namespace

std::vector<LegendEntry> symbol_legend(Palette palette) {
    std::vector<LegendEntry> entries;
    for (const Row& r : symbols) {
        std::string what(r.what);
        // Only the first "{}" is filled, and a text without one stays as it is. If the palette
        // calls Warn "orange", "({} from 2)" becomes "(orange from 2)"; the 2 passed to replace is
        // the length of the placeholder.
        if (const size_t at = what.find("{}"); at != std::string::npos) {
            what.replace(at, 2, colour_name(r.tone, palette));
        }
        entries.push_back({std::string(r.shown), r.tone, std::move(what)});
    }
    return entries;
}

std::vector<LegendEntry> colour_legend(Palette palette) {
    std::vector<LegendEntry> entries;
    // The table's empty first field is ignored and the colour's name takes its place. No
    // placeholder is filled here, so a "{}" in one of these texts would be shown as written.
    for (const Row& r : colours)
        entries.push_back({std::string(colour_name(r.tone, palette)), r.tone, std::string(r.what)});
    return entries;
}

}  // namespace vw
