#include "state/busy_spans.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "state/durations.hpp"

namespace vw {

namespace {

// How the spans are kept: by start, then closed before open ones (calls before runs), then by
// end. Within one start the walk puts the open spans among the closed ones by their end at `now`.
bool stored_less(const BusySpan& a, const BusySpan& b) {
    if (a.start_key != b.start_key) return a.start_key < b.start_key;
    if (a.kind != b.kind) return a.kind < b.kind;
    return a.end_key < b.end_key;
}

using Walk = BusySpans::Walk;

// The spans [first, last) share one start, and some of them are open: feeds them in order of
// their ends at `now`. The open calls all end at one value and the open runs at another.
void feed_group_with_open(Walk& walk, const std::vector<BusySpan>& spans, std::size_t first, std::size_t last,
                          double now) {
    std::size_t open = first;
    while (spans[open].kind == BusySpan::Kind::Closed) ++open;
    std::size_t calls = 0;
    for (std::size_t k = open; k < last && spans[k].kind == BusySpan::Kind::OpenCall; ++k) ++calls;
    const std::size_t runs = last - open - calls;
    const double start = spans[open].start;

    struct OpenEnd {
        double end;
        std::size_t count;
    };
    OpenEnd ends[2] = {{start + (now - start), calls}, {now, runs}};
    if (duration_rank_key(ends[1].end) < duration_rank_key(ends[0].end)) std::swap(ends[0], ends[1]);

    std::size_t closed = first;
    for (const OpenEnd& e : ends) {
        const std::uint64_t key = duration_rank_key(e.end);
        for (; closed < open && spans[closed].end_key <= key; ++closed) {
            walk.feed(spans[closed].start, spans[closed].end);
        }
        for (std::size_t n = 0; n < e.count; ++n) walk.feed(start, e.end);
    }
    for (; closed < open; ++closed) walk.feed(spans[closed].start, spans[closed].end);
}

}  // namespace

void BusySpans::Walk::feed(double start, double end) {
    sum_ += end - start;
    if (!started_) {
        started_ = true;
        seg_start_ = start;
        seg_end_ = end;
    } else if (start <= seg_end_) {
        seg_end_ = std::max(seg_end_, end);
    } else {
        union_ += seg_end_ - seg_start_;
        seg_start_ = start;
        seg_end_ = end;
    }
}

void BusySpans::Walk::feed_segment(double start, double end) {
    const double sum = sum_;
    feed(start, end);
    sum_ = sum;
}

BusyTime BusySpans::Walk::result() const {
    BusyTime busy;
    if (!started_) return busy;
    busy.union_seconds = union_ + (seg_end_ - seg_start_);
    busy.sum_seconds = sum_;
    return busy;
}

void BusySpans::changed_from(std::size_t index) const {
    // A walk saved at `index` itself goes too: a changed span there may now share its start with
    // the one before, and open spans reorder the closed ones of their start.
    while (!checkpoints_.empty() && checkpoints_.back().index >= index) checkpoints_.pop_back();
}

BusyTime busy_time_of(std::vector<TimeSpan> spans) {
    std::sort(spans.begin(), spans.end(), [](const TimeSpan& a, const TimeSpan& b) {
        const std::uint64_t sa = duration_rank_key(a.start);
        const std::uint64_t sb = duration_rank_key(b.start);
        if (sa != sb) return sa < sb;
        return duration_rank_key(a.end) < duration_rank_key(b.end);
    });
    Walk walk;
    for (const TimeSpan& s : spans) walk.feed(s.start, s.end);
    return walk.result();
}

BusySpan BusySpan::closed(double start, double end) {
    return BusySpan{start, end, duration_rank_key(start), duration_rank_key(end), Kind::Closed};
}

BusySpan BusySpan::open_call(double start) { return BusySpan{start, 0, duration_rank_key(start), 0, Kind::OpenCall}; }

BusySpan BusySpan::open_run(double start) { return BusySpan{start, 0, duration_rank_key(start), 0, Kind::OpenRun}; }

double BusySpan::end_at(double now) const {
    switch (kind) {
        case Kind::Closed: return end;
        case Kind::OpenCall: return start + (now - start);
        case Kind::OpenRun: return now;
    }
    return end;
}

// Calls and runs mostly start in time order and end soon after: their spans belong among the
// last few hundred kept, where inserting or erasing moves little. Anything else waits in the
// lists of changes (see fold).
std::size_t BusySpans::tail_start() const { return sorted_.size() > tail_size ? sorted_.size() - tail_size : 0; }

bool BusySpans::in_tail(const BusySpan& span) const {
    const std::size_t from = tail_start();
    return from == 0 || !stored_less(span, sorted_[from]);
}

// The first kept span in the tail equal to `span`, or the end.
std::vector<BusySpan>::iterator BusySpans::find_in_tail(const BusySpan& span) const {
    const auto first = sorted_.begin() + static_cast<std::ptrdiff_t>(tail_start());
    const auto it = std::lower_bound(first, sorted_.end(), span, stored_less);
    return it != sorted_.end() && it->same_as(span) ? it : sorted_.end();
}

std::size_t BusySpans::add(const BusySpan& span) {
    if (sorted_.empty() || !stored_less(span, sorted_.back())) {
        changed_from(sorted_.size());
        sorted_.push_back(span);  // the newest start: the usual case
        return sorted_.size() - 1;
    }
    if (in_tail(span)) {
        const auto first = sorted_.begin() + static_cast<std::ptrdiff_t>(tail_start());
        const auto at = std::upper_bound(first, sorted_.end(), span, stored_less);
        const auto index = static_cast<std::size_t>(at - sorted_.begin());
        changed_from(index);
        sorted_.insert(at, span);
        return index;
    }
    added_.push_back(span);
    fold_if_long();
    return no_place;
}

void BusySpans::remove(const BusySpan& span) {
    if (in_tail(span)) {
        const auto it = find_in_tail(span);
        if (it != sorted_.end()) {
            changed_from(static_cast<std::size_t>(it - sorted_.begin()));
            sorted_.erase(it);
            return;
        }
    }
    // An open span that had to wait is usually among the last few added: taking it back there
    // spares sorting and merging it twice. Closed spans go much later (compaction).
    const std::size_t recent = span.kind == BusySpan::Kind::Closed ? 0 : 64;
    const std::size_t stop = added_.size() > recent ? added_.size() - recent : 0;
    for (std::size_t k = added_.size(); k-- > stop;) {
        if (added_[k].same_as(span)) {
            added_[k] = added_.back();
            added_.pop_back();
            return;
        }
    }
    removed_.push_back(span);
    fold_if_long();
}

bool BusySpans::replace_at(std::vector<BusySpan>::iterator it, const BusySpan& after) {
    const bool after_previous = it == sorted_.begin() || !stored_less(after, *std::prev(it));
    const bool before_next = std::next(it) == sorted_.end() || !stored_less(*std::next(it), after);
    if (!after_previous || !before_next) return false;
    changed_from(static_cast<std::size_t>(it - sorted_.begin()));
    *it = after;
    return true;
}

void BusySpans::replace(const BusySpan& before, const BusySpan& after, std::size_t& place) {
    if (before.same_as(after)) return;
    // Any span equal to `before` may be the one replaced: they are the same.
    if (place < sorted_.size() && sorted_[place].same_as(before)) {
        if (replace_at(sorted_.begin() + static_cast<std::ptrdiff_t>(place), after)) return;
    } else if (in_tail(before)) {
        // A call that ends keeps its start: its span usually stays where it is, only closed.
        const auto it = find_in_tail(before);
        if (it != sorted_.end() && replace_at(it, after)) {
            place = static_cast<std::size_t>(it - sorted_.begin());
            return;
        }
    }
    remove(before);
    place = add(after);
}

void BusySpans::settle(const BusySpan& span) {
    if (span.kind != BusySpan::Kind::Closed || !SpanUnion::fits(span.start, span.end)) return;
    remove(span);
    settled_.add(span.start, span.end);
}

std::size_t BusySpans::size() const {
    fold();
    return sorted_.size();
}

// Waiting changes are folded in once they are as many as the spans there will be (and at least
// a thousand), so a state that is never read, as in plain mode, does not pile them up; spans
// waiting to be removed do not count, or removals alone (compaction) would put the fold off.
void BusySpans::fold_if_long() {
    const std::size_t waiting = added_.size() + removed_.size();
    const std::size_t present = sorted_.size() + added_.size();
    const std::size_t live = present - std::min(present, removed_.size());
    if (waiting > std::max<std::size_t>(1024, live)) fold();
}

void BusySpans::fold() const {
    if (added_.empty() && removed_.empty()) return;
    // Compaction removes calls in the order they were created, so the removals are usually in
    // order already.
    if (!std::is_sorted(added_.begin(), added_.end(), stored_less)) {
        std::sort(added_.begin(), added_.end(), stored_less);
    }
    if (!std::is_sorted(removed_.begin(), removed_.end(), stored_less)) {
        std::sort(removed_.begin(), removed_.end(), stored_less);
    }
    // One pass: the kept and the added spans merged, each removed span taking out one equal span.
    scratch_.clear();
    // Room to grow beyond the merged spans: the kept spans take the new ones at their end until
    // the next fold, which swaps the two buffers back. Sized exactly, every fold would be followed
    // by a reallocation into fresh pages.
    const std::size_t merged = sorted_.size() + added_.size();
    if (scratch_.capacity() < merged) scratch_.reserve(std::max(merged + merged / 2, sorted_.capacity()));
    auto kept = sorted_.cbegin();
    auto add = added_.cbegin();
    auto gone = removed_.cbegin();
    std::size_t first_change = sorted_.size() + added_.size();
    while (kept != sorted_.cend() || add != added_.cend()) {
        const bool from_kept = add == added_.cend() || (kept != sorted_.cend() && !stored_less(*add, *kept));
        const BusySpan& next = from_kept ? *kept : *add;
        while (gone != removed_.cend() && stored_less(*gone, next)) ++gone;  // nothing to take out
        if (gone != removed_.cend() && gone->same_as(next)) {
            ++gone;
            first_change = std::min(first_change, scratch_.size());
        } else {
            if (!from_kept) first_change = std::min(first_change, scratch_.size());
            scratch_.push_back(next);
        }
        if (from_kept) {
            ++kept;
        } else {
            ++add;
        }
    }
    changed_from(first_change);
    sorted_.swap(scratch_);
    added_.clear();
    removed_.clear();
}

BusyTime BusySpans::busy_time(double now) const {
    fold();
    const std::vector<TimeSpan>& segments = settled_.segments();
    // A changed segment moves what the walk has fed from its start on.
    if (const std::optional<std::uint64_t> change = settled_.take_change()) {
        while (!checkpoints_.empty() && checkpoints_.back().fed && checkpoints_.back().fed_key >= *change) {
            checkpoints_.pop_back();
        }
    }
    const std::vector<BusySpan>& spans = sorted_;
    const std::size_t n = spans.size();
    const std::size_t m = segments.size();
    Walk walk;
    std::size_t i = 0;
    std::size_t q = 0;
    std::uint64_t fed_key = 0;
    bool fed = false;
    if (!checkpoints_.empty()) {
        const Checkpoint& c = checkpoints_.back();
        walk = c.walk;
        i = c.index;
        q = c.segment;
        fed_key = c.fed_key;
        fed = c.fed;
    }
    bool all_closed = true;  // every span before i: the walk there does not depend on `now`
    while (i < n || q < m) {
        if (q < m) {
            // Settled segments go in by their starts; among equal starts the order does not
            // change the union, and they add nothing to the sum.
            const std::uint64_t key = duration_rank_key(segments[q].start);
            if (i == n || key <= spans[i].start_key) {
                walk.feed_segment(segments[q].start, segments[q].end);
                fed_key = std::max(fed_key, key);
                fed = true;
                ++q;
                continue;
            }
        }
        if (all_closed) {
            const std::size_t saved =
                checkpoints_.empty() ? 0 : checkpoints_.back().index + checkpoints_.back().segment;
            if (i + q >= saved + checkpoint_every) checkpoints_.push_back(Checkpoint{i, q, fed_key, fed, walk});
        }
        std::size_t j = i + 1;
        while (j < n && spans[j].start_key == spans[i].start_key) ++j;
        // Open spans sort last among those with the same start.
        if (spans[j - 1].kind != BusySpan::Kind::Closed) all_closed = false;
        if (j == i + 1) {
            walk.feed(spans[i].start, spans[i].end_at(now));
        } else if (spans[j - 1].kind == BusySpan::Kind::Closed) {
            for (std::size_t k = i; k < j; ++k) walk.feed(spans[k].start, spans[k].end);
        } else {
            feed_group_with_open(walk, spans, i, j, now);
        }
        fed_key = std::max(fed_key, spans[i].start_key);
        fed = true;
        i = j;
    }
    BusyTime busy = walk.result();
    busy.sum_seconds += settled_.sum();
    return busy;
}

}  // namespace vw
