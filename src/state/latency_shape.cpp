// LatencyShape: rank keys kept sorted, bucket counts found by binary search at each edge.
#include "state/latency_shape.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "state/durations.hpp"

namespace vw {

double LatencyHistogram::lower_edge(std::size_t i) const {
    if (i == 0) return low;
    const double steps = static_cast<double>(counts.size());
    return low * std::pow(high / low, static_cast<double>(i) / steps);
}

double LatencyHistogram::upper_edge(std::size_t i) const { return i + 1 >= counts.size() ? high : lower_edge(i + 1); }

void LatencyShape::catch_up(std::span<const double> values) {
    if (values.size() <= keys_.size()) return;
    const auto old_size = static_cast<std::ptrdiff_t>(keys_.size());
    for (std::size_t i = keys_.size(); i < values.size(); ++i) keys_.push_back(duration_rank_key(values[i]));
    std::sort(keys_.begin() + old_size, keys_.end());
    std::inplace_merge(keys_.begin(), keys_.begin() + old_size, keys_.end());
}

std::optional<double> LatencyShape::percentile(double fraction) const {
    if (keys_.empty()) return std::nullopt;
    return duration_from_rank_key(keys_[percentile_rank(keys_.size(), fraction) - 1]);
}

std::optional<double> LatencyShape::max() const {
    if (keys_.empty()) return std::nullopt;
    return duration_from_rank_key(keys_.back());
}

std::optional<LatencyHistogram> LatencyShape::histogram(std::size_t buckets) const {
    if (keys_.empty()) return std::nullopt;
    buckets = std::max<std::size_t>(buckets, 1);
    // The range: the smallest positive value to the largest finite one.
    const auto first_positive = std::upper_bound(keys_.begin(), keys_.end(), duration_rank_key(0.0));
    const auto past_finite =
        std::upper_bound(keys_.begin(), keys_.end(), duration_rank_key(std::numeric_limits<double>::max()));
    LatencyHistogram h;
    if (first_positive < past_finite) {
        h.low = duration_from_rank_key(*first_positive);
        h.high = duration_from_rank_key(*(past_finite - 1));
    }
    if (!(h.low > 0) || !(h.high > h.low)) buckets = 1;
    h.counts.assign(buckets, 0);
    // Bucket i holds the keys from its lower edge up to the next bucket's; the first starts at the
    // smallest key and the last runs to the largest.
    auto from = keys_.begin();
    for (std::size_t i = 0; i < buckets; ++i) {
        const auto to = i + 1 == buckets ? keys_.end()
                                         : std::lower_bound(from, keys_.end(), duration_rank_key(h.lower_edge(i + 1)));
        h.counts[i] = static_cast<std::uint64_t>(to - from);
        from = to;
    }
    const std::uint64_t p95_key = keys_[percentile_rank(keys_.size(), 0.95) - 1];
    std::uint64_t seen = 0;
    const auto p95_index =
        static_cast<std::uint64_t>(std::lower_bound(keys_.begin(), keys_.end(), p95_key) - keys_.begin());
    for (std::size_t i = 0; i < buckets; ++i) {
        seen += h.counts[i];
        if (seen > p95_index) {
            h.p95_bucket = i;
            break;
        }
    }
    return h;
}

}  // namespace vw
