// The durations of a function's finished calls, with mean, 95th percentile and maximum kept
// up to date as values arrive, so that a screen can ask for them at every frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vw {

// Total order used to rank durations: ascending by value, -0.0 before +0.0, every NaN after
// +inf. Plain `<` is not a strict weak order once a NaN is present (sorting with it is
// undefined) and leaves the sign of a zero result to the sort algorithm; this order does not.
std::uint64_t duration_rank_key(double d);
bool duration_less(double a, double b);
// The duration of a rank key; every NaN comes back as one quiet NaN.
double duration_from_rank_key(std::uint64_t key);

// Nearest rank of the 95th percentile among `count` values (1-based): the ceiling of the
// 64-bit product count * 0.95, limited to count; 0 for no values.
std::size_t p95_rank(std::size_t count);

// Nearest rank of the percentile `fraction` (0.5 for the median) among `count` values, by the
// same rule: the ceiling of count * fraction, at least 1 and at most count; 0 for no values.
std::size_t percentile_rank(std::size_t count, double fraction);

// The value of rank percentile_rank(count, fraction) in a copy sorted by duration_less, for each
// fraction in turn (one sort for all); every one absent for an empty list. For 0.95 it is p95.
std::vector<std::optional<double>> percentiles(std::span<const double> values, std::span<const double> fractions);

// Reference definitions over a plain list, computed from scratch.
// mean: the sum taken left to right from 0.0 in list order, divided by the count.
// p95: the value of rank p95_rank(count) in a copy sorted by duration_less.
// maximum: the greatest value by duration_less.
// Each is absent for an empty list.
std::optional<double> mean(std::span<const double> values);
std::optional<double> p95(std::span<const double> values);
std::optional<double> maximum(std::span<const double> values);

// An append-only list of durations in arrival order. mean(), p95() and max() cost O(1) and
// give exactly (bit for bit; any NaN for a NaN) what the reference definitions above give
// for values(); add() costs O(log n).
class Durations {
public:
    void add(double seconds);

    const std::vector<double>& values() const { return values_; }
    std::size_t size() const { return values_.size(); }
    bool empty() const { return values_.empty(); }

    std::optional<double> mean() const;
    std::optional<double> p95() const;
    std::optional<double> max() const;

private:
    std::vector<double> values_;
    double sum_ = 0.0;  // running left-to-right sum, the same additions as the reference mean
    std::uint64_t max_key_ = 0;
    // Rank keys split at the p95 rank: `low_` is a max-heap of the p95_rank(size) smallest,
    // `high_` a min-heap of the rest, so the percentile is the top of `low_`.
    std::vector<std::uint64_t> low_;
    std::vector<std::uint64_t> high_;
};

}  // namespace vw
