// The readers that turn members of a decoded JSON object into event fields, shared by the events
// file and the session records. A missing member or one of another type gives the default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/event.hpp"
#include "state/json_value.hpp"

namespace vw {

// Readers over a member's value; null stands for a missing member (a pointer rather than an
// optional, so that the decoders pass one register per field). The read_* forms fill an empty
// field in place; the *_value forms return it.
void read_text(std::string& out, const JsonValue* value, std::string_view default_text);
void read_optional_text(std::optional<std::string>& out, const JsonValue* value);
void read_pairs(Pairs& out, const JsonValue* value);
void read_list(std::vector<std::string>& out, const JsonValue* value);
inline std::uint32_t count_value(const JsonValue* value) {
    if (!value) return 0;
    return as_low_32_bits(*value).value_or(0);
}
inline double seconds_value(const JsonValue* value) {
    if (!value) return 0;
    return as_number(*value).value_or(0.0);
}
inline bool flag_value(const JsonValue* value) {
    return value && value->type() == simdjson::dom::element_type::BOOL && value->get_bool().value_unsafe();
}

// Missing or null: the default; a string: itself; anything else: its compact JSON text.
std::string field_text(JsonObject object, std::string_view key, std::string_view default_text);
// As field_text, but missing or null gives absent.
std::optional<std::string> field_optional_text(JsonObject object, std::string_view key);
// A non-negative integer of any size: its low 32 bits; anything else: 0.
std::uint32_t field_count(JsonObject object, std::string_view key);
// True only for the literal true.
bool field_flag(JsonObject object, std::string_view key);
// An object: one (name, field_text of the value) per member, ascending by name bytes, the last
// of repeated names kept; anything else: empty.
Pairs field_pairs(JsonObject object, std::string_view key);
// An array: field_text of each element, in order; anything else: empty.
std::vector<std::string> field_list(JsonObject object, std::string_view key);

}  // namespace vw
