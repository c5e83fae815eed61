// Reading parsed JSON values the way the event formats need: last-wins member lookup, members in
// ascending byte order, integer/number classification (integers of any size), and compact JSON
// text of any value.
#pragma once

#include <simdjson.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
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

struct JsonMember {
    std::string_view name;
    JsonValue value;
};

// Calls f(name, value) for each member in ascending byte order of names (string_view compares
// bytes as unsigned char), once per name with its last occurrence. Up to 16 members are sorted on the stack without
// allocating.
template <typename F>
void for_each_sorted_member(JsonObject object, F&& f) {
    constexpr std::size_t small = 16;
    const std::size_t count = object.size();
    if (count <= small) {
        union Cell {
            Cell() {}
            JsonMember m;
        };
        Cell cells[small];
        std::size_t n = 0;
        for (simdjson::dom::key_value_pair field : object) {
            if (n == small) break;  // cannot happen: size() counted them
            cells[n].m.name = field.key;
            cells[n].m.value = field.value;
            ++n;
        }
        // Stable insertion sort: equal names keep their order, so the last occurrence is last.
        for (std::size_t i = 1; i < n; ++i) {
            if (!(cells[i].m.name < cells[i - 1].m.name)) continue;
            Cell moving = cells[i];
            std::size_t j = i;
            do {
                cells[j] = cells[j - 1];
                --j;
            } while (j > 0 && moving.m.name < cells[j - 1].m.name);
            cells[j] = moving;
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (i + 1 < n && cells[i + 1].m.name == cells[i].m.name) continue;
            f(cells[i].m.name, cells[i].m.value);
        }
        return;
    }
    std::vector<JsonMember> members;
    members.reserve(count);
    for (simdjson::dom::key_value_pair field : object) members.push_back({field.key, field.value});
    std::stable_sort(members.begin(), members.end(),
                     [](const JsonMember& a, const JsonMember& b) { return a.name < b.name; });
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i + 1 < members.size() && members[i + 1].name == members[i].name) continue;
        f(members[i].name, members[i].value);
    }
}

// The parser keeps no integer that 64 bits cannot hold, so JsonReader writes a float NaN in its
// place (JSON cannot spell one) carrying the address of the integer's text, which the reader keeps
// as long as the value: the tag's bits, then the address in the low bits.
inline constexpr std::uint64_t big_integer_tag = 0x7FF8'0000'0000'0000;
inline constexpr std::uint64_t big_integer_address_mask = (std::uint64_t{1} << 51) - 1;

// The text of an integer that 64 bits cannot hold, as written: an optional minus sign, then
// digits. Absent for any other value.
std::optional<std::string_view> big_integer_text(JsonValue value);

// A JSON integer (written without fraction or exponent) that is >= 0 and that 64 bits hold, as it
// is. One call: the parser's own reader refuses negative integers and non-integers.
inline std::optional<std::uint64_t> as_non_negative_integer(JsonValue value) {
    std::uint64_t v = 0;
    if (value.get_uint64().get(v) != simdjson::SUCCESS) return std::nullopt;
    return v;
}

// Whether the value is a JSON integer >= 0, of any size.
bool is_non_negative_integer(JsonValue value);

// The low 32 bits of a non-negative integer's decimal digits.
std::uint32_t low_32_bits_of_digits(std::string_view digits);

// as_low_32_bits for a value that 64 bits do not hold; kept out of line, off the usual road.
std::optional<std::uint32_t> big_low_32_bits(JsonValue value);

// The low 32 bits of a JSON integer >= 0 of any size; absent for any other value.
inline std::optional<std::uint32_t> as_low_32_bits(JsonValue value) {
    std::uint64_t v = 0;
    if (value.get_uint64().get(v) == simdjson::SUCCESS) return static_cast<std::uint32_t>(v & 0xFFFFFFFFu);
    return big_low_32_bits(value);
}

// The nearest 64-bit float to an integer's text (infinity of its sign beyond the float range).
double integer_text_number(std::string_view text);

// as_number of a value that holds a NaN; kept out of line, off the usual road.
double nan_number(JsonValue value);

// Any JSON number as a 64-bit float (the parser's reader converts integers of either sign); one
// beyond the float range gives infinity of its sign.
inline std::optional<double> as_number(JsonValue value) {
    double v = 0;
    if (value.get_double().get(v) != simdjson::SUCCESS) return std::nullopt;
    // The one NaN a value holds is an integer beyond 64 bits.
    if (v != v) return nan_number(value);
    // The reader writes a number beyond the float range as the largest double; it stands for infinity.
    if (v == std::numeric_limits<double>::max()) return std::numeric_limits<double>::infinity();
    if (v == std::numeric_limits<double>::lowest()) return -std::numeric_limits<double>::infinity();
    return v;
}

// Compact JSON text of the value: no white space between tokens, object members ascending by
// name bytes without repeats. Floats always show a point or an exponent (2.0, 1e+300); integers
// beyond 64 bits show their digits.
std::string compact_json(JsonValue value);
void append_compact_json(std::string& out, JsonValue value);

}  // namespace vw
