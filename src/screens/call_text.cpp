/*
 * Builds short texts that screens put into their lines, each worked out from its arguments alone
 * with no state kept.
 */
#include "screens/call_text.hpp"

#include <array>

namespace vw {

std::string_view spinner_char(std::uint64_t tick_count) {
    static constexpr std::array<std::string_view, 10> frames = {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"};
    // The remainder keeps the index in range for every tick: tick 23 shows frame 3.
    return frames[tick_count % frames.size()];
}

std::string inputs_text(const Pairs& inputs) {
    std::string out;
    for (const auto& [name, text] : inputs) {
        if (!out.empty()) out += ", ";
        out += name;
        out += '=';
        out += text;
    }
    return out;
}

std::string model_text(std::string_view backend, std::string_view model) {
    std::string out(backend);
    if (!model.empty()) {
        out += '/';
        out += model;
    }
    return out;
}

}  // namespace vw
