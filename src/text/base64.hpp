// Base64 (the standard alphabet, with padding), as the terminal's clipboard sequence carries text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vw {

std::string base64_encode(std::string_view bytes);

// The length of base64_encode's result for `size` bytes, without encoding them.
constexpr std::size_t base64_size(std::size_t size) { return (size + 2) / 3 * 4; }

}  // namespace vw
