// Reading parsed JSON values the way the event formats need: last-wins member lookup, members in
// ascending byte order, integer/number classification, and compact JSON text of any value.
#pragma once

#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vw {

using JsonValue = simdjson::dom::element;
using JsonObject = simdjson::dom::object;
using JsonArray = simdjson::dom::array;

// The value of member `key`; when the name repeats, the last occurrence. Absent when missing.
std::optional<JsonValue> find_member(JsonObject object, std::string_view key);

// The members ordered by name, ascending by bytes, one per name (the last occurrence wins).
std::vector<std::pair<std::string_view, JsonValue>> sorted_members(JsonObject object);

// A JSON integer (written without fraction or exponent) that is >= 0, as it is.
std::optional<std::uint64_t> as_non_negative_integer(JsonValue value);

// Any JSON number as a 64-bit float.
std::optional<double> as_number(JsonValue value);

// Compact JSON text of the value: no white space between tokens, object members ascending by
// name bytes without repeats. Floats always show a point or an exponent (2.0, 1e+300).
std::string compact_json(JsonValue value);
void append_compact_json(std::string& out, JsonValue value);

}  // namespace vw
