// The dashboard's screens, in tab order, with their tab names and the digit that shows each.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vw {

enum class Screen : uint8_t { Overview = 0, Agents = 1, Calls = 2, Summary = 3, Output = 4, Timeline = 5 };

inline constexpr std::array<Screen, 6> all_screens = {Screen::Overview, Screen::Agents, Screen::Calls,
                                                      Screen::Summary,  Screen::Output, Screen::Timeline};

constexpr std::string_view tab_name(Screen s) {
    switch (s) {
        case Screen::Overview: return "Overview";
        case Screen::Agents: return "Agents";
        case Screen::Calls: return "Calls";
        case Screen::Summary: return "Summary";
        case Screen::Output: return "Output";
        case Screen::Timeline: return "Timeline";
    }
    return "";
}

// The screen whose tab name is `name` in lower case ("timeline"); none for any other text.
constexpr std::optional<Screen> screen_named(std::string_view name) {
    for (const Screen s : all_screens) {
        std::string_view tab = tab_name(s);
        if (name.size() != tab.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size(); ++i) {
            const char c = tab[i];
            same = same && name[i] == (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        }
        if (same) return s;
    }
    return std::nullopt;
}

// The digit key of a screen, which its tab shows: fixed, so that a screen keeps its digit whether
// or not the screens before it have tabs (the Timeline is 6 with or without the Output tab).
constexpr unsigned screen_digit(Screen s) { return static_cast<unsigned>(s) + 1; }

}  // namespace vw
