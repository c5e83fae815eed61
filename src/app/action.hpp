// What a click, or the keyboard on a selected row, does: select a row, switch tab or press a button;
// and the drawing kit's clickable pieces carrying it.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "app/row_key.hpp"
#include "app/screen.hpp"
#include "kit/body.hpp"
#include "kit/click_target.hpp"
#include "kit/row_builder.hpp"

namespace vw {

enum class ButtonId : uint8_t {
    PauseToggle = 0,
    FailuresToggle = 1,
    ClearFunctionFilter = 2,
    HelpToggle = 3,
    Quit = 4,
    StopAndQuit = 5,
    CloseOverlay = 6,
    Inside = 7,
    ClearSearch = 8,
};

class Action {
public:
    enum class Kind : uint8_t { Select = 0, Tab = 1, Button = 2 };

    static Action select(RowKey key) { return Action(std::move(key)); }
    static Action tab(Screen screen) { return Action(screen); }
    static Action button(ButtonId id) { return Action(id); }
    // A button's action is named by its id alone.
    Action(ButtonId id) : v_(id) {}  // NOLINT(google-explicit-constructor)

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool is_select() const { return kind() == Kind::Select; }

    // The contents of each alternative; null / empty for the others.
    const RowKey* row_key() const { return std::get_if<RowKey>(&v_); }
    std::optional<Screen> screen() const {
        if (const auto* s = std::get_if<Screen>(&v_)) return *s;
        return std::nullopt;
    }
    std::optional<ButtonId> button_id() const {
        if (const auto* b = std::get_if<ButtonId>(&v_)) return *b;
        return std::nullopt;
    }

    // Same alternative with equal contents.
    bool operator==(const Action&) const = default;

private:
    explicit Action(RowKey key) : v_(std::move(key)) {}
    explicit Action(Screen s) : v_(s) {}

    std::variant<RowKey, Screen, ButtonId> v_;
};

using ClickTarget = BasicClickTarget<Action>;
using RowTarget = BasicRowTarget<Action>;
using Body = BasicBody<Action>;
using RowBuilder = BasicRowBuilder<Action>;

}  // namespace vw
