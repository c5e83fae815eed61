// Palette tables: xterm 256-colour indices and the attributes that stand in for them.
#include "kit/palette.hpp"

#include "kit/no_color.hpp"

namespace vw {

namespace {

// Shared by tone_style and look_style, so changing one value here shifts each tone and look built
// on it.
constexpr uint8_t kAccent = 215;
constexpr uint8_t kDark = 16;
constexpr uint8_t kGrey = 245;
constexpr uint8_t kChipBg = 237;
constexpr uint8_t kSelectedBg = 236;

Style colours(std::optional<uint8_t> fg, std::optional<uint8_t> bg, uint8_t attrs = 0) { return Style{fg, bg, attrs}; }

}  // namespace

// In colour mode a tone gives only a foreground, without its fallback attribute: Warn is colour
// 221, or bold without colour. Good and Info have no fallback and look like Plain then.
Style tone_style(Tone tone, bool no_color) {
    struct Entry {
        uint8_t colour;  // 0 = none
        uint8_t fallback;
    };
    // Indexed by the numeric value of Tone, so the rows must follow the order of the enum; a new
    // tone needs its row at the same position.
    static constexpr Entry table[] = {
        {0, 0},            // Plain
        {kAccent, kBold},  // Accent
        {114, 0},          // Good
        {221, kBold},      // Warn
        {210, kBold},      // Bad
        {117, 0},          // Info
        {kGrey, kDim},     // Muted
        {239, kDim},       // Faint
    };
    const Entry& e = table[static_cast<uint8_t>(tone)];
    if (no_color) return attr_style(e.fallback);
    if (e.colour == 0) return Style{};
    return fg_style(e.colour);
}

Style look_style(Look look, bool no_color) {
    // Neither switch has a default case, so a compiler that warns about unhandled enumerators can
    // point out a new Look; the returns after them give an unstyled result for other values.
    if (no_color) {
        switch (look) {
            case Look::Heading: return attr_style(kBold | kDim);
            case Look::ActiveTab: return attr_style(kBold | kReversed);
            case Look::InactiveTab: return attr_style(kDim);
            case Look::FilterChip: return attr_style(kReversed);
            case Look::SelectedRow: return attr_style(kReversed);
            case Look::ButtonActiveKey: return attr_style(kBold | kReversed);
            case Look::ButtonActiveLabel: return attr_style(kBold | kReversed);
            // Equal to the active key's style, so without colour only the label's bold tells an
            // active button from an inactive one.
            case Look::ButtonInactiveKey: return attr_style(kBold | kReversed);
            case Look::ButtonInactiveLabel: return attr_style(kReversed);
            case Look::DialogButtonFirst: return attr_style(kBold | kReversed);
            case Look::DialogButtonOther: return attr_style(kReversed);
            case Look::DialogBorder: return attr_style(kBold);
            case Look::HeaderDetail: return attr_style(kBold);
        }
        return Style{};
    }
    switch (look) {
        case Look::Heading: return colours(kGrey, std::nullopt, kBold);
        case Look::ActiveTab: return colours(kDark, kAccent, kBold);
        case Look::InactiveTab: return colours(kGrey, std::nullopt);
        case Look::FilterChip: return colours(std::nullopt, kChipBg);
        // Sets just the background: as a line style it lies under the spans, which keep their own
        // foregrounds through Style::patched.
        case Look::SelectedRow: return colours(std::nullopt, kSelectedBg);
        case Look::ButtonActiveKey: return colours(kDark, kAccent, kBold);
        case Look::ButtonActiveLabel: return colours(kDark, kAccent);
        case Look::ButtonInactiveKey: return colours(kAccent, kChipBg, kBold);
        case Look::ButtonInactiveLabel: return colours(std::nullopt, kChipBg);
        case Look::DialogButtonFirst: return colours(kDark, kAccent);
        case Look::DialogButtonOther: return colours(std::nullopt, kChipBg);
        case Look::DialogBorder: return colours(kAccent, std::nullopt);
        case Look::HeaderDetail: return attr_style(kBold);
    }
    return Style{};
}

// Reading no_color() also fixes the answer for the run, so set_no_color must be called before the
// first use of these overloads to have an effect.
Style tone_style(Tone tone) { return tone_style(tone, no_color()); }
Style look_style(Look look) { return look_style(look, no_color()); }

}  // namespace vw
