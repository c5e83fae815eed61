// UTF-8 validation of large texts (a whole recording) at memory speed, with the JSON library's
// vectorised validator.
#pragma once

#include <string_view>

namespace vw {

// True when `text` is well-formed UTF-8 (the same answer as `is_valid_utf8`).
bool is_bulk_utf8(std::string_view text);

}  // namespace vw
