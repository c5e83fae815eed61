// The no-colour answer, fixed at first use.
#include "kit/no_color.hpp"

#include <atomic>

namespace vw {

namespace {

enum : int { kUnset = 0, kColour = 1, kNoColour = 2 };

// Atomic so that a stray read from another thread is still well-defined; the answer never
// changes once fixed.
std::atomic<int> g_answer{kUnset};

}  // namespace

bool no_color_requested(const char* env_value) { return env_value != nullptr && env_value[0] != '\0'; }

bool set_no_color(bool value) {
    int expected = kUnset;
    return g_answer.compare_exchange_strong(expected, value ? kNoColour : kColour);
}

bool no_color() {
    // Unfixed at the first read (a test, a dump): colours, from then on.
    set_no_color(false);
    return g_answer.load(std::memory_order_acquire) == kNoColour;
}

}  // namespace vw
