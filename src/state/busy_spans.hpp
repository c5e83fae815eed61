// The time spans of calls and runs behind WatchState::busy_time(), kept in order as records
// change, so that each frame gets the union and the sum in one pass instead of a sort.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "state/span_union.hpp"

namespace vw {

// The union and the sum of the time spans of all calls and runs.
struct BusyTime {
    double union_seconds = 0;
    double sum_seconds = 0;
};

// The definition, computed from scratch: the spans are sorted by start and then by end (both in
// the total order of duration_less, so ties and NaNs have one fixed place), the union is the walk
// over that order that merges every span starting no later than the current segment's end, and
// the sum adds (end - start) over the spans in that same order. Both are 0 without spans.
BusyTime busy_time_of(std::vector<TimeSpan> spans);

// The span of one call or run. A closed span has a fixed end. An open one ends at the present: a
// call in flight at start + (now - start), a running run at now.
struct BusySpan {
    enum class Kind : std::uint8_t { Closed, OpenCall, OpenRun };

    double start = 0;
    double end = 0;               // closed spans only; 0 for open ones
    std::uint64_t start_key = 0;  // duration_rank_key of start
    std::uint64_t end_key = 0;    // of end
    Kind kind = Kind::Closed;

    static BusySpan closed(double start, double end);
    static BusySpan open_call(double start);
    static BusySpan open_run(double start);

    double end_at(double now) const;
    bool same_as(const BusySpan& other) const {
        return start_key == other.start_key && end_key == other.end_key && kind == other.kind;
    }
};

// A multiset of spans sorted by (start, kind, end). A span that sorts among the last few hundred
// is inserted or erased in place (the usual case: calls start in time order and end soon after);
// other changes wait in lists that are sorted and merged in when the spans are next read, or
// when they grow as long as the set, so each change costs amortised O(log n). busy_time(now)
// then walks the spans once and gives exactly what busy_time_of gives for the same spans with
// their ends at `now`; the walk resumes from where it stood after the last span left unchanged
// before the first open one, so a frame walks only the newest spans.
//
// A span can also be settled: it will never change or go again, so it need not be found again and
// is kept only as part of a union of such spans (SpanUnion). It counts in the union as it would
// among the others; its length is added to the sum after the kept spans', in the order the spans
// were settled.
class BusySpans {
public:
    // Where a span was put among those kept in order, or no_place: a hint for finding it again
    // (places move as spans come and go, so a hint is checked before it is used).
    static constexpr std::size_t no_place = static_cast<std::size_t>(-1);

    std::size_t add(const BusySpan& span);
    // Takes out one span equal to `span`, which must have been added.
    void remove(const BusySpan& span);
    // remove(before) then add(after); nothing when they are the same. `place`, a hint where
    // `before` is, becomes one for `after`.
    void replace(const BusySpan& before, const BusySpan& after, std::size_t& place);
    void replace(const BusySpan& before, const BusySpan& after) {
        std::size_t place = no_place;
        replace(before, after, place);
    }
    // Keeps counting a span that was added and will not change again, for less memory. A span that
    // SpanUnion cannot take (open, or ends that are not finite or out of order) stays as it is.
    void settle(const BusySpan& span);

    BusyTime busy_time(double now) const;
    // The union of the settled spans.
    const SpanUnion& settled() const { return settled_; }
    // The spans kept apart, the settled ones not counted.
    std::size_t size() const;

    // The walk of busy_time_of, given the spans one at a time in order.
    class Walk {
    public:
        void feed(double start, double end);
        // A segment of settled spans: counted in the union only.
        void feed_segment(double start, double end);
        BusyTime result() const;

    private:
        bool started_ = false;
        double seg_start_ = 0;
        double seg_end_ = 0;
        double union_ = 0;
        double sum_ = 0;
    };

private:
    // The spans near the end changed in place. A call that ends is found here in its place
    // among the hundreds that started after it, when hundreds run at once: closed there instead
    // of taken out and added again through the waiting lists, a tenth of a replay's time spent
    // applying the events (BM_ReplayApply). An insert moves at most the tail, 20 kB.
    static constexpr std::size_t tail_size = 512;
    // Spans between two saved places of the walk.
    static constexpr std::size_t checkpoint_every = 1024;

    // The walk after the spans before `index`, all closed, and the settled segments before
    // `segment`; `fed_key` is the largest start key fed, when `fed` is set.
    struct Checkpoint {
        std::size_t index = 0;
        std::size_t segment = 0;
        std::uint64_t fed_key = 0;
        bool fed = false;
        Walk walk;
    };
    // The kept span at `index` and maybe those after it changed: walks saved past it are stale.
    void changed_from(std::size_t index) const;

    std::size_t tail_start() const;
    bool in_tail(const BusySpan& span) const;
    std::vector<BusySpan>::iterator find_in_tail(const BusySpan& span) const;
    // Puts `after` at `it`, where `before` is, when that keeps the order.
    bool replace_at(std::vector<BusySpan>::iterator it, const BusySpan& after);
    void fold_if_long();
    // Merges the waiting changes into `sorted_`. Const because reading folds them in first:
    // the spans themselves do not change, only where they are kept. So even reading is not safe
    // from two threads at once; the watch state lives on one thread.
    void fold() const;

    mutable std::vector<BusySpan> sorted_;
    mutable std::vector<BusySpan> added_;
    mutable std::vector<BusySpan> removed_;
    mutable std::vector<BusySpan> scratch_;
    mutable std::vector<Checkpoint> checkpoints_;  // by index
    SpanUnion settled_;
};

}  // namespace vw
