#include "state/span_union.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "state/durations.hpp"

namespace vw {

namespace {

bool starts_before(const TimeSpan& a, const TimeSpan& b) {
    return duration_rank_key(a.start) < duration_rank_key(b.start);
}

// Adds `span`, next in order of start, to the segments being built at the end of `out`.
void extend(std::vector<TimeSpan>& out, const TimeSpan& span) {
    if (!out.empty() && span.start <= out.back().end) {
        out.back().end = std::max(out.back().end, span.end);
    } else {
        out.push_back(span);
    }
}

}  // namespace

bool SpanUnion::fits(double start, double end) { return std::isfinite(start) && std::isfinite(end) && end >= start; }

void SpanUnion::note_change(double start) const {
    const std::uint64_t key = duration_rank_key(start);
    if (!change_ || key < *change_) change_ = key;
}

void SpanUnion::add(double start, double end) {
    sum_ += end - start;
    const TimeSpan span{start, end};
    // Spans mostly come in order of start: they join or follow the last segment.
    if (pending_.empty() && (segments_.empty() || !starts_before(span, segments_.back()))) {
        if (!segments_.empty() && start <= segments_.back().end) {
            if (segments_.back().end < end) {
                segments_.back().end = end;
                note_change(segments_.back().start);
            }
            return;
        }
        segments_.push_back(span);
        note_change(start);
        return;
    }
    pending_.push_back(span);
    if (pending_.size() >= pending_limit) merge();
}

void SpanUnion::merge() const {
    if (pending_.empty()) return;
    std::sort(pending_.begin(), pending_.end(), starts_before);
    // The first segment that may change: the last one starting no later than the first span, which
    // that span may extend.
    auto from = std::upper_bound(segments_.begin(), segments_.end(), pending_.front(), starts_before);
    if (from != segments_.begin()) from = std::prev(from);
    scratch_.clear();
    auto seg = from;
    auto span = pending_.cbegin();
    while (seg != segments_.end() || span != pending_.cend()) {
        const bool take_segment = span == pending_.cend() || (seg != segments_.end() && !starts_before(*span, *seg));
        extend(scratch_, take_segment ? *seg++ : *span++);
    }
    if (from != segments_.end())
        note_change(std::min(from->start, pending_.front().start, duration_less));
    else
        note_change(pending_.front().start);
    segments_.erase(from, segments_.end());
    segments_.insert(segments_.end(), scratch_.begin(), scratch_.end());
    pending_.clear();
}

const std::vector<TimeSpan>& SpanUnion::segments() const {
    merge();
    return segments_;
}

std::optional<std::uint64_t> SpanUnion::take_change() const {
    merge();
    const std::optional<std::uint64_t> change = change_;
    change_.reset();
    return change;
}

}  // namespace vw
