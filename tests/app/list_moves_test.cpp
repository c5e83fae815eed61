#include "app/list_moves.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace vw {
namespace {

constexpr std::uint64_t all = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
constexpr std::size_t most = std::numeric_limits<std::size_t>::max();

// A scroll `from` one place, moved `n` up or down with the limit the last frame drew, ending `to`.
struct ScrollCase {
    const char* name;
    std::size_t from;
    bool up;
    std::uint64_t n;
    std::optional<std::size_t> limit;
    std::size_t to;
};

// A view's scroll stops at 0 and at the limit the last frame drew it with, an offset past that
// limit counting as the limit; without a limit (the view not drawn yet) it goes as far as asked,
// without wrapping, for the drawing to hold.
TEST(ScrollWithin, StopsAtTheDrawnLimitOrGoesAsFarAsAskedWithoutOne) {
    const ScrollCase cases[] = {
        {"down within", 2, false, 3, 10, 5},
        {"down stops at the limit", 8, false, 3, 10, 10},
        {"up stops at the top", 2, true, 3, 10, 0},
        {"up from past the limit starts at it", 50, true, 1, 10, 9},
        {"End", 0, false, all, 10, 10},
        {"no room: stays at the top", 0, false, 1, 0, 0},
        {"undrawn: down as far as asked", 2, false, 3, std::nullopt, 5},
        {"undrawn: End does not wrap", 7, false, all, std::nullopt, 7 + all},
        {"undrawn: past the largest holds there", most - 1, false, 3, std::nullopt, most},
        {"undrawn: up stops at the top", 2, true, 3, std::nullopt, 0},
    };
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t scroll = c.from;
        scroll_within(scroll, c.up, c.n, c.limit);
        EXPECT_EQ(scroll, c.to);
    }
}

// The output counts its scroll up from the newest line: up goes back from the oldest line the last
// frame showed (the limit), however far Home left it, and is held only by the drawing.
TEST(ScrollBack, GoesBackFromTheOldestLineShownAndOnToTheNewest) {
    const ScrollCase cases[] = {
        {"after Home, down from the oldest line", all, false, 1, 40, 39},
        {"after Home, up past the oldest line", all, true, 2, 40, 42},
        {"down to the newest", 3, false, 10, 40, 0},
        {"up without a frame of the output", 5, true, 3, std::nullopt, 8},
        {"up does not wrap", most - 1, true, 5, std::nullopt, most},
    };
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollState output{c.from};
        scroll_back(output, c.up, c.n, c.limit);
        EXPECT_EQ(output.scroll, c.to);
    }
}

// A cursor left past the steps (a run that has fewer now) moves from the last of them.
TEST(MoveInSteps, ACursorPastTheStepsMovesFromTheLast) {
    ListState<std::size_t> steps{.selected = 9};
    move_in_steps(steps, 4, true, 1);
    EXPECT_EQ(steps.selected, 2u);
    steps.selected = 9;
    move_in_steps(steps, 4, false, 1);
    EXPECT_EQ(steps.selected, 3u);
    move_in_steps(steps, 0, true, 1);  // no steps: nothing moves
    EXPECT_EQ(steps.selected, 3u);
}

// The next or previous flagged item: on along the list, round from one end to the other (a wrap),
// the item it starts from found last; none when nothing is flagged.
TEST(NextFlagged, GoesOnPastTheEndToTheOtherAsAWrap) {
    struct Case {
        const char* name;
        std::vector<bool> flags;
        std::optional<std::size_t> from;
        bool back;
        std::optional<std::size_t> at;
        bool wrapped;
    };
    const Case cases[] = {
        {"next", {false, true, false, true}, 1, false, 3, false},
        {"previous", {true, false, false, true}, 3, true, 0, false},
        {"past the end", {false, true, false, false}, 2, false, 1, true},
        {"before the start", {false, false, true, false}, 1, true, 2, true},
        {"from the last item", {true, false, true}, 2, false, 0, true},
        {"the only one is the current", {false, true, false}, 1, false, 1, true},
        {"nothing flagged", {false, false}, 0, false, std::nullopt, false},
        {"an empty list", {}, std::nullopt, false, std::nullopt, false},
        {"no start: the first flagged", {false, true, true}, std::nullopt, false, 1, false},
        {"no start, back: the last flagged", {true, true, false}, std::nullopt, true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::size_t> items(c.flags.size());
        for (std::size_t i = 0; i < items.size(); ++i) items[i] = i;
        const auto move = next_flagged(std::span<const std::size_t>(items), c.from, c.back,
                                       [&](std::size_t i) { return bool(c.flags[i]); });
        ASSERT_EQ(move.has_value(), c.at.has_value());
        if (!move) continue;
        EXPECT_EQ(move->at, *c.at);
        EXPECT_EQ(move->wrapped, c.wrapped);
    }
}

}  // namespace
}  // namespace vw
