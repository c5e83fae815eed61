// Replay: loading a recording, ordering it by time, and the replay clock.
#include "source/replay.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "source/agents_name.hpp"
#include "source/replay_load.hpp"
#include "state/event_decoder.hpp"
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

bool plays_all_at_once(double speed) { return !(speed > 0) || !std::isfinite(speed); }

Result<std::unique_ptr<RecordingBytes>> open_recording(const std::filesystem::path& path) {
    Result<RecordingBytes> opened = RecordingBytes::open(path);
    if (!opened) return Error("can't read " + path_text(path), opened.error().message);
    return std::make_unique<RecordingBytes>(std::move(*opened));
}

Result<Replay> load_replay(const std::filesystem::path& path, double speed,
                           const std::function<bool()>& stop_requested) {
    Result<std::unique_ptr<RecordingBytes>> bytes = open_recording(path);
    if (!bytes) return bytes.error();
    return load_replay(std::move(*bytes), path, speed, stop_requested);
}

Result<Replay> load_replay(std::unique_ptr<RecordingBytes> bytes, const std::filesystem::path& path, double speed,
                           const std::function<bool()>& stop_requested, std::atomic<std::uint64_t>* scanned_bytes) {
    const std::string shown = path_text(path);
    if (Status piped = bytes->read_pipe(stop_requested); !piped)
        return Error("can't read " + shown, piped.error().message);
    // Only each line's time is needed here; the event itself is decoded when handed out.
    Result<RecordingScan> scanned = scan_recording(*bytes, shown, stop_requested, scan_block, 0, scanned_bytes);
    if (!scanned) return Error("can't read " + shown, scanned.error().message);

    Replay replay;
    replay.speed = speed;
    replay.shown_ = shown;
    std::vector<RecordingLine>& lines = replay.lines_;
    lines = std::move(scanned->lines);
    if (!lines.empty()) {
        replay.from_lines_ = true;
        replay.bytes_ = std::move(bytes);
        // Only an events file has lines that should have been events: a session record's lines
        // are none of them.
        replay.skipped = std::move(scanned->skipped);
        replay.total = lines.size();
    } else {
        std::vector<RecordingLine>().swap(lines);
        Result<std::string> text = bytes->read_all();
        if (!text) return Error("can't read " + shown, text.error().message);
        SessionDecoder decoder(replay_agent_name(path), shown);
        JsonReader json;
        for_each_line(*text, [&](std::string_view line, size_t) {
            for (Event& ev : decoder.decode_session_line(json, line)) replay.events_.push_back(std::move(ev));
        });
        if (replay.events_.empty()) return Error(shown + " has no vorda events or session records");
        sort_by_time(replay.events_, [](const Event& e) { return e.t; });
        replay.total = replay.events_.size();
    }
    replay.remaining = replay.total;
    replay.clock = replay.t_at(0);
    return replay;
}

namespace {

// Decodes the line at `line`, read through `window`, into `out`, a new Event, giving back the
// line's memory once parsed when it was huge; false when it gives no event. Each line is handed
// out once, so its bytes are not read again.
bool decode_handed_out(EventDecoder& decoder, LineWindow& window, const RecordingLine& line, Event& out) {
    const std::string_view text = window.read(line.offset, line.length);
    // A line that cannot be read whole gives no event; the window tells whether the file changed.
    if (text.size() != line.length) return false;
    return decoder.parse_event_line_into(out, text, {.slack = line_slack}, [&window] { window.release_alone(); });
}

}  // namespace

// Lines decoded ahead per batch, and batches that may wait decoded: memory stays at a few
// thousand events however long the recording. A slice of a poll takes 4096 events at most, so a
// whole batch usually changes hands at once, without moving its events one by one.
constexpr size_t prefetch_batch = 4096;
constexpr size_t prefetch_depth = 3;

// Decodes the lines of the list in batches, in play order, on a thread of its own; the taking
// thread decodes a batch too when it would otherwise wait, so that neither core idles while the
// other works. Batches are claimed in order and taken in order, whoever decoded them.
struct Replay::Prefetch {
    // The events of consecutive lines: `lines` lines, of which those at `gaps` (ascending, from
    // the batch's first line) gave no event.
    struct Batch {
        std::vector<Event> events;
        std::vector<std::uint32_t> gaps;
        size_t lines = 0;
        bool by_taker = false;  // decoded on the taking thread
        // The recording could not be read (it changed): the batch ends the replay.
        std::optional<Error> error;
    };

    const RecordingBytes* bytes = nullptr;
    const RecordingLine* lines = nullptr;
    size_t from = 0;     // the list's first line to decode
    size_t to = 0;       // and the end
    size_t batches = 0;  // batches in [from, to)

