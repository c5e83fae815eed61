// Texts about calls and runs that several screens share: the spinner, the inputs text and the
// model text. Raw texts from events go in; callers fit or clean what comes out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "state/event.hpp"

namespace vw {

// One of ten braille frames, turning with the dashboard loop's tick count.
std::string_view spinner_char(std::uint64_t tick_count);

// "name=text" for each input, joined with ", ".
std::string inputs_text(const Pairs& inputs);

// "backend/model" when the model is not empty, else the backend alone.
std::string model_text(std::string_view backend, std::string_view model);

}  // namespace vw
