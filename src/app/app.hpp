// The state of one watch run, owned by the run driver and handed to the display: the watch state,
// the source, and what the displays' loops keep about it. Plain data; the loops change it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/action.hpp"
#include "app/frame_view.hpp"
#include "app/list_state.hpp"
#include "app/navigation.hpp"
#include "app/screen.hpp"
#include "app/view_cache.hpp"
#include "source/event_source.hpp"
#include "state/event.hpp"
#include "state/watch_state.hpp"
#include "summary/compare_figures.hpp"
#include "summary/function_order.hpp"

namespace vw {

// An instant of the monotonic clock, read by the loops and passed down.
using MonoTime = std::chrono::steady_clock::time_point;

// The footer message and the monotonic instant it was set, for its expiry.
struct StatusMessage {
    std::string text;
    MonoTime set_at;
};

// A call or run to be written to a new file in the current folder, for the loop to carry out.
struct FileExport {
    std::string what;  // "call {key}" or "run {key}", for the status message
    std::string stem;  // the file name without ".json"
    std::string json;
};

struct App {
    // Core fields, shared by every display.
    WatchState state;              // everything learnt; its now() ages and times
    EventSource source;            // where events come from; released with the App
    std::uint64_t tick_count = 0;  // turns of the dashboard loop; drives animation
    // Counted up by the loop's entry points (handle_key, handle_mouse, and a tick that took in
    // events, ended the run or dropped the status) whenever they may have changed the App, so that
    // a turn that counts nothing new need not draw. The state counts its own changes.
    std::uint64_t changes = 0;
    bool paused = false;             // new events are held instead of applied
    std::vector<Event> held_events;  // arrived while paused, in arrival order
    std::size_t held_bytes = 0;      // what the held events take (event_bytes)
    // When the source was seen to end, on its clock, paused or not: what the run measures ends
    // there, although the dashboard tells of the end only once no event is held.
    std::optional<double> ended_at;
    bool end_shown = false;                       // the dashboard has told of the end
    std::optional<StatusMessage> status_message;  // the footer message
    // A backlog being taken in over several turns: where its reading started and the length known
    // then (bytes of a file, events of a replay).
    std::optional<Progress> catch_up;

    // Dashboard fields. The screen starts on Agents for an agents directory, else on Overview
    // (`source` is initialised first, being declared first).
    Screen screen = source.kind() == SourceKind::AgentsDir ? Screen::Agents : Screen::Overview;
    Overlay overlay = Overlay::None;             // the dialog over the screen
    bool failures_only = false;                  // show only retries and failures
    std::optional<std::string> function_filter;  // the function whose calls the Calls screen lists
    std::vector<ClickTarget> targets;            // of the last frame drawn
    std::vector<BackEntry> back_stack;           // the views esc returns to, last on top
    bool mouse = true;                           // mouse capture; off with --no-mouse
    bool quit = false;                           // the dashboard ends
    // What the frames take from the whole run, built again only when the state changed; kept
    // here so that drawing, which reads the App, can reuse it.
    mutable ViewCache cache;

    // The lists and scrolled views, each with its own state (list_state.hpp), moved by the moves of
    // list_moves.hpp:
    // - the selected row of the Overview and of the Summary, one for both so that a row stays
    //   selected across them; scroll: the first report line the Summary shows;
    // - the Calls screen's calls: the selected call (else the first listed), and open when it is
    //   shown in full, scrolled by scroll;
    // - the Agents screen's runs: the selected run (else the first listed);
    // - the current run's steps: selected (a cursor over them) while Enter has taken the focus into
    //   them, and open when Enter again shows the step under the cursor in full, scrolled by scroll;
    // - the Output screen: the lines scrolled up from the newest;
    // - the help dialog;
    // - the Timeline's rows and time window.
    // Esc comes back one level at a time. Read the steps and the call through selected_step and
    // open_call (selection_lists.hpp).
    ListState<RowKey> rows;
    ListState<std::string> calls;
    ListState<std::string> runs;
    ListState<std::size_t> steps;
    ScrollState output;
    ScrollState help;
    TimelineState timeline;

    // The search of the Calls and Agents lists: the text kept with Enter, and the prompt's text
    // while it is open (the lists follow what is typed at once).
    std::optional<std::string> search;
    std::optional<std::string> search_prompt;
    std::size_t search_cursor = 0;  // the prompt's cursor: a byte offset into its text

    FunctionOrder function_order = FunctionOrder::FirstSeen;  // the function tables' order ("s")
    std::optional<SideFigures> baseline;                      // --baseline: compared on the Summary
    FrameView view;                                           // of the last frame drawn

    // Asked for by keys and carried out by the loop, which owns the terminal and the files.
    std::optional<std::string> clipboard;   // text for the terminal's clipboard
    std::optional<FileExport> file_export;  // a file to write
    // Stop requests for a launched program (Ctrl+C, the quit dialog), in the order made: the
    // first interrupts it, the next kills it (request_stop).
    std::uint32_t stop_requests = 0;
    bool redraw = false;  // Ctrl+L: the whole screen sent again at the next frame

    // A fresh run: a new watch state whose clock starts at `now` (the wall clock), freeing what it
    // compacts away where the source wants it freed.
    App(EventSource src, double now) : state(now), source(std::move(src)) {
        state.send_compacted_calls_to(compacted_calls_sink(source));
    }
};

}  // namespace vw
