// Ready-made lines shared by the screens and dialogs: section titles and key rows.
#pragma once

#include <string_view>

#include "kit/line.hpp"

namespace vw {

// " " (Plain), the title in the heading style, "  {detail}" in Muted.
Line section_title(std::string_view title, std::string_view detail);

// " " followed by the key fitted to 16 cells, in Accent; then the description, Plain.
Line key_row(std::string_view key, std::string_view description);

}  // namespace vw
