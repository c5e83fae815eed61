// The events of an events file's lines, decoded as a replay hands them out: for a long recording
// batch by batch ahead, in play order, on threads of their own beside the one that applies them.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "source/line_window.hpp"
#include "source/recording_bytes.hpp"
#include "source/recording_scan.hpp"
#include "source/recycling.hpp"
#include "state/event.hpp"
#include "state/event_decoder.hpp"
#include "sys/error.hpp"

namespace vw {

// Decoding threads a replay starts at most: past them the applying thread is the bound, and each
// one more holds a batch more in memory.
inline constexpr std::size_t max_decoders = 8;

// How the lines are decoded ahead.
struct PrefetchShape {
    // Lines a batch holds; 0: sized by the recording, so that the events of the batches in
    // flight take about a sixteenth of its bytes (a quarter of batch_lines at most).
    std::size_t batch = 0;
    // Threads that decode ahead; 0: one fewer than the processors the process may use, so that
    // the applying thread, the serial part, has a core of its own and decodes only when it would
    // otherwise wait; one for each 8 MiB of recording at most, and max_decoders (at least one).
    std::size_t decoders = 0;
    // Lines to go for each thread that decodes ahead, and twice as many for the first: fewer
    // start fewer threads, or none, where a thread would cost more than it saves.
    std::size_t lines_per_decoder = 4 * batch_lines;
};

class ReplayPrefetch {
public:
    // No lines.
    ReplayPrefetch();
    // The `lines` of `bytes`, in play order; both must outlive the prefetch. The threads, once
    // they run, free and decode again into what the taker hands back to `recycling`.
    ReplayPrefetch(const RecordingBytes& bytes, std::span<const RecordingLine> lines,
                   std::shared_ptr<Recycling> recycling, PrefetchShape shape = {});
    ReplayPrefetch(ReplayPrefetch&&) noexcept;
    ReplayPrefetch& operator=(ReplayPrefetch&&) noexcept;
    // Stops the thread, dropping what it decoded and had not handed out.
    ~ReplayPrefetch();

    // Appends the events of the next `count` lines to `out` (a line that is no event gives none).
    // The first take with enough lines to go (see PrefetchShape) starts the threads, no more of
    // them than there are batches after the first; the taking thread decodes a batch too when it would
    // otherwise wait, so that no core idles while another works. Batches come in order whatever
    // thread decoded them.
    // Error: the recording changed since it was scanned, or could not be read again; lines read
    // ahead already are as good as the reads were, but a change ends the play at the next take
    // whatever is held, so that it always ends alike.
    Status take(std::size_t count, std::vector<Event>& out);

    // Lines a batch holds: a take of no more lines takes a whole batch at once.
    std::size_t batch() const { return shape_.batch; }

    // Whether the events last taken were all decoded on the decoding threads, to be handed back
    // to them once used.
    bool last_taken_ahead() const { return taken_ahead_; }

private:
    struct Ahead;  // the decoding threads and the hand-over of their batches
    // Decodes the lines [next_, next_ + count) here.
    Status decode_here(std::size_t count, std::vector<Event>& out);

    const RecordingBytes* bytes_ = nullptr;
    std::span<const RecordingLine> lines_;
    std::size_t next_ = 0;  // lines taken
    std::shared_ptr<Recycling> recycling_;
    PrefetchShape shape_;
    // The taking thread's own, reused from line to line.
    EventDecoder decoder_;
    std::unique_ptr<LineWindow> window_;
    std::unique_ptr<Ahead> ahead_;
    bool taken_ahead_ = false;
};

}  // namespace vw
