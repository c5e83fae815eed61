// The run report as a JSON document, for scripts and CI: the same figures as the text report,
// as numbers (seconds as floats) rather than formatted texts, and names as they were received.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "state/watch_state.hpp"

namespace vw {

// What the report needs beyond the watch state: facts of the run's end that the state does not
// hold.
struct ReportEnd {
    std::string_view head_suffix;   // appended to the head line, as for the text report
    std::string_view closing;       // e.g. "the program exited 0"; empty for sources with none
    std::uint32_t exit_status = 0;  // vorda-watch's own exit status
    bool show_wall_time = false;    // the text report's form of the head line
    std::uint64_t skipped_lines = 0;
};

// The document (schema version 1, described in the README), ended by a line feed. Texts from the
// events are written as received, escaped for JSON; invalid UTF-8 in them becomes U+FFFD.
std::string report_json(const WatchState& state, const ReportEnd& end);

}  // namespace vw