    std::mutex mutex;
    std::condition_variable changed;
    // Batches consumed.. onwards, as claimed: empty until decoded.
    std::deque<std::optional<Batch>> slots;
    size_t consumed = 0;  // batches taken
    size_t claimed = 0;   // batches claimed for decoding
    // Vectors of events already applied, given back to be emptied here and decoded into again.
    std::vector<std::vector<Event>> spent;
    // Contents of calls compacted away, given back to be freed here.
    std::vector<std::vector<CallRecord>> retired;
    bool stop = false;
    // The batch being handed out, and how far (taker only).
    Batch front;
    size_t front_line = 0;
    size_t front_event = 0;
    size_t front_gap = 0;
    bool handed_by_taker = false;  // the last events handed out include some decoded by the taker
    std::thread thread;

    Prefetch(const RecordingBytes& b, const RecordingLine* l, size_t first, size_t end)
        : bytes(&b), lines(l), from(first), to(end), batches((end - first + prefetch_batch - 1) / prefetch_batch) {}

    // Decodes batch `k` into `batch`, whose vector may hold events to be freed first.
    void decode(size_t k, EventDecoder& decoder, LineWindow& window, Batch& batch) const {
        // The texts of applied events were made on the decoding thread: freed there, they go back
        // to its own heap for the next batch, and the vector's room needs no new pages.
        batch.events.clear();
        const size_t at = from + k * prefetch_batch;
        batch.lines = std::min(to, at + prefetch_batch) - at;
        batch.events.reserve(batch.lines);
        // A batch's lines lie close together in a recording written about in time order: read
        // them in one go, and no more than them.
        std::uint64_t first = std::numeric_limits<std::uint64_t>::max();
        std::uint64_t end = 0;
        for (size_t i = at; i < at + batch.lines; ++i) {
            first = std::min(first, lines[i].offset);
            end = std::max(end, lines[i].offset + lines[i].length);
        }
        window.expect(first, end);
        for (size_t i = 0; i < batch.lines; ++i) {
            // Decoded in its place in the batch (room is reserved), never moved there.
            if (!decode_handed_out(decoder, window, lines[at + i], batch.events.emplace_back())) {
                batch.events.pop_back();
                if (const Error* failed = window.error()) {
                    batch.error = *failed;
                    return;
                }
                batch.gaps.push_back(static_cast<std::uint32_t>(i));
            }
        }
    }

    // Files a decoded batch in its slot (lock held).
    void file(size_t k, Batch&& batch) {
        const size_t slot = k - consumed;
        if (slots.size() <= slot) slots.resize(slot + 1);
        slots[slot] = std::move(batch);
        changed.notify_all();
    }

    // The decoding thread: claims and decodes batches while fewer than the depth wait.
    void run() {
        EventDecoder decoder;
        LineWindow window(*bytes);
        std::vector<std::vector<CallRecord>> freeing;
        for (;;) {
            Batch batch;
            size_t k = 0;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stop || claimed == batches || claimed - consumed < prefetch_depth; });
                if (stop || claimed == batches) return;
                k = claimed++;
                if (!spent.empty()) {
                    batch.events.swap(spent.back());
                    spent.pop_back();
                }
                freeing.swap(retired);
            }
            freeing.clear();
            decode(k, decoder, window, batch);
            std::lock_guard lock(mutex);
            file(k, std::move(batch));
        }
    }

    // Appends the events of the next `count` lines to `out`; while the next batch is not ready,
    // decodes the next unclaimed one here with `decoder` and `window`, or waits. Stops at a batch
    // that could not be read, with its error.
    Status take(size_t count, std::vector<Event>& out, EventDecoder& decoder, LineWindow& window) {
        handed_by_taker = false;
        while (count > 0) {
            if (front_line == front.lines) next_front(decoder, window);
            if (front.error) return *front.error;
            handed_by_taker = handed_by_taker || front.by_taker;
            const size_t taken = std::min(count, front.lines - front_line);
            if (taken == front.lines && out.empty()) {
                out.swap(front.events);
            } else {
                out.reserve(out.size() + taken);
                for (size_t line = front_line; line < front_line + taken; ++line) {
                    if (front_gap < front.gaps.size() && front.gaps[front_gap] == line) {
                        ++front_gap;
                    } else {
                        out.push_back(std::move(front.events[front_event++]));
                    }
                }
            }
            front_line += taken;
            count -= taken;
        }
        return ok_status();
    }

    void next_front(EventDecoder& decoder, LineWindow& window) {
        std::unique_lock lock(mutex);
        for (;;) {
            if (!slots.empty() && slots.front()) {
                front = std::move(*slots.front());
                slots.pop_front();
                ++consumed;
                changed.notify_all();
                front_line = front_event = front_gap = 0;
                return;
            }
            // One batch more than the decoding thread may claim: room for both to work.
            if (claimed < batches && claimed - consumed <= prefetch_depth) {
                const size_t k = claimed++;
                lock.unlock();
                Batch batch;
                batch.by_taker = true;
                decode(k, decoder, window, batch);
                lock.lock();
                file(k, std::move(batch));
                continue;
            }
            changed.wait(lock);
        }
    }

    void give_back(std::vector<Event>& events) {
        // Events decoded here are freed here.
        if (handed_by_taker || events.capacity() < prefetch_batch) return;
        std::lock_guard lock(mutex);
        if (spent.size() < prefetch_depth) spent.push_back(std::move(events));
    }

    void give_back(std::vector<CallRecord>&& calls) {
        if (calls.empty()) return;
        std::lock_guard lock(mutex);
        if (retired.size() < prefetch_depth) retired.push_back(std::move(calls));
    }

    ~Prefetch() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        if (thread.joinable()) thread.join();
    }
};

