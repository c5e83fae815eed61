// One step of the dashboard's way back: the view that was left when a row was opened.
#pragma once

#include <optional>
#include <string>

#include "app/row_key.hpp"
#include "app/screen.hpp"

namespace vw {

struct BackEntry {
    RowKey opened;                               // selected again on the way back
    std::optional<std::string> function_filter;  // as it was before the opening
    bool failures_only = false;                  // as it was before the opening
    Screen screen = Screen::Overview;            // the screen the row was opened from

    bool operator==(const BackEntry&) const = default;
};

}  // namespace vw
