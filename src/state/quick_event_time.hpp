// The time of an events-file line found by one pass over its bytes, without building a value
// tree: the replay orders a whole recording by time before it plays it, and building a tree for
// every line only to read "t" cost most of that pass.
#pragma once

#include <optional>
#include <string_view>

namespace vw {

// The "t" that EventDecoder::event_line_time gives the line, known to be valid UTF-8 (its bytes
// are not checked again here), when this quick reading can tell it; absent when it cannot (the
// line is then read the full way). It tells only for a line that is one JSON object from its
// first byte to its last, of a known event, whose member names "t", "v" and "event" are written
// without escapes, with "t" a non-negative number of ordinary size or no number at all, and "v" 1
// or no number at all: every line written by vorda, and never a line that the full reading would
// skip or time otherwise.
std::optional<double> quick_event_time(std::string_view line);

}  // namespace vw
