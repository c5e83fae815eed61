/*
 * Keeps a running total of overlapping time spans in equal-width buckets and answers how many
 * span-seconds fall between two times. Adding a span first stretches or coarsens the buckets to
 * hold it, then records its ends as partial seconds and its middle as a pair of steps. Queries
 * bring the running sums up to date from the first changed bucket, then subtract two prefix
 * totals.
 */
#include "state/concurrency_histogram.hpp"

#include <algorithm>
#include <cmath>

namespace vw {

// At least two, because a span reaching back past the origin needs a bucket on each side of it at
// any width; with a limit of one, the loop in cover() would never end.
ConcurrencyHistogram::ConcurrencyHistogram(std::size_t bucket_limit) : limit_(std::max<std::size_t>(bucket_limit, 2)) {}

void ConcurrencyHistogram::cover(double start, double end) {
    // Within the buckets there already, the usual case: nothing to do. The width is a power of
    // two, so the product is exact and this asks what the divisions below would.
    if (!empty() && start >= origin_ && end - origin_ <= static_cast<double>(buckets()) * width_) return;
    if (empty()) {
        origin_ = std::floor(start);
        changed_from_ = 0;
    }
    // How many buckets of `width` reach from `start` to `end`, and those already there: counted
    // in doubles, which do not wrap on a span of absurd length.
    const auto needed = [&](double width, double have) {
        const double before = start < origin_ ? std::ceil((origin_ - start) / width) : 0;
        return before + std::max({have, std::ceil((end - origin_) / width), 1.0});
    };
    while (needed(width_, static_cast<double>(buckets())) > static_cast<double>(limit_)) coarsen();

    const double before = start < origin_ ? std::ceil((origin_ - start) / width_) : 0;
    if (before > 0) {
        const auto n = static_cast<std::size_t>(before);
        partial_.insert(partial_.begin(), n, 0.0);
        steps_.insert(steps_.begin(), n, 0);
        origin_ -= before * width_;
        changed_from_ = 0;
    }
    const auto want = static_cast<std::size_t>(std::max(std::ceil((end - origin_) / width_), 1.0));
    if (want > buckets()) {
        changed_from_ = std::min(changed_from_, buckets());
        partial_.resize(want, 0.0);
        steps_.resize(want, 0);
    }
}

void ConcurrencyHistogram::coarsen() {
    // The whole-bucket counts must be current here, since they are folded into the partial seconds
    // at the old width and the steps are then cleared.
    settle();
    const std::size_t n = buckets();
    std::vector<double> merged((n + 1) / 2, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        merged[i / 2] += partial_[i] + static_cast<double>(whole_[i]) * width_;
    }
    partial_ = std::move(merged);
    steps_.assign(partial_.size(), 0);
    width_ *= 2;
    changed_from_ = 0;
}

void ConcurrencyHistogram::add(double start, double end) {
    if (!std::isfinite(start) || !std::isfinite(end) || !(end > start)) return;
    cover(start, end);
    const std::size_t last = buckets() - 1;
    const auto bucket_of = [&](double t) {
        return std::min(static_cast<std::size_t>(std::max(0.0, std::floor((t - origin_) / width_))), last);
    };
    const std::size_t i0 = bucket_of(start);
    const std::size_t i1 = bucket_of(end);
    if (i0 == i1) {
        partial_[i0] += end - start;
    } else {
        // With width 1 and origin 0, a span from 0.5 to 3.25 adds 0.5 to bucket 0 and 0.25 to
        // bucket 3; steps of +1 at 1 and -1 at 3 count buckets 1 and 2 whole, 2.75 seconds in all.
        partial_[i0] += origin_ + static_cast<double>(i0 + 1) * width_ - start;
        partial_[i1] += end - (origin_ + static_cast<double>(i1) * width_);
        steps_[i0 + 1] += 1;
        steps_[i1] -= 1;
    }
    changed_from_ = std::min(changed_from_, i0);
}

void ConcurrencyHistogram::settle() const {
    const std::size_t n = buckets();
    whole_.resize(n, 0);
    cumulative_.resize(n + 1, 0.0);
    if (changed_from_ >= n) return;
    // Sums before the first changed bucket still hold, so the count resumes from its neighbour.
    std::int64_t running = changed_from_ > 0 ? whole_[changed_from_ - 1] : 0;
    for (std::size_t i = changed_from_; i < n; ++i) {
        running += steps_[i];
        whole_[i] = running;
        cumulative_[i + 1] = cumulative_[i] + partial_[i] + static_cast<double>(running) * width_;
    }
    changed_from_ = n;
}

double ConcurrencyHistogram::seconds_before(double t) const {
    const double at = (t - origin_) / width_;
    if (!(at > 0)) return 0;
    const std::size_t n = buckets();
    if (at >= static_cast<double>(n)) return cumulative_[n];
    const auto i = static_cast<std::size_t>(at);
    // Needs settled sums; a time inside a bucket takes that share of its seconds.
    return cumulative_[i] + (at - static_cast<double>(i)) * (cumulative_[i + 1] - cumulative_[i]);
}

double ConcurrencyHistogram::seconds_between(double from, double to) const {
    if (empty() || !(to > from)) return 0;
    settle();
    return std::max(0.0, seconds_before(to) - seconds_before(from));
}

}  // namespace vw
