#include "state/durations.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>

#include "text/format.hpp"

namespace vw {

namespace {

constexpr std::uint64_t sign_bit = std::uint64_t{1} << 63;

}  // namespace

std::uint64_t duration_rank_key(double d) {
    if (std::isnan(d)) return std::numeric_limits<std::uint64_t>::max();
    const auto bits = std::bit_cast<std::uint64_t>(d);
    // Negative values: flip all bits so larger magnitudes sort lower; positive: set the sign bit
    // so they sort above every negative one.
    return (bits & sign_bit) ? ~bits : (bits | sign_bit);
}

double duration_from_rank_key(std::uint64_t key) {
    const std::uint64_t bits = (key & sign_bit) ? (key & ~sign_bit) : ~key;
    return std::bit_cast<double>(bits);
}

bool duration_less(double a, double b) { return duration_rank_key(a) < duration_rank_key(b); }

std::size_t p95_rank(std::size_t count) {
    if (count == 0) return 0;
    // Below 2^40 the product's rounding error (under 1e-4) cannot reach a whole number from
    // 19 * count / 20, which is whole or at least 0.05 from one: the same rank in integers, without
    // the rounding and the conversion at every value added.
    constexpr std::size_t exact_below = std::size_t{1} << 40;
    if (count < exact_below) return (19 * count + 19) / 20;
    const std::uint64_t r = saturate_u64(std::ceil(static_cast<double>(count) * 0.95));
    return static_cast<std::size_t>(std::min<std::uint64_t>(r, count));
}

std::size_t percentile_rank(std::size_t count, double fraction) {
    if (count == 0) return 0;
    const std::uint64_t r = saturate_u64(std::ceil(static_cast<double>(count) * fraction));
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(r, 1, count));
}

std::vector<std::optional<double>> percentiles(std::span<const double> values, std::span<const double> fractions) {
    std::vector<std::optional<double>> out(fractions.size());
    if (values.empty()) return out;
    std::vector<std::uint64_t> keys;
    keys.reserve(values.size());
    for (double v : values) keys.push_back(duration_rank_key(v));
    std::sort(keys.begin(), keys.end());
    for (std::size_t i = 0; i < fractions.size(); ++i) {
        out[i] = duration_from_rank_key(keys[percentile_rank(values.size(), fractions[i]) - 1]);
    }
    return out;
}

std::optional<double> mean(std::span<const double> values) {
    if (values.empty()) return std::nullopt;
    double sum = 0.0;
    for (double v : values) sum += v;
    return sum / static_cast<double>(values.size());
}

std::optional<double> p95(std::span<const double> values) {
    if (values.empty()) return std::nullopt;
    std::vector<std::uint64_t> keys;
    keys.reserve(values.size());
    for (double v : values) keys.push_back(duration_rank_key(v));
    std::sort(keys.begin(), keys.end());
    return duration_from_rank_key(keys[p95_rank(values.size()) - 1]);
}

std::optional<double> maximum(std::span<const double> values) {
    if (values.empty()) return std::nullopt;
    std::uint64_t best = 0;
    for (double v : values) best = std::max(best, duration_rank_key(v));
    return duration_from_rank_key(best);
}

void Durations::add(double seconds) {
    values_.push_back(seconds);
    sum_ += seconds;
    const std::uint64_t key = duration_rank_key(seconds);
    max_key_ = std::max(max_key_, key);

    // std heaps are max-heaps under the comparator: std::less for `low_`, std::greater for `high_`.
    if (!low_.empty() && key < low_.front()) {
        low_.push_back(key);
        std::push_heap(low_.begin(), low_.end(), std::less<>{});
    } else {
        high_.push_back(key);
        std::push_heap(high_.begin(), high_.end(), std::greater<>{});
    }
    // Every key in `low_` is <= every key in `high_`; move across the boundary until `low_`
    // holds exactly the rank's worth of the smallest.
    const std::size_t rank = p95_rank(values_.size());
    while (low_.size() > rank) {
        std::pop_heap(low_.begin(), low_.end(), std::less<>{});
        high_.push_back(low_.back());
        low_.pop_back();
        std::push_heap(high_.begin(), high_.end(), std::greater<>{});
    }
    while (low_.size() < rank) {
        std::pop_heap(high_.begin(), high_.end(), std::greater<>{});
        low_.push_back(high_.back());
        high_.pop_back();
        std::push_heap(low_.begin(), low_.end(), std::less<>{});
    }
}

std::optional<double> Durations::mean() const {
    if (values_.empty()) return std::nullopt;
    return sum_ / static_cast<double>(values_.size());
}

std::optional<double> Durations::p95() const {
    if (values_.empty()) return std::nullopt;
    return duration_from_rank_key(low_.front());
}

std::optional<double> Durations::max() const {
    if (values_.empty()) return std::nullopt;
    return duration_from_rank_key(max_key_);
}

}  // namespace vw
