// Replay: loading a recording, ordering it by time, and the replay clock.
#include "source/replay.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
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
#include "source/file_bytes.hpp"
#include "state/bulk_utf8.hpp"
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

// How many parts to scan a recording of `bytes` in: one per processor, but none smaller than a
// few megabytes, where starting a thread would cost more than it saves.
size_t scan_parts(size_t bytes) {
    constexpr size_t min_part = size_t{4} << 20;
    const size_t processors = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<size_t>(bytes / min_part, 1, std::min<size_t>(processors, 16));
}

// `text` cut into at most `count` parts of about equal size, each ending just after a line feed
// (the last at the end of the text), so that every line lies whole in one part.
std::vector<std::string_view> split_at_line_feeds(std::string_view text, size_t count) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 1; i < count && start < text.size(); ++i) {
        const size_t target = std::max(start, text.size() / count * i);
        const size_t lf = text.find('\n', target);
        if (lf == std::string_view::npos) break;
        parts.push_back(text.substr(start, lf + 1 - start));
        start = lf + 1;
    }
    if (start < text.size() || parts.empty()) parts.push_back(text.substr(start));
    return parts;
}

// At least the number of lines for_each_line finds in `text`.
size_t line_count(std::string_view text) {
    // memchr's vector search beats a byte count, which the compiler widens to 64-bit sums.
    size_t count = 1;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    while (at < end) {
        const void* lf = std::memchr(at, '\n', static_cast<size_t>(end - at));
        if (lf == nullptr) break;
        ++count;
        at = static_cast<const char*>(lf) + 1;
    }
    return count;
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

Result<Replay> load_replay(const std::filesystem::path& path, double speed,
                           const std::function<bool()>& stop_requested) {
    const std::string shown = path_text(path);
    Result<FileBytes> read = read_file_bytes(path, stop_requested);
    if (!read) return Error("can't read " + shown, read.error().message);
    if (!is_bulk_utf8(read->view())) return Error("can't read " + shown, "the file is not valid UTF-8");

    Replay replay;
    replay.speed = speed;
    replay.text_ = std::move(*read);
    const std::string_view text = replay.text();
    std::vector<Replay::Line>& lines = replay.lines_;

    // Only each line's time is needed here; the event itself is decoded when handed out. A big
    // recording is scanned in parts on separate threads, each with its own decoder. Each part
    // writes into its own stretch of `lines`, as long as its count of lines, so that no list
    // grows or is copied; the stretches are closed up afterwards.
    const std::vector<std::string_view> parts = split_at_line_feeds(text, scan_parts(text.size()));
    std::vector<size_t> first(parts.size() + 1, 0);
    for (size_t i = 0; i < parts.size(); ++i) first[i + 1] = first[i] + line_count(parts[i]);
    lines.resize(first.back());
    std::vector<size_t> found(parts.size(), 0);
    std::vector<SkippedLines> skipped(parts.size());
    auto scan = [&](size_t i, EventDecoder& decoder) {
        const size_t base = static_cast<size_t>(parts[i].data() - text.data());
        Replay::Line* out = lines.data() + first[i];
        size_t n = 0;
        // Every part but the last ends with a line feed, so the parts before this one hold
        // first[i] - i lines (line_count counts one more than the line feeds).
        std::uint64_t number = first[i] - i;
        for_each_line(parts[i], [&](std::string_view line, size_t offset) {
            ++number;
            if (std::optional<double> t = decoder.event_line_time(line, replay.slack_after(line))) {
                out[n++] = Replay::Line{base + offset, line.size(), *t};
            } else if (skipped[i].wants_reason()) {
                if (std::optional<std::string> reason = decoder.skip_reason(line)) skipped[i].note(number, *reason);
            } else if (!trim_white_space(line).empty()) {
                skipped[i].note(number, {});
            }
        });
        found[i] = n;
    };
    std::vector<std::thread> threads;
    threads.reserve(parts.size());  // no allocation failure while threads run
    for (size_t i = 1; i < parts.size(); ++i) {
        try {
            threads.emplace_back([&scan, i] {
                EventDecoder decoder;
                scan(i, decoder);
            });
        } catch (const std::system_error&) {
            // No thread to be had: this part is scanned here instead.
            EventDecoder decoder;
            scan(i, decoder);
        }
    }
    scan(0, replay.decoder_);
    for (std::thread& thread : threads) thread.join();
    size_t end = found[0];
    for (size_t i = 1; i < parts.size(); ++i) {
        std::copy_n(lines.begin() + static_cast<std::ptrdiff_t>(first[i]), found[i],
                    lines.begin() + static_cast<std::ptrdiff_t>(end));
        end += found[i];
    }
    lines.resize(end);

    if (!lines.empty()) {
        replay.from_lines_ = true;
        // Only an events file has lines that should have been events: a session record's lines
        // are none of them.
        replay.skipped = SkippedLines(shown);
        for (const SkippedLines& part : skipped) replay.skipped.add(part);
        // By time, then by place in the file (unique): the order of a stable sort by time, without
        // the stable sort's buffer of half the list.
        auto before = [](const Replay::Line& a, const Replay::Line& b) {
            const std::int64_t ka = total_order_key(a.t);
            const std::int64_t kb = total_order_key(b.t);
            return ka != kb ? ka < kb : a.offset < b.offset;
        };
        // Recordings are nearly always in time order already.
        if (!std::is_sorted(lines.begin(), lines.end(), before)) std::sort(lines.begin(), lines.end(), before);
        replay.total = lines.size();
    } else {
        std::vector<Replay::Line>().swap(lines);
        SessionDecoder decoder(replay_agent_name(path), shown);
        JsonReader json;
        for_each_line(text, [&](std::string_view line, size_t) {
            for (Event& ev : decoder.decode_session_line(json, line)) replay.events_.push_back(std::move(ev));
        });
        if (replay.events_.empty()) return Error(shown + " has no vorda events or session records");
        sort_by_time(replay.events_, [](const Event& e) { return e.t; });
        replay.total = replay.events_.size();
        // The decoded events carry all they need; the text is no longer used.
        replay.text_.reset();
    }
    replay.remaining = replay.total;
    replay.clock = replay.t_at(0);
    return replay;
}

namespace {

// A line of a recording is parsed where it lies.
static_assert(FileBytes::min_slack >= json_padding);

// A line at least this long gives back its pages of the text once it has been parsed for handing
// out: a huge field is then never held by the text, the parser and the Event all at once.
constexpr size_t kGiveBackBytes = size_t{1} << 20;

// Decodes a line of the text that is followed by `slack` readable bytes, giving back the line's
// pages once parsed when it is huge. Each line is handed out once, so its bytes are not read again.
std::optional<Event> decode_handed_out(EventDecoder& decoder, std::string_view line, size_t slack) {
    return decoder.parse_event_line(line, slack, [line] {
        if (line.size() >= kGiveBackBytes) FileBytes::give_back(line);
    });
}

}  // namespace

// Lines decoded ahead per batch, and batches that may wait decoded: memory stays at a few
// thousand events however long the recording.
constexpr size_t kPrefetchBatch = 2048;
constexpr size_t kPrefetchDepth = 4;

struct Replay::Prefetch {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<std::optional<Event>>> ready;  // batches in play order
    bool stop = false;
    std::vector<std::optional<Event>> front;  // the batch being handed out (consumer only)
    size_t front_at = 0;
    std::thread thread;

    // Decodes lines [from, to) of the list, in order, in batches; `slack` readable bytes follow
    // the end of `text`.
    void run(std::string_view text, size_t slack, const Replay::Line* lines, size_t from, size_t to) {
        EventDecoder decoder;
        for (size_t at = from; at < to;) {
            std::vector<std::optional<Event>> batch;
            const size_t end = std::min(to, at + kPrefetchBatch);
            batch.reserve(end - at);
            for (; at < end; ++at) {
                const Replay::Line& l = lines[at];
                batch.push_back(decode_handed_out(decoder, text.substr(l.offset, l.length),
                                                  text.size() - (l.offset + l.length) + slack));
            }
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return stop || ready.size() < kPrefetchDepth; });
            if (stop) return;
            ready.push_back(std::move(batch));
            changed.notify_all();
        }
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

void Replay::hand_out_line(size_t index, std::vector<Event>& out) {
    const Line& l = lines_[index];
    if (!prefetch_ && index == next_ && lines_.size() - index >= 2 * kPrefetchBatch) {
        auto prefetch = std::make_unique<Prefetch>();
        try {
            prefetch->thread =
                std::thread([p = prefetch.get(), text = text(), slack = text_.slack(), lines = lines_.data(), index,
                             end = lines_.size()] { p->run(text, slack, lines, index, end); });
            prefetch_ = std::move(prefetch);
        } catch (const std::system_error&) {
            // No thread to be had: every line is decoded here.
        }
    }
    if (prefetch_) {
        Prefetch& p = *prefetch_;
        if (p.front_at == p.front.size()) {
            std::unique_lock lock(p.mutex);
            p.changed.wait(lock, [&] { return !p.ready.empty(); });
            p.front = std::move(p.ready.front());
            p.ready.pop_front();
            p.front_at = 0;
            p.changed.notify_all();
        }
        std::optional<Event>& ev = p.front[p.front_at++];
        if (ev) out.push_back(std::move(*ev));
        return;
    }
    // The line decoded when it was loaded, and decoding is a pure function of the line.
    const std::string_view line = text().substr(l.offset, l.length);
    if (std::optional<Event> ev = decode_handed_out(decoder_, line, slack_after(line))) {
        out.push_back(std::move(*ev));
    }
}

double Replay::t_at(size_t index) const { return from_lines_ ? lines_[index].t : events_[index].t; }

void Replay::hand_out(size_t count, std::vector<Event>& out) {
    out.reserve(out.size() + count);
    for (size_t i = next_; i < next_ + count; ++i) {
        if (from_lines_) {
            hand_out_line(i, out);
        } else {
            out.push_back(std::move(events_[i]));
        }
    }
    next_ += count;
    remaining -= count;
    if (remaining == 0) {
        // A finished replay keeps only its counts and clock.
        prefetch_.reset();
        text_.reset();
        std::vector<Line>().swap(lines_);
        std::vector<Event>().swap(events_);
    }
}

std::vector<Event> replay_poll(Replay& replay, Replay::Clock::time_point now, size_t max_events) {
    std::vector<Event> out;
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
