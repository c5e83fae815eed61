// Reading a recording for replay, and ordering it by time.
#include "source/loaded_recording.hpp"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "source/agents_name.hpp"
#include "state/json_reader.hpp"
#include "state/session_decoder.hpp"
#include "text/total_order.hpp"

namespace vw {

namespace {

// Calls `each(line, offset)` for every line: split at line feeds, one carriage return before a
// line feed removed; a last line without a line feed counts, nothing after a final one does.
template <typename F>
void for_each_line(std::string_view text, F&& each) {
    size_t start = 0;
    while (start < text.size()) {
        size_t lf = text.find('\n', start);
        size_t end = lf == std::string_view::npos ? text.size() : lf;
        size_t stop = end;
        if (lf != std::string_view::npos && stop > start && text[stop - 1] == '\r') --stop;
        each(text.substr(start, stop - start), start);
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }
}

template <typename T, typename TimeOf>
void sort_by_time(std::vector<T>& items, TimeOf time_of) {
    auto before = [&](const T& a, const T& b) { return total_order_key(time_of(a)) < total_order_key(time_of(b)); };
    // Recordings are nearly always in time order already.
    if (std::is_sorted(items.begin(), items.end(), before)) return;
    std::stable_sort(items.begin(), items.end(), before);
}

// The agent named by the record's grand-parent folder (the agent's folder above its "sessions"
// folder), or "agent" when the path has no grand-parent.
std::string replay_agent_name(const std::filesystem::path& path) {
    std::filesystem::path parent = path.parent_path();
    if (parent.empty() || !parent.has_relative_path()) return "agent";
    std::filesystem::path grand = parent.parent_path();
    if (grand.empty()) return "agent";
    return agent_name(grand);
}

}  // namespace

Result<std::unique_ptr<RecordingBytes>> open_recording(const std::filesystem::path& path) {
    Result<RecordingBytes> opened = RecordingBytes::open(path);
    if (!opened) return Error("can't read " + path_text(path), opened.error().message);
    return std::make_unique<RecordingBytes>(std::move(*opened));
}

LoadedRecording::LoadedRecording(std::vector<Event> events) : events_(std::move(events)) {
    sort_by_time(events_, [](const Event& e) { return e.t; });
}

Result<LoadedRecording> LoadedRecording::load(std::unique_ptr<RecordingBytes> bytes, const std::filesystem::path& path,
                                              const std::function<bool()>& stop_requested,
                                              std::atomic<std::uint64_t>* scanned_bytes) {
    const std::string shown = path_text(path);
    if (Status piped = bytes->read_pipe(stop_requested); !piped)
        return Error("can't read " + shown, piped.error().message);
    // Only each line's time is needed here; the event itself is decoded when handed out.
    Result<RecordingScan> scanned = scan_recording(*bytes, shown, stop_requested, scan_block, 0, scanned_bytes);
    if (!scanned) return Error("can't read " + shown, scanned.error().message);

    LoadedRecording recording;
    if (!scanned->lines.empty()) {
        recording.lines_ = std::move(scanned->lines);
        recording.bytes_ = std::move(bytes);
        // Only an events file has lines that should have been events: a session record's lines
        // are none of them.
        recording.skipped_ = std::move(scanned->skipped);
    } else {
        Result<std::string> text = bytes->read_all();
        if (!text) return Error("can't read " + shown, text.error().message);
        SessionDecoder decoder(replay_agent_name(path), shown);
        JsonReader json;
        std::vector<Event> events;
        for_each_line(*text, [&](std::string_view line, size_t) {
            for (Event& ev : decoder.decode_session_line(json, line)) events.push_back(std::move(ev));
        });
        if (events.empty()) return Error(shown + " has no vorda events or session records");
        recording = LoadedRecording(std::move(events));
    }
    recording.shown_ = shown;
    return recording;
}

void LoadedRecording::move_events(std::size_t from, std::size_t count, std::vector<Event>& out) {
    const auto first = events_.begin() + static_cast<std::ptrdiff_t>(from);
    out.insert(out.end(), std::make_move_iterator(first),
               std::make_move_iterator(first + static_cast<std::ptrdiff_t>(count)));
}

void LoadedRecording::release() {
    bytes_.reset();
    std::vector<RecordingLine>().swap(lines_);
    std::vector<Event>().swap(events_);
}

}  // namespace vw
