// The one place that puts events and feed entries into words: the text of a feed entry, as the
// Overview's feed shows it, and the plain line of an event, as plain mode prints it.
#pragma once

#include <functional>
#include <string>

#include "state/event.hpp"
#include "state/program_standing.hpp"
#include "state/watch_state.hpp"

namespace vw {

// "attempt 2: too long", "→ 42", "started fix(bug=x)", "read a.py: denied", "finished in 3 steps
// → done", ... made from the entry's facts. Raw: the display cleans the texts in it.
void append_feed_text(std::string& out, const FeedEntry& entry);
std::string feed_text(const FeedEntry& entry);

// Whether the event has a plain line at all; the events without one are never worded. Inline:
// asked of every event a replay plays.
inline bool has_plain_line(const Event& event) {
    switch (event.kind) {
        case EventKind::CallStart:
        case EventKind::AgentReply:
        case EventKind::AgentTool: return false;
        case EventKind::CallAttempt: return !event.ok;
        case EventKind::CallEnd:
        case EventKind::AgentStart:
        case EventKind::AgentStep:
        case EventKind::AgentEnd: return true;
    }
    return false;
}

// Takes the text of a line so far, writes it out and leaves the string empty: a line that shows a
// huge text goes out piece by piece instead of being held whole.
using LineDrain = std::function<void(std::string&)>;

// Appends the plain line of `event`, "{hh}:{mm}:{ss}  {message}" with the event's UTC time of
// day, its untrusted texts cleaned one by one; false, with nothing appended, for the events that
// print nothing. Worded just after the event was applied to `state`, from the texts and names
// where the state now keeps them (the newest feed entry, the run's newest step): the event may
// have moved its texts into the state, and a call that its own end compacted away keeps the
// name it had. Only the event's kind and figures are read from the event itself: the key may
// have moved into the state as well, and the newest feed entry links to the call or run by it.
// Appends into the caller's buffer: a replay prints a million lines. With a `drain`, a long text is
// cleaned in pieces, the line so far drained after each.
bool append_plain_line(std::string& out, const Event& event, const WatchState& state, const LineDrain& drain = {});

// What the run report's head line ends with at the end of a run: for a launched program
// "  ·  the program exited {code}" or "  ·  the program running"; empty for the other sources.
std::string closing_text(const ProgramStanding& program);
// The same words without the separator before them, as the JSON report's "closing" gives them.
std::string closing_words(const ProgramStanding& program);
// What it ends with on the Summary screen: the program's exit once seen, "so far" while it runs.
std::string summary_suffix(const ProgramStanding& program);

}  // namespace vw
