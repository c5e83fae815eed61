/*
 * Builds the help and quit dialogs as plain data and draws either one as a box centred on an
 * already drawn frame. The content lines and the button list decide the box's size; the same
 * sizing function is used again when drawing, so the rows and click targets follow from one
 * rectangle. Drawing works first in frame coordinates, trimming the content to a window of rows
 * and adding the button line, and only then shifts to grid coordinates. No state is kept here: the
 * caller passes the scroll offset in and gets its limit back.
 */
#include "screens/dialogs.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "app/action.hpp"
#include "app/key_table.hpp"
#include "kit/common_lines.hpp"
#include "kit/palette.hpp"
#include "kit/text.hpp"
#include "screens/symbol_legend.hpp"

namespace vw {

namespace {

// The sum is taken in size_t and then held at 65535, so a coordinate near the edge cannot wrap to
// a small one: 65530 + 10 gives 65535.
uint16_t add16(uint16_t a, size_t b) { return static_cast<uint16_t>(std::min<size_t>(a + b, UINT16_MAX)); }

}  // namespace

Dialog help_dialog(bool mouse, Palette palette) {
    Dialog d{"Help", {}, {{" Close ", ButtonId::CloseOverlay}}};
    auto& c = d.content;
    c.emplace_back(Span::borrowed(" Mouse", look_style(Look::Heading)));
    c.push_back(key_row("click", "select a row, or switch tabs and press buttons"));
    c.push_back(key_row("click again", "open the selected row"));
    c.push_back(key_row("wheel", "move the selection, or scroll the output"));
    c.emplace_back();
    c.emplace_back(Span::borrowed(" Keys", look_style(Look::Heading)));
    for (const KeyHelp& row : key_help()) c.push_back(key_row(row.keys, row.what));
    if (mouse) {
        c.emplace_back();
        c.emplace_back(Span::borrowed(" To select text, hold Shift (Option on macOS) while you drag.", Tone::Muted));
    }
    c.emplace_back();
    // What the screens show, after the keys: the symbols, then the colours.
    const auto legend = [&c, palette](std::string_view title, const std::vector<LegendEntry>& entries) {
        c.emplace_back(Span::borrowed(title, look_style(Look::Heading, palette)));
        // The symbol is fitted to the key column's width, so the explanations line up with those
        // of the key rows above.
        for (const LegendEntry& e : entries) {
            c.push_back(Line({Span::borrowed(" ", Tone::Plain),
                              Span(fit(e.shown, key_row_key_width), tone_style(e.tone, palette)),
                              Span(e.what, tone_style(Tone::Plain, palette))}));
        }
        c.emplace_back();
    };
    legend(" Symbols", symbol_legend(palette));
    // Without colours on the screen there is nothing for it to tell.
    if (palette != Palette::NoColour) legend(" Colours", colour_legend(palette));
    return d;
}

// The order of the buttons matters: draw_dialog gives the first one the emphasised look.
Dialog quit_dialog() {
    Dialog d{
        "Quit", {}, {{" ⏎ Stop it and quit ", ButtonId::StopAndQuit}, {" esc Keep watching ", ButtonId::CloseOverlay}}};
    auto& c = d.content;
    c.emplace_back();
    c.emplace_back(Span::borrowed(" The program is still running.", Tone::Plain));
    c.emplace_back(Span::borrowed(" Quitting stops it, as Ctrl+C would, and prints its report.", Tone::Muted));
    c.emplace_back();
    return d;
}

Rect dialog_rect(const Dialog& dialog, std::uint16_t width, std::uint16_t height) {
    // Stands in only when there is no content, and then leads to the minimum width of 44 below.
    size_t widest = 20;
    if (!dialog.content.empty()) {
        widest = 0;
        for (const Line& line : dialog.content) widest = std::max(widest, line_width(line));
    }
    // Content up to 40 cells wide shares one box width of 44; wider content gets its own width
    // plus 4, two of them for the borders. A widest line of 59 gives 63, which in an 80-column
    // frame starts at column (80 - 63) / 2 = 8.
    size_t w = widest <= 40 ? 44 : widest + 4;
    // Leaves at least one free cell on each side; a frame narrower than 2 gives 0 rather than an
    // unsigned wrap.
    w = std::min<size_t>(w, width >= 2 ? width - 2u : 0u);
    // Four rows beyond the content: two borders, the empty line and the button row.
    size_t h = dialog.content.size() + 4;
    h = std::min<size_t>(h, height >= 2 ? height - 2u : 0u);
    const auto dw = static_cast<uint16_t>(w);
    const auto dh = static_cast<uint16_t>(h);
    return Rect{static_cast<uint16_t>((width - dw) / 2), static_cast<uint16_t>((height - dh) / 2), dw, dh};
}

// Takes the dialog by value because its lines are cut, padded and extended here.
std::size_t draw_dialog(Dialog dialog, Grid& grid, Rect area, std::vector<ClickTarget>& targets, std::size_t scroll) {
    // Drops the targets of the frame underneath, so that only the dialog's remain.
    targets.clear();
    const Rect box = dialog_rect(dialog, area.width, area.height);
    const uint16_t inner = box.width >= 2 ? static_cast<uint16_t>(box.width - 2) : 0;

    // The content, then an empty line at least, then the button row as the last line inside. What
    // does not fit scrolls; while there is more below, the last row says so.
    std::vector<Line>& lines = dialog.content;
    // The rows left for content after two borders and the button row. An unclipped box has one
    // more than the content needs, which becomes the empty line.
    const size_t rows = box.height >= 3 ? box.height - 3u : 0u;
    const size_t limit = lines.size() > rows ? lines.size() - rows : 0;
    scroll = std::min(scroll, limit);
    if (scroll > 0) lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(scroll));
    // The extra 1 counts the line that the notice itself replaces: 40 lines in 19 rows,
    // unscrolled, show 18 and report 22 more. At the scroll limit exactly 19 remain and there is
    // no notice.
    const size_t below = lines.size() > rows ? lines.size() - rows + 1 : 0;
    // Cuts or pads to exactly `rows` lines, which puts the button line appended later on the last
    // row inside the border.
    lines.resize(rows);
    if (below > 0 && rows > 0) {
        lines.back() = Line(Span(fmt::format(" ↓ {} more lines: ↑↓ scroll", below), Tone::Muted));
    }
    RowBuilder row(static_cast<uint16_t>(box.y + box.height - 2));  // only used when the box has rows
    for (size_t i = 0; i < dialog.buttons.size(); ++i) {
        const Look look = i == 0 ? Look::DialogButtonFirst : Look::DialogButtonOther;
        row.push(Span::borrowed(dialog.buttons[i].label, look_style(look)), dialog.buttons[i].id);
        row.push(Span::borrowed("  ", Tone::Plain));
    }
    // Pushes the buttons to the right edge. The targets were recorded before this padding, so it
    // is added to their columns below.
    const size_t pad = inner > row.width() ? inner - row.width() : 0;
    std::vector<ClickTarget> buttons = row.take_targets();
    Line button_line = row.take_line();
    button_line.spans.insert(button_line.spans.begin(), Span(std::string(pad, ' ')));
    lines.push_back(std::move(button_line));

