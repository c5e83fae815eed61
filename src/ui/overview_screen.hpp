// The Overview screen of the dashboard: its body lines and row targets for the App as it stands.
#pragma once

#include <cstdint>

#include "app/app.hpp"
#include "ui/kit_body.hpp"

namespace vw {

Body draw_overview(const App& app, std::uint16_t width, std::uint16_t height);

}  // namespace vw
