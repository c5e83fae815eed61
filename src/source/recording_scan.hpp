// The first pass over a recording: where each event line lies and its time, found in parts on
// threads of their own and put in play order, and the lines that are not events. The bytes are read block by block,
// never held whole.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "source/recording_bytes.hpp"
#include "state/event_decoder.hpp"
#include "state/skipped_lines.hpp"
#include "sys/error.hpp"

namespace vw {

// An event line: where it lies (its carriage return, if any, left out) and its event's time.
struct RecordingLine {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    double t = 0;
};

// The bytes a scan reads at a time, unless told otherwise.
inline constexpr std::size_t scan_block = std::size_t{1} << 20;

struct RecordingScan {
    std::vector<RecordingLine> lines;  // in play order: by time, then by place in the file
    SkippedLines skipped;              // lines that are not events (blank ones aside)
};

// Lines are split at line feeds, one carriage return before a line feed dropped; a last line
// without a line feed counts, nothing after a final one does. `skipped` names the source as
// `shown`. Errors: "the file is not valid UTF-8", "interrupted" (`stop_requested`, asked between
// blocks on the calling thread), or the system's error text. `block` is the bytes read at a time;
// `parts` the parts scanned side by side (0: one per processor, for a recording big enough).
// `scanned`, when given, counts up the bytes of the lines scanned so far, for a progress display.
Result<RecordingScan> scan_recording(const RecordingBytes& bytes, const std::string& shown,
                                     const std::function<bool()>& stop_requested = {}, std::size_t block = scan_block,
                                     std::size_t parts = 0, std::atomic<std::uint64_t>* scanned = nullptr);

}  // namespace vw
