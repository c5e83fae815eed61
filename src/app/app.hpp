// The state of one watch run, owned by the run driver and handed to the display: the watch state,
// the source, and what the displays' loops keep about it. Plain data; the loops change it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/action.hpp"
#include "app/navigation.hpp"
#include "app/screen.hpp"
#include "source/event_source.hpp"
#include "state/event.hpp"
#include "state/watch_state.hpp"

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
    WatchState state;                             // everything learnt; its now() ages and times
    EventSource source;                           // where events come from; released with the App
    std::uint64_t tick_count = 0;                 // turns of the dashboard loop; drives animation
    bool paused = false;                          // new events are held instead of applied
    std::vector<Event> held_events;               // arrived while paused, in arrival order
    std::optional<double> ended_at;               // when the source was seen to end
    std::optional<StatusMessage> status_message;  // the footer message

    // Dashboard fields. The screen starts on Agents for an agents directory, else on Overview
    // (`source` is initialised first, being declared first).
    Screen screen = source.kind() == SourceKind::AgentsDir ? Screen::Agents : Screen::Overview;
    Overlay overlay = Overlay::None;             // the dialog over the screen
    bool failures_only = false;                  // show only retries and failures
    std::optional<std::string> function_filter;  // the function whose calls the Calls screen lists
    std::optional<Action> selection;             // the selected row of Overview and Summary
    std::optional<std::string> call_selection;   // call key selected on the Calls screen
    std::optional<std::string> run_selection;    // run key selected on the Agents screen
    std::uint64_t output_scroll = 0;             // Output lines scrolled up from the newest
    std::vector<ClickTarget> targets;            // of the last frame drawn
    std::vector<BackEntry> back_stack;           // the views esc returns to, last on top
    bool mouse = true;                           // mouse capture; off with --no-mouse
    bool quit = false;                           // the dashboard ends
    // Asked for by keys and carried out by the loop, which owns the terminal and the files.
    std::optional<std::string> clipboard;   // text for the terminal's clipboard
    std::optional<FileExport> file_export;  // a file to write

    // A fresh run: a new watch state whose clock starts at `now` (the wall clock).
    App(EventSource src, double now) : state(now), source(std::move(src)) {}
};

}  // namespace vw