Replay::Replay() = default;
Replay::Replay(Replay&&) noexcept = default;
Replay& Replay::operator=(Replay&&) noexcept = default;
Replay::~Replay() = default;

void Replay::hand_out_lines(size_t count, std::vector<Event>& out) {
    // Lines already read and decoded ahead are as good as the reads were, but a recording that
    // changed ends the play at the next hand-out whatever is held, so that it always ends alike.
    if (Status same = bytes_->unchanged(); !same) {
        fail(same.error());
        return;
    }
    if (!prefetch_ && lines_.size() - next_ >= 2 * prefetch_batch) {
        auto prefetch = std::make_unique<Prefetch>(*bytes_, lines_.data(), next_, lines_.size());
        try {
            prefetch->thread = std::thread([p = prefetch.get()] { p->run(); });
            prefetch_ = std::move(prefetch);
        } catch (const std::system_error&) {
            // No thread to be had: every line is decoded here.
        }
    }
    // Lines are decoded here when no thread decodes ahead, and by the taker when it would wait.
    if (!window_) window_ = std::make_unique<LineWindow>(*bytes_);
    if (prefetch_) {
        if (Status taken = prefetch_->take(count, out, decoder_, *window_); !taken) fail(taken.error());
        return;
    }
    out.reserve(out.size() + count);
    for (size_t i = next_; i < next_ + count; ++i) {
        if (!decode_handed_out(decoder_, *window_, lines_[i], out.emplace_back())) {
            out.pop_back();
            if (const Error* failed = window_->error()) {
                fail(*failed);
                return;
            }
        }
    }
}

void Replay::fail(const Error& cause) { failure_ = cause.wrap("can't read " + shown_); }

const Error* replay_play_error(const Replay& replay) { return replay.failure_ ? &*replay.failure_ : nullptr; }

void give_back_events(Replay& replay, std::vector<Event>& events) {
    if (replay.prefetch_) replay.prefetch_->give_back(events);
}

void give_back_calls(Replay& replay, std::vector<CallRecord>&& calls) {
    if (replay.prefetch_) replay.prefetch_->give_back(std::move(calls));
}

double Replay::t_at(size_t index) const { return from_lines_ ? lines_[index].t : events_[index].t; }

void Replay::hand_out(size_t count, std::vector<Event>& out) {
    if (from_lines_) {
        hand_out_lines(count, out);
    } else {
        out.insert(out.end(), std::make_move_iterator(events_.begin() + static_cast<std::ptrdiff_t>(next_)),
                   std::make_move_iterator(events_.begin() + static_cast<std::ptrdiff_t>(next_ + count)));
    }
    next_ += count;
    remaining -= count;
    // A recording that can no longer be read as it was scanned plays nothing more.
    if (failure_) remaining = 0;
    if (remaining == 0) {
        // A finished replay keeps only its counts and clock.
        prefetch_.reset();
        window_.reset();
        bytes_.reset();
        std::vector<RecordingLine>().swap(lines_);
        std::vector<Event>().swap(events_);
    }
}

std::vector<Event> replay_poll(Replay& replay, Replay::Clock::time_point now, size_t max_events) {
    std::vector<Event> out;
    if (replay.load && !take_loaded(replay)) return out;
    if (replay.remaining == 0) return out;
    if (!replay.anchor) replay.anchor = Replay::Anchor{replay.t_at(replay.next_), now};

    const bool all_at_once = plays_all_at_once(replay.speed);
    double clock;
    if (replay.until) {
        clock = *replay.until;
    } else if (all_at_once) {
        clock = std::numeric_limits<double>::infinity();
    } else {
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - replay.anchor->instant);
        clock = replay.anchor->t + replay.speed * std::chrono::duration<double>(elapsed).count();
    }
    replay.clock = clock;

    // The events due: `<=` is false for a NaN time, so such an event, and everything after it,
    // stays.
    const size_t limit = static_cast<size_t>(std::min<std::uint64_t>(replay.remaining, max_events));
    size_t due = 0;
    if (clock == std::numeric_limits<double>::infinity() && !std::isnan(replay.t_at(replay.next_)) &&
        !std::isnan(replay.t_at(replay.next_ + limit - 1))) {
        // In the total order negative NaNs come first and positive ones last: when the first and
        // the last are numbers, all between them are.
        due = limit;
    } else {
        while (due < limit && replay.t_at(replay.next_ + due) <= clock) ++due;
    }
    if (due == 0) return out;
    const double last_t = replay.t_at(replay.next_ + due - 1);
    replay.hand_out(due, out);
    if (!replay.until && (replay.remaining == 0 || all_at_once)) replay.clock = last_t;
    return out;
}

}  // namespace vw
