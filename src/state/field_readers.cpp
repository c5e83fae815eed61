// Field readers: the value-level readers and their (object, key) forms.
#include "state/field_readers.hpp"

#include <tuple>
#include <utility>

namespace vw {

namespace dom = simdjson::dom;

namespace {

// Appends to an empty string: a string as it is, anything else as compact JSON text.
void assign_text(std::string& out, JsonValue value) {
    std::string_view text;
    // The failed read doubles as the type test: the string "3" and the number 3 both end up as the
    // text 3, without quotes.
    if (value.get_string().get(text) == simdjson::SUCCESS) {
        out.assign(text);
    } else {
        append_compact_json(out, value);
    }
}

// A JSON null counts as missing, so a null member and one left out give the same result.
bool is_missing(const JsonValue* value) { return !value || value->type() == dom::element_type::NULL_VALUE; }

}  // namespace

// The default stands in only for a missing value; an empty string in the JSON stays empty. `out`
// must come in empty, since a value that is not a string is appended to it.
void read_text(std::string& out, const JsonValue* value, std::string_view default_text) {
    if (is_missing(value)) {
        out.assign(default_text);
    } else {
        assign_text(out, *value);
    }
}

// A missing value leaves `out` as it was, so it must come in absent. An empty string makes it
// present but empty, which keeps the two cases apart.
void read_optional_text(std::optional<std::string>& out, const JsonValue* value) {
    if (is_missing(value)) return;
    assign_text(out.emplace(), *value);
}

void read_pairs(Pairs& pairs, const JsonValue* value) {
    if (!value || value->type() != dom::element_type::OBJECT) return;
    // Reading without an error check is valid only because the type was tested just above.
    JsonObject object = value->get_object().value_unsafe();
    pairs.reserve(object.size());
    // Visiting the members in sorted order gives Event::inputs its ascending names.
    for_each_sorted_member(object, [&](std::string_view name, JsonValue member) {
        std::string_view text;
        if (member.get_string().get(text) == simdjson::SUCCESS) {  // the usual case: built at once
            pairs.emplace_back(std::piecewise_construct, std::forward_as_tuple(name), std::forward_as_tuple(text));
            return;
        }
        // The name is kept even when its value is null: {"a":null,"b":2} gives ("a", "") and ("b",
        // "2").
        auto& pair = pairs.emplace_back(std::piecewise_construct, std::forward_as_tuple(name), std::tuple<>());
        if (member.type() == dom::element_type::NULL_VALUE) return;  // field_text default: empty
        append_compact_json(pair.second, member);
    });
}

void read_list(std::vector<std::string>& list, const JsonValue* value) {
    if (!value || value->type() != dom::element_type::ARRAY) return;
    JsonArray array = value->get_array().value_unsafe();
    list.reserve(array.size());
    for (JsonValue item : array) {
        // Added before the type is known, so that positions match the array: ["x",null,3] gives
        // "x", "" and "3".
        auto& text = list.emplace_back();
        if (item.type() == dom::element_type::NULL_VALUE) continue;  // field_text default: empty
        assign_text(text, item);
    }
}

namespace {

// The readers' results as new values, for the (object, key) forms.
std::string text_value(const JsonValue* value, std::string_view default_text) {
    std::string out;
    read_text(out, value, default_text);
    return out;
}

std::optional<std::string> optional_text_value(const JsonValue* value) {
    std::optional<std::string> out;
    read_optional_text(out, value);
    return out;
}

Pairs pairs_value(const JsonValue* value) {
    Pairs pairs;
    read_pairs(pairs, value);
    return pairs;
}

std::vector<std::string> list_value(const JsonValue* value) {
    std::vector<std::string> list;
    read_list(list, value);
    return list;
}

// `read` applied to the member's value, or to null when the object has no such member.
template <typename Read>
auto read_member(JsonObject object, std::string_view key, Read read) {
    // `read` gets a pointer into this local, so its result must be a value of its own and never
    // refer back to the member.
    const std::optional<JsonValue> found = find_member(object, key);
    return read(found ? &*found : nullptr);
}

}  // namespace

std::string field_text(JsonObject object, std::string_view key, std::string_view default_text) {
    return read_member(object, key, [&](const JsonValue* v) { return text_value(v, default_text); });
}

std::optional<std::string> field_optional_text(JsonObject object, std::string_view key) {
    return read_member(object, key, optional_text_value);
}

std::uint32_t field_count(JsonObject object, std::string_view key) { return read_member(object, key, count_value); }

bool field_flag(JsonObject object, std::string_view key) { return read_member(object, key, flag_value); }

Pairs field_pairs(JsonObject object, std::string_view key) { return read_member(object, key, pairs_value); }

// A missing member, one that is not an array and an empty array all give an empty list.
std::vector<std::string> field_list(JsonObject object, std::string_view key) {
    return read_member(object, key, list_value);
}

}  // namespace vw
