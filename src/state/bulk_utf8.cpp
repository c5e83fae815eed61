// UTF-8 validation of large texts with the JSON library's validator.
#include "state/bulk_utf8.hpp"

#include <simdjson.h>

namespace vw {

bool is_bulk_utf8(std::string_view text) { return simdjson::validate_utf8(text.data(), text.size()); }

}  // namespace vw
