// Light or dark from a colour: by its luma, as a reader's eye weighs the three channels.
#include "kit/background.hpp"

#include <array>
#include <charconv>
#include <optional>

namespace vw {

namespace {

// One channel of "rgb:R/G/B": one to four hex digits, scaled to 0..1.
std::optional<double> channel(std::string_view digits) {
    if (digits.empty() || digits.size() > 4) return std::nullopt;
    unsigned value = 0;
    const auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (err != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    const unsigned top = (1u << (4 * digits.size())) - 1;
    return static_cast<double>(value) / top;
}

Background by_luma(double r, double g, double b) {
    return 0.299 * r + 0.587 * g + 0.114 * b > 0.5 ? Background::Light : Background::Dark;
}

}  // namespace

Background background_from_reply(std::string_view payload) {
    // "rgba:" carries a fourth channel (alpha), which says nothing about lightness.
    size_t channels = 3;
    if (payload.starts_with("rgb:")) {
        payload.remove_prefix(4);
    } else if (payload.starts_with("rgba:")) {
        payload.remove_prefix(5);
        channels = 4;
    } else {
        return Background::Unknown;
    }
    std::array<double, 4> rgb{};
    for (size_t i = 0; i < channels; ++i) {
        const size_t slash = payload.find('/');
        const bool last = i + 1 == channels;
        if (last != (slash == std::string_view::npos)) return Background::Unknown;
        const std::optional<double> v = channel(payload.substr(0, slash));
        if (!v) return Background::Unknown;
        rgb[i] = *v;
        if (!last) payload.remove_prefix(slash + 1);
    }
    return by_luma(rgb[0], rgb[1], rgb[2]);
}

Background background_from_colorfgbg(std::string_view value) {
    const size_t semicolon = value.rfind(';');
    if (semicolon == std::string_view::npos) return Background::Unknown;
    const std::string_view field = value.substr(semicolon + 1);
    unsigned colour = 0;
    const auto [end, err] = std::from_chars(field.data(), field.data() + field.size(), colour);
    if (field.empty() || err != std::errc{} || end != field.data() + field.size() || colour > 15) {
        return Background::Unknown;
    }
    // The basic colours: white (7) and the bright ones but dark grey (8) are light backgrounds.
    return colour == 7 || colour >= 9 ? Background::Light : Background::Dark;
}

}  // namespace vw
