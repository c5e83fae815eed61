// Reading parsed JSON values the way the event formats need: last-wins member lookup, members in
// ascending byte order, integer/number classification, and compact JSON text of any value.
#pragma once

#include <simdjson.h>

#include <algorithm>
#include <cstddef>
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

// Orders items by name bytes, keeping one per name: the one that came last. Stable insertion
// sort for the usual handful of members (no allocation), the library's stable sort beyond.
template <typename T, typename Name>
void sort_unique_by_name(std::vector<T>& items, Name name) {
    const std::size_t n = items.size();
    if (n <= 32) {
        for (std::size_t i = 1; i < n; ++i) {
            if (!(name(items[i]) < name(items[i - 1]))) continue;
            T moving = std::move(items[i]);
            std::size_t j = i;
            do {
                items[j] = std::move(items[j - 1]);
                --j;
            } while (j > 0 && name(moving) < name(items[j - 1]));
            items[j] = std::move(moving);
        }
    } else {
        std::stable_sort(items.begin(), items.end(),
                         [&](const T& a, const T& b) { return name(a) < name(b); });
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i + 1 < n && name(items[i + 1]) == name(items[i])) continue;
        if (kept != i) items[kept] = std::move(items[i]);
        ++kept;
    }
    items.resize(kept);
}

// The members ordered by name, ascending by bytes, one per name (the last occurrence wins).
std::vector<std::pair<std::string_view, JsonValue>> sorted_members(JsonObject object);

// A JSON integer (written without fraction or exponent) that is >= 0, as it is.
inline std::optional<std::uint64_t> as_non_negative_integer(JsonValue value) {
    switch (value.type()) {
        case simdjson::dom::element_type::INT64: {
            std::int64_t v = value.get_int64().value_unsafe();
            if (v < 0) return std::nullopt;
            return static_cast<std::uint64_t>(v);
        }
        case simdjson::dom::element_type::UINT64:
            return value.get_uint64().value_unsafe();
        default:
            return std::nullopt;
    }
}

// Any JSON number as a 64-bit float.
inline std::optional<double> as_number(JsonValue value) {
    switch (value.type()) {
        case simdjson::dom::element_type::INT64:
            return static_cast<double>(value.get_int64().value_unsafe());
        case simdjson::dom::element_type::UINT64:
            return static_cast<double>(value.get_uint64().value_unsafe());
        case simdjson::dom::element_type::DOUBLE:
            return value.get_double().value_unsafe();
        default:
            return std::nullopt;
    }
}

// Compact JSON text of the value: no white space between tokens, object members ascending by
// name bytes without repeats. Floats always show a point or an exponent (2.0, 1e+300).
std::string compact_json(JsonValue value);
void append_compact_json(std::string& out, JsonValue value);

}  // namespace vw
