// The Output screen: what the launched program printed, newest at the bottom, scrolled up from the
// newest line by the App's output scroll.
#pragma once

#include <cstdint>

#include "app/action.hpp"
#include "app/app.hpp"
#include "source/output_store.hpp"

namespace vw {

// The title line and the window of `height` − 1 lines that `scroll` (lines up from the newest,
// clamped here to the lines there are) selects, each cut to `width` − 2 cells; "nothing yet" for
// an empty store. `store` may be null (no captured output): shown as empty. The store's lock is
// held only while the visible lines are copied.
Body output_body(const OutputStore* store, std::uint64_t scroll, std::uint16_t width, std::uint16_t height);

// The screen for the App's launched program (empty output for any other source).
Body draw_output(const App& app, std::uint16_t width, std::uint16_t height);

}  // namespace vw
