// Decoding a replay's lines ahead, and the hand-over of the batches.
#include "source/replay_prefetch.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "source/batch_queue.hpp"
#include "sys/posix.hpp"

namespace vw {

namespace {

// Batches that may wait decoded, at least.
constexpr std::size_t batches_ahead = 3;

// Batches that may be claimed and not yet taken with `decoders` threads: every decoder busy and
// as many again waiting, batches_ahead at least.
std::size_t batches_in_flight(std::size_t decoders) { return std::max(batches_ahead, decoders + 1); }

// Bytes of recording for each thread that decodes ahead: a small recording plays in a moment
// whatever the threads, and each thread's heap and batch add to its memory.
constexpr std::uint64_t bytes_per_decoder = std::uint64_t{8} << 20;

// Lines a batch holds at least: fewer would cost more in hand-overs than they save in memory.
constexpr std::size_t min_batch = 64;

// Lines a batch holds at most.
constexpr std::size_t max_batch = batch_lines;

// The lines of a batch for `lines` lines in `bytes` bytes with `in_flight` batches decoded or
// waiting at once: those, the one being applied and the poll's own, each event its shell and
// about its line's bytes, take about a sixteenth of the recording's bytes (max_batch at most). A
// small recording is then not replayed in room made for a big one: the state takes about its
// size again, and the whole replay should stay within one and a half times it. A big one
// reaches max_batch all the same.
std::size_t batch_for(std::uint64_t bytes, std::size_t lines, std::size_t in_flight) {
    if (lines == 0) return max_batch;
    const std::uint64_t per_event = sizeof(Event) + bytes / lines;
    const std::uint64_t fits = bytes / 16 / (per_event * (in_flight + 2));
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(fits, min_batch, max_batch));
}

// Tells `window` where `ahead` lie. The lines of a batch lie close together in a recording
// written about in time order: read them in one go, and no more than them.
void expect_lines(LineWindow& window, std::span<const RecordingLine> ahead) {
    std::uint64_t first = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t end = 0;
    for (const RecordingLine& line : ahead) {
        first = std::min(first, line.offset);
        end = std::max(end, line.offset + line.length);
    }
    window.expect(first, end);
}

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

struct ReplayPrefetch::Ahead {
    // The events of consecutive lines: `lines` lines, of which those at `gaps` (ascending, from
    // the batch's first line) gave no event.
    struct Batch {
        std::vector<Event> events;
        std::vector<std::uint32_t> gaps;
        std::size_t lines = 0;
        bool by_taker = false;  // decoded on the taking thread
        // The recording could not be read (it changed): the batch ends the replay.
        std::optional<Error> error;
    };

    // `decoders` threads are to decode batches of `batch` lines.
    Ahead(const RecordingBytes& from, std::span<const RecordingLine> ahead, std::shared_ptr<Recycling> handed_back,
          std::size_t batch, std::size_t decoders)
        : bytes(from),
          lines(ahead),
          recycling(std::move(handed_back)),
          batch_size(batch),
          queue(batches_in_flight(decoders), (ahead.size() + batch - 1) / batch) {}

    Ahead(const Ahead&) = delete;
    Ahead& operator=(const Ahead&) = delete;

    ~Ahead() {
        queue.cancel();
        for (std::thread& thread : threads) thread.join();
        if (recycling) recycling->close();
    }

    const RecordingBytes& bytes;
    std::span<const RecordingLine> lines;  // from the first line decoded ahead
    std::shared_ptr<Recycling> recycling;
    const std::size_t batch_size;
    BatchQueue<Batch> queue;
    std::vector<std::thread> threads;
    // The batch being handed out, and how far (taker only).
    Batch front;
    std::size_t front_line = 0;
    std::size_t front_event = 0;
    std::size_t front_gap = 0;

