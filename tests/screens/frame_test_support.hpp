// Helpers for the frame and screen tests: an empty App, drawing it into a fresh grid and reading
// rows and body lines back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "kit/body.hpp"
#include "kit/grid.hpp"
#include "kit/line.hpp"
#include "screens/frame.hpp"
#include "source/event_source.hpp"
#include "text/width.hpp"

namespace vw::test {

// An App over an empty replay, for tests that feed its state by hand.
inline App empty_app() { return App(EventSource(Replay()), 1000); }

// The text of each line of a screen's body.
inline std::vector<std::string> texts(const Body& body) {
    std::vector<std::string> out;
    for (const Line& l : body.lines()) out.push_back(line_text(l));
    return out;
}

struct Drawn {
    Grid grid;
    std::vector<ClickTarget> targets;
    std::vector<std::string> rows;
    FrameView view;

    const Cell& at(uint16_t x, uint16_t y) const { return grid.at(x, y); }
    // The text of `count` cells of row y from column x (a blank cell gives a space).
    std::string cells(uint16_t x, uint16_t y, uint16_t count) const {
        std::string s;
        for (uint16_t i = 0; i < count; ++i) {
            const Cell& c = grid.at(static_cast<uint16_t>(x + i), y);
            if (c.continuation) continue;
            s += c.size == 0 ? std::string(" ") : std::string(c.text());
        }
        return s;
    }
};

inline Drawn draw(const App& app, uint16_t width, uint16_t height) {
    Drawn d{Grid(width, height), {}, {}, {}};
    d.targets = draw_frame(app, d.grid, d.view);
    d.rows = grid_text_rows(d.grid);
    return d;
}

// What the dashboard loop keeps of a frame drawn: its targets and what it laid out.
inline void keep(App& app, const Drawn& d) {
    app.targets = d.targets;
    app.view = d.view;
}

// `text` padded with spaces to `width` cells.
inline std::string padded(std::string text, size_t width) {
    const size_t w = text_width(text);
    if (w < width) text.append(width - w, ' ');
    return text;
}

}  // namespace vw::test
