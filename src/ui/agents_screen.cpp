#include "ui/agents_screen.hpp"

namespace vw {

// Placeholder until the screen is drawn for real.
Body draw_agents(const App&, std::uint16_t, std::uint16_t height) {
    Body body;
    body.set_height(height);
    return body;
}

}  // namespace vw
