#include "screens/timeline_bar.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "screens/call_text.hpp"

namespace vw {

namespace {

// Left-aligned eighths of a cell, from one to eight.
constexpr std::array<std::string_view, 8> left_eighths = {"▏", "▎", "▍", "▌", "▋", "▊", "▉", "█"};

// Which piece wins a cell that two share: a failure over a retry over the work over the waits;
// among equals, the one that covers more of the cell.
int rank(BarPiece piece) {
    switch (piece) {
        case BarPiece::None: return 0;
        case BarPiece::Waiting: return 1;
        case BarPiece::Accepted:
        case BarPiece::Model:
        case BarPiece::Tool: return 2;
        case BarPiece::Rejected: return 3;
        case BarPiece::Denied: return 4;
        case BarPiece::Cached: return 5;
    }
    return 0;
}

// The last cell a stretch from column c0 to c1 covers: one that ends on a cell's edge does not
// reach into the next cell; one of no length has its start's cell.
std::size_t last_cell(double c0, double c1, std::uint16_t columns) {
    const double last = c1 > c0 ? std::ceil(c1) - 1 : std::floor(c0);
    return static_cast<std::size_t>(std::clamp(last, std::max(0.0, std::floor(c0)), columns - 1.0));
}

class Painter {
public:
    Painter(const ColumnMap& map) : map_(map), cells_(map.columns()), cover_(map.columns(), 0.0) {}  // NOLINT

    // Paints `piece` from `from` to `to` (clipped to the window); a piece of no length still marks
    // its cell.
    void paint(BarPiece piece, double from, double to) {
        const double c0 = std::max(0.0, map_.column_of(from));
        const double c1 = std::min<double>(map_.columns(), map_.column_of(to));
        if (!(c1 >= c0) || c0 >= map_.columns() || c1 < 0) return;
        const std::size_t i0 = static_cast<std::size_t>(c0);
        const std::size_t i1 = last_cell(c0, c1, map_.columns());
        for (std::size_t i = i0; i <= i1; ++i) {
            const double cover =
                std::min<double>(static_cast<double>(i + 1), c1) - std::max<double>(static_cast<double>(i), c0);
            BarCell& cell = cells_[i];
            if (rank(piece) > rank(cell.piece) || (rank(piece) == rank(cell.piece) && cover > cover_[i])) {
                cell = timeline_piece_look(piece);
                cover_[i] = cover;
            }
        }
    }

    std::vector<BarCell>& cells() { return cells_; }

private:
    const ColumnMap& map_;
    std::vector<BarCell> cells_;
    std::vector<double> cover_;
};

// The pieces of a call: its span waiting, then each attempt over it.
void paint_call(Painter& p, const CallRecord& call, double end) {
    p.paint(BarPiece::Waiting, call.started, end);
    for (const AttemptRecord& a : call.attempts) {
        const double finished = a.at > 0 ? a.at : end;
        p.paint(a.ok ? BarPiece::Accepted : BarPiece::Rejected, finished - std::max(0.0, a.seconds), finished);
    }
}

// The pieces of a run: each step from the end of the one before. A run that times its model apart
// spends a step's seconds in the tool and the time before them on the model's round; without that,
// the whole step is the tool's.
void paint_run(Painter& p, const AgentRun& run, double end) {
    p.paint(BarPiece::Waiting, run.started, end);
    const bool timed = run.model_rounds != 0;
    double from = run.started;
    for (const StepRecord& s : run.steps) {
        if (!(s.at > 0)) continue;
        const double tool_from = timed ? std::max(from, s.at - std::max(0.0, s.seconds)) : from;
        if (timed) p.paint(BarPiece::Model, from, tool_from);
        p.paint(s.denied ? BarPiece::Denied : BarPiece::Tool, tool_from, s.at);
        from = s.at;
    }
    // After the last step: the round the model is on, or the tool in use; the finish for an
    // ended run that timed its model.
    if (run.running()) {
        p.paint(run.current_tool ? BarPiece::Tool : (timed ? BarPiece::Model : BarPiece::Waiting), from, end);
    } else if (timed) {
        p.paint(BarPiece::Model, from, end);
    }
}

bool is_block(BarPiece piece) {
    return piece != BarPiece::None && piece != BarPiece::Waiting && piece != BarPiece::Cached;
}

std::string_view eighths(double fraction) {
    const auto n = static_cast<std::size_t>(std::clamp(std::lround(fraction * 8), 1L, 8L));
    return left_eighths[n - 1];
}

}  // namespace

BarCell timeline_piece_look(BarPiece piece) {
    switch (piece) {
        case BarPiece::None: return {" ", Tone::Plain, piece};
        case BarPiece::Waiting: return {"─", Tone::Muted, piece};
        case BarPiece::Accepted: return {"█", Tone::Good, piece};
        case BarPiece::Rejected: return {"▒", Tone::Warn, piece};
        case BarPiece::Model: return {"▓", Tone::Info, piece};
        case BarPiece::Tool: return {"█", Tone::Accent, piece};
        case BarPiece::Denied: return {"█", Tone::Bad, piece};
        case BarPiece::Cached: return {"◆", Tone::Info, piece};
    }
    return {};
}

std::vector<BarCell> bar_cells(const TimelineRow& row, const ColumnMap& map, double now, std::uint64_t tick) {
    Painter p(map);
    const double end = row.end_at(now);
    const double c0 = map.column_of(row.start);
    const double c1 = map.column_of(end);
    if (c1 < 0 || c0 >= map.columns() || !(c1 >= c0)) return std::move(p.cells());
    if (row.call != nullptr && row.call->outcome && row.call->outcome->cached) {
        p.paint(BarPiece::Cached, row.start, row.start);
        return std::move(p.cells());
    }
    if (row.call != nullptr) {
        paint_call(p, *row.call, end);
    } else {
        paint_run(p, *row.run, end);
    }
    std::vector<BarCell>& cells = p.cells();
    const std::size_t last = last_cell(std::max(0.0, c0), c1, map.columns());
    const auto first = static_cast<std::size_t>(std::max(0.0, c0));
    // The ends in eighths, where they fall inside the window: the start from the right of its cell
    // (only halves and eighths exist on that side), the end from the left of its own.
    if (first == last && c0 >= 0 && c1 < map.columns()) {
        if (is_block(cells[first].piece)) cells[first].glyph = eighths(c1 - c0);
    } else {
        if (c0 >= 0 && is_block(cells[first].piece)) {
            const double covered = static_cast<double>(first + 1) - c0;
            if (covered < 0.375) {
                cells[first].glyph = "▕";
            } else if (covered < 0.75) {
                cells[first].glyph = "▐";
            }
        }
        if (c1 < map.columns() && is_block(cells[last].piece))
            cells[last].glyph = eighths(c1 - static_cast<double>(last));
    }
    if (c1 < map.columns()) {
        BarCell& tail = cells[last];
        const bool failed = row.call != nullptr ? row.call->outcome && !row.call->outcome->ok
                                                : row.run->outcome && !row.run->outcome->ok;
        if (row.open) {
            tail = BarCell{spinner_char(tick), Tone::Accent, tail.piece};
        } else if (failed) {
            if (!is_block(tail.piece) || tail.glyph == "▒") tail.glyph = "█";
            tail.tone = Tone::Bad;
        }
    }
    return std::move(cells);
}

}  // namespace vw
