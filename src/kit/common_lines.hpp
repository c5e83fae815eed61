// Ready-made lines shared by the screens and dialogs: section titles, key rows and the rule under
// a list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kit/line.hpp"

namespace vw {

// " " (Plain), the title in the heading style, "  {detail}" in Muted.
Line section_title(std::string_view title, std::string_view detail);

// The cells a key row gives its key.
inline constexpr std::size_t key_row_key_width = 16;

// " " followed by the key fitted to key_row_key_width cells, in Accent; then the description, Plain.
Line key_row(std::string_view key, std::string_view description);

// "─" across `width` cells, Faint, under a list; when the list hides `hidden` of its rows, they
// are counted on it: "─── +{hidden} more {noun}: ↑↓ ───…", so that a cut list says so.
Line hidden_rows_rule(std::uint16_t width, std::size_t hidden, std::string_view noun);

}  // namespace vw