    // Decodes batch `k` into `batch`, whose vector may hold events to be freed first.
    void decode(std::size_t k, EventDecoder& decoder, LineWindow& window, Batch& batch) const {
        // The texts of applied events were made on the decoding thread: freed there, they go back
        // to its own heap for the next batch, and the vector's room needs no new pages.
        batch.events.clear();
        const std::size_t at = k * batch_size;
        batch.lines = std::min(lines.size(), at + batch_size) - at;
        batch.events.reserve(batch.lines);
        expect_lines(window, lines.subspan(at, batch.lines));
        for (std::size_t i = 0; i < batch.lines; ++i) {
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

    // A decoding thread: decodes the next batch not claimed, one after another, while the
    // queue has room; the queue puts them back in order.
    void run() {
        EventDecoder decoder;
        LineWindow window(bytes);
        while (const std::optional<std::size_t> k = queue.claim()) {
            Batch batch;
            if (recycling) {
                batch.events = recycling->reuse_events();
                (void)recycling->take_calls();  // freed here, where their texts were made
            }
            decode(*k, decoder, window, batch);
            queue.put(*k, std::move(batch));
        }
    }

    // Appends the events of the next `count` lines to `out`; `by_taker` tells whether some were
    // decoded on this thread. Stops at a batch that could not be read, with its error.
    Status take(std::size_t count, std::vector<Event>& out, EventDecoder& decoder, LineWindow& window, bool& by_taker) {
        by_taker = false;
        while (count > 0) {
            if (front_line == front.lines) {
                std::optional<Batch> next = queue.take([&](std::size_t k) {
                    Batch batch;
                    batch.by_taker = true;
                    decode(k, decoder, window, batch);
                    return batch;
                });
                if (!next) break;  // never: no more lines are taken than there are
                front = std::move(*next);
                front_line = front_event = front_gap = 0;
            }
            if (front.error) return *front.error;
            by_taker = by_taker || front.by_taker;
            const std::size_t taken = std::min(count, front.lines - front_line);
            if (taken == front.lines && out.empty()) {
                out.swap(front.events);
            } else {
                out.reserve(out.size() + taken);
                for (std::size_t line = front_line; line < front_line + taken; ++line) {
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
};

ReplayPrefetch::ReplayPrefetch() = default;

ReplayPrefetch::ReplayPrefetch(const RecordingBytes& bytes, std::span<const RecordingLine> lines,
                               std::shared_ptr<Recycling> recycling, PrefetchShape shape)
    : bytes_(&bytes), lines_(lines), recycling_(std::move(recycling)), shape_(shape) {
    if (shape_.decoders == 0) {
        const auto by_size = static_cast<std::size_t>(bytes.size_hint() / bytes_per_decoder);
        shape_.decoders = std::clamp<std::size_t>(std::min(posix::usable_processors() - 1, by_size), 1, max_decoders);
    }
    if (shape_.batch == 0) {
        shape_.batch = batch_for(bytes.size_hint(), lines.size(), batches_in_flight(shape_.decoders));
    }
}

ReplayPrefetch::ReplayPrefetch(ReplayPrefetch&&) noexcept = default;
ReplayPrefetch& ReplayPrefetch::operator=(ReplayPrefetch&&) noexcept = default;
ReplayPrefetch::~ReplayPrefetch() = default;

Status ReplayPrefetch::take(std::size_t count, std::vector<Event>& out) {
    taken_ahead_ = false;
    if (Status same = bytes_->unchanged(); !same) return same.error();
    const std::size_t to_go = lines_.size() - next_;
    if (!ahead_ && to_go >= 2 * shape_.batch && to_go >= 2 * shape_.lines_per_decoder) {
        // The first batch is taken at once: no more decoders than the batches after it.
        const std::size_t batches = (to_go + shape_.batch - 1) / shape_.batch;
        const std::size_t decoders =
            std::min({shape_.decoders, batches - 1, to_go / std::max<std::size_t>(shape_.lines_per_decoder, 1) - 1});
        auto ahead = std::make_unique<Ahead>(*bytes_, lines_.subspan(next_), recycling_, shape_.batch, decoders);
        ahead->threads.reserve(decoders);
        try {
            while (ahead->threads.size() < decoders) ahead->threads.emplace_back([a = ahead.get()] { a->run(); });
        } catch (const std::system_error&) {
            // Fewer threads to be had: those that started do the work; with none, it is done here.
        }
        if (!ahead->threads.empty()) {
            // Room for the vector of every batch in flight and of the one being applied.
            if (recycling_) recycling_->open(shape_.batch, batches_in_flight(decoders) + 1);
            ahead_ = std::move(ahead);
        }
    }
    if (!window_) window_ = std::make_unique<LineWindow>(*bytes_);
    Status taken = ok_status();
    if (ahead_) {
        bool by_taker = false;
        taken = ahead_->take(count, out, decoder_, *window_, by_taker);
        taken_ahead_ = !by_taker;
    } else {
        taken = decode_here(count, out);
    }
    next_ += count;
    return taken;
}

Status ReplayPrefetch::decode_here(std::size_t count, std::vector<Event>& out) {
    out.reserve(out.size() + count);
    expect_lines(*window_, lines_.subspan(next_, count));
    for (std::size_t i = next_; i < next_ + count; ++i) {
        if (!decode_handed_out(decoder_, *window_, lines_[i], out.emplace_back())) {
            out.pop_back();
            if (const Error* failed = window_->error()) return *failed;
        }
    }
    return ok_status();
}

}  // namespace vw
