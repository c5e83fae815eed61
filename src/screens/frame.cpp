#include "screens/frame.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "app/action.hpp"
#include "app/selection_lists.hpp"
#include "kit/palette.hpp"
#include "screens/agents_screen.hpp"
#include "screens/calls_screen.hpp"
#include "screens/dialogs.hpp"
#include "screens/footer.hpp"
#include "screens/header.hpp"
#include "screens/output_screen.hpp"
#include "screens/overview_screen.hpp"
#include "screens/summary_screen.hpp"
#include "screens/tabs.hpp"
#include "screens/timeline_screen.hpp"
#include "summary/run_report.hpp"
#include "summary/words.hpp"

namespace vw {

namespace {

std::string separator(uint16_t width) {
    std::string s;
    s.reserve(static_cast<size_t>(width) * 3);
    for (uint16_t i = 0; i < width; ++i) s += "─";
    return s;
}

uint16_t add16(uint16_t a, size_t b) { return static_cast<uint16_t>(std::min<size_t>(a + b, UINT16_MAX)); }

// Where each part of a frame lies, top to bottom: the header, the tab row, a rule, the body, a
// rule, the footer. All but the body take one row.
struct FrameRows {
    // Members are initialised in the order declared and later ones build on earlier ones, so the
    // order must stay. A height of 24 gives footer row 23, bottom rule 22 and 19 body rows from
    // row 3; a height under 5 would wrap the body height round.
    uint16_t header = 0;
    uint16_t tabs = header + 1;
    uint16_t top_rule = tabs + 1;
    uint16_t body = top_rule + 1;
    uint16_t footer;
    uint16_t bottom_rule;
    uint16_t body_height;

    // `height` is at least min_frame_height.
    explicit FrameRows(uint16_t height)
        : footer(static_cast<uint16_t>(height - 1)),
          bottom_rule(static_cast<uint16_t>(footer - 1)),
          body_height(static_cast<uint16_t>(bottom_rule - body)) {}
};

// The view of the screen's body that scrolls, as the screens draw it: an open call or step (when
// there is one to show), the Summary, the output.
Scrolled scrolled_body(const App& app) {
    switch (app.screen) {
        case Screen::Overview: return Scrolled::Nothing;
        case Screen::Agents:
            return app.steps.open && selected_step(app) != nullptr ? Scrolled::Step : Scrolled::Nothing;
        case Screen::Calls: return open_call(app) != nullptr ? Scrolled::Call : Scrolled::Nothing;
        case Screen::Summary: return Scrolled::Summary;
        case Screen::Output: return Scrolled::Output;
        case Screen::Timeline: return Scrolled::Nothing;
    }
    return Scrolled::Nothing;
}

std::vector<ClickTarget> draw_frame_into(const App& app, Grid& grid, Rect area, FrameView& view) {
    // Clipped to the grid, so that the layout below matches what is drawn.
    area.x = std::min(area.x, grid.width());
    area.y = std::min(area.y, grid.height());
    area.width = std::min<uint16_t>(area.width, static_cast<uint16_t>(grid.width() - area.x));
    area.height = std::min<uint16_t>(area.height, static_cast<uint16_t>(grid.height() - area.y));
    grid.clear_rect(area);

    std::vector<ClickTarget> targets;
    const uint16_t width = area.width;
    const uint16_t height = area.height;
    if (width < min_frame_width || height < min_frame_height) {
        grid.draw_wrapped(area, too_small_notice, Style{});
        return targets;
    }
    const FrameRows rows(height);
    const uint16_t body_height = rows.body_height;

    // Pushed in the order of the rows above.
    std::vector<Line> lines;
    lines.reserve(height);
    lines.push_back(header_line(app, width));
    lines.push_back(tab_row(app, width, rows.tabs, targets));
    const std::string rule = separator(width);
    lines.emplace_back(Span::borrowed(rule, Tone::Faint));

    Body body;
    switch (app.screen) {
        case Screen::Overview: body = draw_overview(app, width, body_height); break;
        case Screen::Agents: body = draw_agents(app, width, body_height); break;
        case Screen::Calls: body = draw_calls(app, width, body_height); break;
        case Screen::Summary: {
            // Kept in the App's cache until the frame is drawn: the Summary body borrows its texts.
            // Its tables are laid out to the width beside the lines' three-cell prefix.
            const ReportLines& report =
                app.cache.report(app.state, summary_suffix(program_standing(app.source)), shows_wall_time(app.source),
                                 app.function_order, skipped_line_count(app.source), width - 3u,
                                 app.baseline ? &*app.baseline : nullptr);
            body = summary_body(report, app.rows.selected, body_height, app.rows.scroll);
            view.rows = summary_rows(report);
            view.lines = report.size();
            break;
        }
        case Screen::Output: body = draw_output(app, width, body_height); break;
        case Screen::Timeline: body = draw_timeline(app, width, body_height, view.timeline); break;
    }
    view.body_rows = body_height;
    view.scrolled = scrolled_body(app);
    view.scroll_limit = body.scroll_limit();
    body.set_height(body_height);
    view.screen = app.screen;
    // The Overview's selection moves over the rows drawn, in the order drawn.
    if (app.screen == Screen::Overview) {
        view.rows.reserve(body.targets().size());
        for (const RowTarget& t : body.targets()) {
            if (const RowKey* key = t.action.row_key()) view.rows.push_back(ViewRow{*key, t.row});
        }
        view.lines = body.size();
    }
    for (const RowTarget& t : body.targets()) {
        targets.push_back(ClickTarget{t.action, add16(rows.body, t.row), 0, width});
    }
    for (Line& line : body.lines()) lines.push_back(std::move(line));

    lines.emplace_back(Span::borrowed(rule, Tone::Faint));
    lines.push_back(footer_row(app, width, rows.footer, targets));

    grid.draw_lines(area, lines);

    view.overlay = app.overlay;
    switch (app.overlay) {
        case Overlay::None: break;
        case Overlay::Help:
            view.scrolled = Scrolled::Help;
            view.scroll_limit = draw_dialog(help_dialog(app.mouse), grid, area, targets, app.help.scroll);
            return targets;
        case Overlay::QuitDialog: draw_dialog(quit_dialog(), grid, area, targets); return targets;
    }

    // The rows above were laid out from the frame's corner.
    if (area.x != 0 || area.y != 0) {
        for (ClickTarget& t : targets) {
            t.row = add16(t.row, area.y);
            t.first_column = add16(t.first_column, area.x);
            t.end_column = add16(t.end_column, area.x);
        }
    }
    return targets;
}

}  // namespace

std::vector<ClickTarget> draw_frame(const App& app, Grid& grid, Rect area) {
    FrameView view;
    return draw_frame_into(app, grid, area, view);
}

std::vector<ClickTarget> draw_frame(const App& app, Grid& grid) { return draw_frame(app, grid, grid.area()); }

std::vector<ClickTarget> draw_frame(const App& app, Grid& grid, FrameView& view) {
    // Reset first, since a frame too small to draw sets nothing in it.
    view = FrameView{};
    return draw_frame_into(app, grid, grid.area(), view);
}

}  // namespace vw
