// The views that show a step or a call in full: texts wrapped under their labels, and a body whose
// head stays while the rest scrolls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/action.hpp"
#include "kit/line.hpp"
#include "kit/style.hpp"

namespace vw {

// Pushes `text` wrapped to `width` cells with its line breaks kept (wrap_text): the first row
// after `label`, the others indented as far as the label reaches (but no more than half the
// width, so that a long label leaves room for the text).
void push_wrapped(std::vector<Line>& out, std::string_view label, Style label_style, std::string_view text,
                  Style text_style, std::size_t width);

// A body of `height` rows: the `head` lines, then `lines` from line `scroll` on. Held to the last
// place where the lines still fill the body, which the body gives as its scroll limit; while more
// lines are below, the last row says how many.
Body scrolled_body(std::vector<Line> head, std::vector<Line> lines, std::uint16_t height, std::size_t scroll);

}  // namespace vw
