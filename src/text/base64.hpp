// Base64 (the standard alphabet, with padding), as the terminal's clipboard sequence carries text.
#pragma once

#include <string>
#include <string_view>

namespace vw {

std::string base64_encode(std::string_view bytes);

}  // namespace vw
