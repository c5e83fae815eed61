// Whether a turn of the dashboard loop draws a frame: only when something the frame shows may have
// changed since the last one drawn, so that a dashboard with nothing new costs next to nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/app.hpp"
#include "source/event_source.hpp"

namespace vw {

// What a frame shows of the source besides its events: a launched program's exit and the lines it
// printed (the dropped ones included), the agents found, how far a replay's recording is loaded and
// the events it has still to play, the lines that were not events (the Summary counts them).
struct SourceFigures {
    std::optional<std::int32_t> exit_code;
    std::uint64_t output_lines = 0;
    std::uint64_t agents = 0;
    std::optional<unsigned> loading_percent;
    std::uint64_t replay_remaining = 0;
    std::uint64_t skipped_lines = 0;

    bool operator==(const SourceFigures&) const = default;
};
SourceFigures source_figures(const EventSource& source);

// Whether the frame for `app` shows a spinner, which turns at every tick: a call in flight on the
// Overview or Calls screen, a running run on the Overview or Agents screen. It may say yes for a
// frame whose spinners are cut off; it never says no for one that shows one.
bool shows_spinner(const App& app);

class FrameGate {
public:
    // Whether the frame for `app` over a grid of `width` x `height` must be drawn this turn: none was
    // drawn yet, or since the last one the state or the App counted a change, the size, the state's
    // clock or the source's figures differ, or the last frame showed a spinner and a tick went by.
    bool must_draw(const App& app, std::uint16_t width, std::uint16_t height) const;

    // Notes the frame just drawn for `app` at that size.
    void drawn(const App& app, std::uint16_t width, std::uint16_t height);

    // The terminal lost what it showed (taken back after a stop): the next turn draws.
    void forget() { last_.reset(); }

private:
    // What a frame was drawn from, as far as a later turn can tell that it changed.
    struct Inputs {
        std::uint64_t state_changes = 0;
        std::uint64_t app_changes = 0;
        std::uint64_t now_bits = 0;  // the state's clock, compared bit for bit (a NaN equals itself)
        std::uint16_t width = 0;
        std::uint16_t height = 0;
        SourceFigures source;

        bool operator==(const Inputs&) const = default;
    };
    static Inputs inputs_of(const App& app, std::uint16_t width, std::uint16_t height);

    std::optional<Inputs> last_;
    std::uint64_t last_tick_ = 0;
    bool animated_ = false;  // the last frame showed a spinner
};

}  // namespace vw
