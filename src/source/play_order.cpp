// Play order by a radix sort on the times' bits: a comparison sort of a million lines, nearly but
// not quite in time order, was a sixth of the first pass over a recording.
#include "source/play_order.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "text/total_order.hpp"

namespace vw {

namespace {

// The time's place in the total order, as an unsigned number.
std::uint64_t play_key(const RecordingLine& line) {
    return static_cast<std::uint64_t>(total_order_key(line.t)) ^ (std::uint64_t{1} << 63);
}

// By time, then by place in the file (unique). An object, not a function, so that the algorithms
// inline it rather than calling it through a pointer for each comparison.
struct PlaysBefore {
    bool operator()(const RecordingLine& a, const RecordingLine& b) const {
        const std::uint64_t ka = play_key(a);
        const std::uint64_t kb = play_key(b);
        return ka != kb ? ka < kb : a.offset < b.offset;
    }
};
constexpr PlaysBefore plays_before;

// Digits of 11 bits: six passes cover the key, and the counts of a pass stay in the first cache.
constexpr int digit_bits = 11;
constexpr std::size_t digit_values = std::size_t{1} << digit_bits;
constexpr int passes = (64 + digit_bits - 1) / digit_bits;

std::size_t digit(std::uint64_t key, int pass) {
    return static_cast<std::size_t>(key >> (pass * digit_bits)) & (digit_values - 1);
}

}  // namespace

void sort_for_play(std::span<RecordingLine> lines) {
    // Recordings are nearly always in time order already.
    if (std::is_sorted(lines.begin(), lines.end(), plays_before)) return;
    // Below a few thousand lines the radix sort's counts cost more than they save.
    if (lines.size() < 4096) {
        std::sort(lines.begin(), lines.end(), plays_before);
        return;
    }
    // Least significant digit first, each pass stable: equal times keep the file order they came
    // in. The counts of every pass in one go; a pass whose digit is the same in every key (the
    // high bits of times close together) is left out.
    std::array<std::array<std::size_t, digit_values>, passes> counts{};
    for (const RecordingLine& line : lines) {
        const std::uint64_t key = play_key(line);
        for (int p = 0; p < passes; ++p) ++counts[static_cast<std::size_t>(p)][digit(key, p)];
    }
    // The other buffer is left uninitialised: every pass writes each of its lines.
    const std::size_t n = lines.size();
    std::allocator<RecordingLine> allocator;
    const std::unique_ptr<RecordingLine, std::function<void(RecordingLine*)>> other(
        allocator.allocate(n), [&](RecordingLine* p) { allocator.deallocate(p, n); });
    RecordingLine* from = lines.data();
    RecordingLine* to = other.get();
    for (int p = 0; p < passes; ++p) {
        std::array<std::size_t, digit_values>& at = counts[static_cast<std::size_t>(p)];
        if (at[digit(play_key(lines.front()), p)] == n) continue;
        std::size_t sum = 0;
        for (std::size_t& count : at) sum += std::exchange(count, sum);
        for (std::size_t i = 0; i < n; ++i) to[at[digit(play_key(from[i]), p)]++] = from[i];
        std::swap(from, to);
    }
    if (from != lines.data()) std::copy(from, from + n, lines.data());
}

std::size_t merge_for_play(std::vector<RecordingLine>& lines, std::size_t mid) {
    // Only where they overlap is merged: neighbouring parts of a recording overlap little, if at all.
    const auto first = lines.begin();
    const auto middle = first + static_cast<std::ptrdiff_t>(mid);
    if (mid == 0 || middle == lines.end() || !plays_before(*middle, *(middle - 1))) return 0;
    const auto from = std::upper_bound(first, middle, *middle, plays_before);
    const auto to = std::lower_bound(middle, lines.end(), *(middle - 1), plays_before);
    std::inplace_merge(from, middle, to, plays_before);
    return static_cast<std::size_t>(to - from);
}

}  // namespace vw
