// A recording read for replay: its events in play order (by time, file order among equal times),
// as the event lines of an events file, read again and decoded only when handed out, or as the
// events of a session record, decoded as it is read.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "source/recording_bytes.hpp"
#include "source/recording_scan.hpp"
#include "state/event.hpp"
#include "state/skipped_lines.hpp"
#include "sys/error.hpp"

namespace vw {

// Opens the recording at `path`. Error: "can't read {path}" (the system's error). A named pipe
// is opened without waiting: the load reads it.
Result<std::unique_ptr<RecordingBytes>> open_recording(const std::filesystem::path& path);

class LoadedRecording {
public:
    // Nothing to play.
    LoadedRecording() = default;

    // Scans the opened `bytes` of `path` (a named pipe read to its end first) for its event lines
    // or, when no line is an event line, reads it as a session record. Errors: "can't read {path}"
    // (cause: the system's error, or invalid UTF-8) and "{path} has no vorda events or session
    // records". `stop_requested` is asked between blocks (and every 100 ms while a pipe waits for
    // a writer or for data) whether to give up; `scanned`, when given, counts the bytes scanned.
    static Result<LoadedRecording> load(std::unique_ptr<RecordingBytes> bytes, const std::filesystem::path& path,
                                        const std::function<bool()>& stop_requested = {},
                                        std::atomic<std::uint64_t>* scanned = nullptr);

    // Events decoded already, put in play order.
    explicit LoadedRecording(std::vector<Event> events);

    // Events to play.
    std::size_t size() const { return has_lines() ? lines_.size() : events_.size(); }
    // The time of the event at `index` in play order.
    double t_at(std::size_t index) const { return has_lines() ? lines_[index].t : events_[index].t; }

    // Whether the events are an events file's lines, to be decoded from bytes() when handed out.
    bool has_lines() const { return !lines_.empty(); }
    std::span<const RecordingLine> lines() const { return lines_; }
    // The events file; only while it has lines. Its address stays as the recording is moved.
    const RecordingBytes& bytes() const { return *bytes_; }

    // Moves the decoded events [from, from + count) to the end of `out`.
    void move_events(std::size_t from, std::size_t count, std::vector<Event>& out);

    // The lines of an events file that were not events (a session record's lines are none).
    SkippedLines& skipped() { return skipped_; }
    const SkippedLines& skipped() const { return skipped_; }

    // The recording's path, as errors show it.
    const std::string& shown() const { return shown_; }

    // Frees the events, the lines and the file, once everything is played; the rest stays.
    void release();

private:
    std::unique_ptr<RecordingBytes> bytes_;
    std::vector<RecordingLine> lines_;
    std::vector<Event> events_;
    SkippedLines skipped_;
    std::string shown_;
};

}  // namespace vw
