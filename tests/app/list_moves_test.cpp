#include "app/list_moves.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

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

}  // namespace
}  // namespace vw
