// OrderedSum gives, after any mix of changes, the same double as adding its values left to right.
#include "state/ordered_sum.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vw {
namespace {

struct Change {
    enum class Kind { Set, Open, Erase } kind;
    std::uint64_t position;
    double value = 0;  // the start of an open one
};

TEST(OrderedSum, AddsInOrderOfPositionWhateverTheOrderOfChanges) {
    using K = Change::Kind;
    // Values whose sum depends on the order they are added in.
    const std::vector<Change> changes = {
        {K::Set, 5, 1e16}, {K::Set, 9, 1.0},   {K::Set, 2, -1e16}, {K::Open, 7, 3.0},  {K::Set, 12, 0.1},
        {K::Set, 9, 2.5},  {K::Open, 1, 0.75}, {K::Erase, 5},      {K::Set, 5, 1e16},  {K::Set, 7, 0.2},
        {K::Erase, 1},     {K::Erase, 40},     {K::Set, 0, 1e-3},  {K::Open, 12, 4.0}, {K::Set, 12, 0.3},
    };
    OrderedSum sum;
    std::map<std::uint64_t, std::optional<double>> reference;  // an open one as its start, below
    std::map<std::uint64_t, double> starts;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const Change& c = changes[i];
        switch (c.kind) {
            case K::Set:
                sum.set(c.position, c.value);
                reference[c.position] = c.value;
                break;
            case K::Open:
                sum.set_open(c.position, c.value);
                reference[c.position] = std::nullopt;
                starts[c.position] = c.value;
                break;
            case K::Erase:
                sum.erase(c.position);
                reference.erase(c.position);
                break;
        }
        for (const double now : {10.0, 1e17}) {
            double expected = 0;
            for (const auto& [position, value] : reference) expected += value ? *value : now - starts[position];
            EXPECT_EQ(std::bit_cast<std::uint64_t>(sum.sum(now)), std::bit_cast<std::uint64_t>(expected))
                << "after change " << i << " at " << now;
        }
        EXPECT_EQ(sum.size(), reference.size());
    }
}

// Many values, changed at every distance from the end, as the newest runs and the oldest are.
TEST(OrderedSum, FindsEveryPositionAmongMany) {
    OrderedSum sum;
    std::map<std::uint64_t, double> reference;
    std::uint64_t rng = 11;
    const auto next = [&rng](std::uint64_t n) {
        rng = rng * 6364136223846793005ULL + 1442695040888963407ULL;
        return (rng >> 33) % n;
    };
    for (int i = 0; i < 3000; ++i) {
        const std::uint64_t position = next(3) == 0 ? next(600) : 600 - next(1 + next(64));
        const double value = 1.0 / static_cast<double>(1 + next(1000));
        if (next(4) == 0) {
            sum.erase(position);
            reference.erase(position);
        } else {
            sum.set(position, value);
            reference[position] = value;
        }
        double expected = 0;
        for (const auto& [p, v] : reference) expected += v;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(sum.sum(0)), std::bit_cast<std::uint64_t>(expected)) << i;
        ASSERT_EQ(sum.size(), reference.size()) << i;
    }
}

}  // namespace
}  // namespace vw
