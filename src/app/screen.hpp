// The dashboard's screens, in tab order, with their tab names.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vw {

// The values match the positions in all_screens: Summary is 3 in both.
enum class Screen : uint8_t { Overview = 0, Agents = 1, Calls = 2, Summary = 3, Output = 4 };

inline constexpr std::array<Screen, 5> all_screens = {Screen::Overview, Screen::Agents, Screen::Calls, Screen::Summary,
                                                      Screen::Output};

// Without a default case, compilers can warn when a new screen has no name here.
constexpr std::string_view tab_name(Screen s) {
    switch (s) {
        case Screen::Overview: return "Overview";
        case Screen::Agents: return "Agents";
        case Screen::Calls: return "Calls";
        case Screen::Summary: return "Summary";
        case Screen::Output: return "Output";
    }
    return "";
}

}  // namespace vw
