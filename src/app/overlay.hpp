// The dialog drawn over the dashboard's screen, if any.
#pragma once

#include <cstdint>

namespace vw {

enum class Overlay : std::uint8_t { None, Help, QuitDialog };

}  // namespace vw