    // Targets in grid coordinates: the frame may not start at the grid's corner.
    const uint16_t left = add16(area.x, box.x);
    const uint16_t top = add16(area.y, box.y);
    // One target copied per row: moving a fresh temporary in here makes g++ 12 warn falsely
    // (-Wmaybe-uninitialized) at -O3.
    ClickTarget inside{ButtonId::Inside, top, left, add16(left, box.width)};
    for (uint16_t r = 0; r < box.height; ++r) {
        inside.row = add16(top, r);
        targets.push_back(inside);
    }
    if (box.height >= 2) {
        // Columns were counted from the start of the unpadded button line, so they move by the
        // padding, the box's left edge and one border cell. The row already includes box.y and
        // needs only the area's offset.
        for (ClickTarget& t : buttons) {
            t.row = add16(area.y, t.row);
            t.first_column = add16(t.first_column, pad + left + 1u);
            t.end_column = add16(t.end_column, pad + left + 1u);
            targets.push_back(std::move(t));
        }
    }

    const Rect on_grid{left, top, box.width, box.height};
    // Cleared before drawing so that the frame's text does not show through where the dialog's
    // lines are short or empty.
    grid.clear_rect(on_grid);
    // Appended rather than " " + text: g++ 12 warns falsely (-Wrestrict) on that form at -O3.
    std::string title = " ";
    title.append(dialog.title).push_back(' ');
    grid.draw_box(on_grid, title, look_style(Look::DialogBorder));
    if (box.width >= 2 && box.height >= 2) {
        grid.draw_lines(Rect{add16(left, 1), add16(top, 1), inner, static_cast<uint16_t>(box.height - 2)}, lines);
    }
    return limit;
}

}  // namespace vw
