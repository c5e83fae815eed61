// The second thread of a catch-up, and the hand-over of its batches.
#include "source/decode_ahead.hpp"

#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "source/batch_queue.hpp"
#include "state/event_decoder.hpp"

namespace vw {

namespace {

// Batches that may wait decoded.
constexpr std::size_t batches_ahead = 4;

}  // namespace

struct DecodeAhead::Shared {
    struct Batch {
        std::vector<Event> events;
        SkippedLines skipped;  // the lines among the batch's that were not events
        Progress progress;     // the follower's, after the batch
        bool last = false;     // the follower had nothing more ready after it
    };

    explicit Shared(FileFollower&& from) : follower(std::move(from)) {}

    FileFollower follower;  // the decoding thread's alone until it is joined
    BatchQueue<Batch> queue{batches_ahead};
    std::thread thread;

    // The consumer's batch being handed out; at first an empty one, so that the first take waits.
    Batch front;
    std::size_t front_size = 0;  // its events, also once they have changed hands whole
    std::size_t front_at = 0;

    void run() {
        EventDecoder decoder;
        for (bool last = false; !last;) {
            Batch batch;
            batch.events.reserve(batch_lines);  // each event moved in once, not again as the list grows
            follower.poll_each(
                [&](const HandedLine& line) {
                    // Decoded in its place in the batch (room is reserved), never moved there.
                    Event& event = batch.events.emplace_back();
                    const LineContext context{
                        .slack = line.slack, .skipped = &batch.skipped, .number = follower.line_number()};
                    if (!decoder.parse_event_line_into(event, line.text, context, [&line] { line.give_back(); })) {
                        batch.events.pop_back();
                    }
                },
                ReadLimit{ReadLimit{}.bytes, batch_lines});
            batch.progress = follower.progress();
            batch.last = last = !follower.more();
            if (!queue.push(std::move(batch))) return;
        }
        queue.close();
    }
};

std::unique_ptr<DecodeAhead> DecodeAhead::start(FileFollower& follower) {
    std::unique_ptr<DecodeAhead> ahead(new DecodeAhead());
    ahead->progress_ = follower.progress();
    ahead->shared_ = std::make_unique<Shared>(std::move(follower));
    try {
        ahead->shared_->thread = std::thread([s = ahead->shared_.get()] { s->run(); });
    } catch (const std::system_error&) {
        follower = std::move(ahead->shared_->follower);
        return nullptr;
    }
    return ahead;
}

DecodeAhead::~DecodeAhead() {
    if (!shared_) return;
    shared_->queue.cancel();
    if (shared_->thread.joinable()) shared_->thread.join();
}

void DecodeAhead::take(std::size_t max, std::vector<Event>& out, SkippedLines& skipped) {
    if (finished_) return;
    Shared& s = *shared_;
    max = std::max<std::size_t>(max, 1);
    while (s.front_at == s.front_size) {
        std::optional<Shared::Batch> next;
        if (!s.front.last) next = s.queue.take();
        if (!next) {
            finished_ = true;
            return;
        }
        s.front = std::move(*next);
        s.front_at = 0;
        s.front_size = s.front.events.size();
        skipped.add(s.front.skipped);
        progress_ = s.front.progress;
    }
    const std::size_t size = s.front_size;
    const std::size_t n = std::min(max, size - s.front_at);
    if (n == size && out.empty()) {
        // The whole batch changes hands at once.
        out.swap(s.front.events);
    } else {
        out.reserve(out.size() + n);
        for (std::size_t i = 0; i < n; ++i) out.push_back(std::move(s.front.events[s.front_at + i]));
    }
    s.front_at += n;
    if (s.front_at == size && s.front.last) finished_ = true;
}

void DecodeAhead::give_back(FileFollower& follower) {
    if (shared_->thread.joinable()) shared_->thread.join();
    follower = std::move(shared_->follower);
    shared_.reset();
}

}  // namespace vw
