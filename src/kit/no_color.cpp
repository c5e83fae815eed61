// The run's palette, fixed at first use.
#include "kit/no_color.hpp"

#include <atomic>

namespace vw {

namespace {

constexpr int unset = -1;

// Atomic so that a stray read from another thread is still well-defined; the answer never
// changes once fixed.
std::atomic<int> g_palette{unset};

}  // namespace

bool no_color_requested(const char* env_value) { return env_value != nullptr && env_value[0] != '\0'; }

bool set_run_palette(Palette palette) {
    int expected = unset;
    return g_palette.compare_exchange_strong(expected, static_cast<int>(palette));
}

bool set_no_color(bool value) { return set_run_palette(value ? Palette::NoColour : Palette::Dark256); }

Palette run_palette() {
    // Unfixed at the first read (a test, a dump): the dark 256 colours, from then on.
    set_run_palette(Palette::Dark256);
    return static_cast<Palette>(g_palette.load(std::memory_order_acquire));
}

bool run_palette_fixed() { return g_palette.load(std::memory_order_acquire) != unset; }

bool no_color() { return run_palette() == Palette::NoColour; }

}  // namespace vw
