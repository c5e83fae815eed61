/*
 * Moves on the Timeline change three things kept in the App: the selected row's key, the list's
 * scroll, and the window with its follow flag. A move resolves the stored key to a position in the
 * filtered rows and stores a key again, so the selection holds its row when positions shift. While
 * following, the stored window is not read: moves start from the window the last frame drew, and
 * storing a new one ends following.
 */
#include "app/timeline_moves.hpp"

#include <optional>

#include "app/input_handling.hpp"
#include "app/list_moves.hpp"
#include "app/search.hpp"

namespace vw {

namespace {

// What the last frame drew of the Timeline; none when it showed something else.
const TimelineFrame* drawn(const App& app) {
    if (app.view.screen != Screen::Timeline || app.view.overlay != Overlay::None || app.view.timeline.columns == 0) {
        return nullptr;
    }
    return &app.view.timeline;
}

// The rows shown keep `at` among them: the list scrolls by as little as it takes.
void keep_in_view(App& app, std::size_t at) {
    const TimelineFrame* frame = drawn(app);
    std::size_t top = frame != nullptr ? frame->top : app.timeline.rows.scroll;
    const std::size_t shown = frame != nullptr ? frame->shown : 0;
    if (at < top) top = at;
    // With top 10 and 20 rows shown, position 35 gives top 16, making it the last row shown.
    // Without a drawn frame `shown` is 0, and only scrolling up applies.
    if (shown > 0 && at >= top + shown) top = at - shown + 1;
    app.timeline.rows.scroll = top;
}

// The window stands where it is put: following stops.
void stand(App& app, const TimeWindow& window) {
    app.timeline.follow = false;
    app.timeline.window = window;
}

// After the window moved: a current row the window does not show gives way to the first row it
// shows, if any does.
void keep_selection_in_window(App& app) {
    const TimelineRows& rows = timeline_rows(app);
    const std::optional<std::size_t> at = current_timeline_position(rows, app.timeline.rows.selected);
    if (!at) return;
    const TimeWindow& w = app.timeline.window;
    const double now = app.state.now();
    // Checked row by row because around() only bounds the candidates: a short row that ended
    // before the window can sit after a long one still reaching into it, and a row starting
    // exactly at the window's end is included too.
    const auto shows = [&](const TimelineRow& r) { return r.start < w.end() && r.end_at(now) >= w.start; };
    std::size_t chosen = *at;
    if (!shows(rows.rows()[chosen])) {
        const auto [first, last] = rows.around(w.start, w.end());
        for (std::size_t i = first; i < last; ++i) {
            if (shows(rows.rows()[i])) {
                chosen = i;
                break;
            }
        }
    }
    // Written only on a change, so an unset selection goes on meaning the newest row.
    if (chosen != *at) app.timeline.rows.selected = rows.rows()[chosen].key();
    keep_in_view(app, chosen);
}

}  // namespace

const TimelineRows& timeline_rows(const App& app) {
    return app.cache.timeline(app.state, app.function_filter, app.failures_only, active_search(app));
}

const TimelineRows& all_timeline_rows(const App& app) { return app.cache.all_timeline(app.state); }

TimeWindow timeline_window(const App& app, std::uint16_t columns) {
    if (!app.timeline.follow) return app.timeline.window;
    const double now = app.state.now();
    return following_window(app.state.first_time().value_or(now), now, columns);
}

void move_on_timeline(App& app, bool up, std::uint64_t n) {
    const TimelineRows& rows = timeline_rows(app);
    const std::optional<std::size_t> at = current_timeline_position(rows, app.timeline.rows.selected);
    if (!at) {
        app.timeline.rows.selected.reset();
        return;
    }
    select_timeline_row(app, moved(*at, rows.size(), up, n));
}

void select_timeline_row(App& app, std::size_t position) {
    // `position` must be below the row count: it is not checked here.
    const TimelineRow& row = timeline_rows(app).rows()[position];
    app.timeline.rows.selected = row.key();
    keep_in_view(app, position);
    // A row whose start the window does not show brings the window to it.
    if (const TimelineFrame* frame = drawn(app)) {
        const TimeWindow window = app.timeline.follow ? frame->window : app.timeline.window;
        const TimeWindow to = brought_to(window, row.start);
        // Following survives a move to a row whose start needs no change of window.
        if (!(to == window)) stand(app, to);
    }
}

void timeline_end(App& app) {
    const TimelineRows& rows = timeline_rows(app);
    const std::optional<std::size_t> at = current_timeline_position(rows, app.timeline.rows.selected);
    // With nothing selected the newest row is already current, so a single End is enough. Clearing
    // the key lets rows that arrive later become current.
    if (!at || *at + 1 == rows.size()) {
        app.timeline.rows.selected.reset();
        app.timeline.follow = true;
        if (at) keep_in_view(app, *at);
        return;
    }
    move_on_timeline(app, false, move_all);
}

void zoom_timeline(App& app, bool in) {
    const TimelineFrame* frame = drawn(app);
    if (frame == nullptr) return;
    const TimeWindow window = app.timeline.follow ? frame->window : app.timeline.window;
    const TimelineRows& rows = timeline_rows(app);
    const std::optional<std::size_t> at = current_timeline_position(rows, app.timeline.rows.selected);
    // A window starting at 100 with a span of 60 and no rows zooms around 130.
    const double anchor = at ? rows.rows()[*at].start : window.start + window.span / 2;
    stand(app, zoomed(window, anchor, in, frame->columns));
    keep_selection_in_window(app);
}

void pan_timeline(App& app, bool later) {
    const TimelineFrame* frame = drawn(app);
    if (frame == nullptr) return;
    const TimeWindow window = app.timeline.follow ? frame->window : app.timeline.window;
    // Stored before the selection is adjusted, which reads the window from the App.
    stand(app, panned(window, later));
    keep_selection_in_window(app);
}

}  // namespace vw
