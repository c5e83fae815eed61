// Field readers: the value-level readers and their (object, key) forms.
#include "state/field_readers.hpp"

#include <tuple>
#include <utility>

namespace vw {

namespace dom = simdjson::dom;

namespace {

// Appends to an empty string: a string as it is, anything else as compact JSON text.
void assign_text(std::string& out, JsonValue value) {
    if (value.type() == dom::element_type::STRING) {
        out.assign(value.get_string().value_unsafe());
    } else {
        append_compact_json(out, value);
    }
}

bool is_missing(const std::optional<JsonValue>& value) {
    return !value || value->type() == dom::element_type::NULL_VALUE;
}

}  // namespace

void read_text(std::string& out, std::optional<JsonValue> value, std::string_view default_text) {
    if (is_missing(value)) {
        out.assign(default_text);
    } else {
        assign_text(out, *value);
    }
}

void read_optional_text(std::optional<std::string>& out, std::optional<JsonValue> value) {
    if (is_missing(value)) return;
    assign_text(out.emplace(), *value);
}

void read_pairs(Pairs& pairs, std::optional<JsonValue> value) {
    if (!value || value->type() != dom::element_type::OBJECT) return;
    JsonObject object = value->get_object().value_unsafe();
    pairs.reserve(object.size());
    for_each_sorted_member(object, [&](std::string_view name, JsonValue member) {
        auto& pair = pairs.emplace_back(std::piecewise_construct, std::forward_as_tuple(name), std::tuple<>());
        if (member.type() == dom::element_type::NULL_VALUE) return;  // field_text default: empty
        assign_text(pair.second, member);
    });
}

void read_list(std::vector<std::string>& list, std::optional<JsonValue> value) {
    if (!value || value->type() != dom::element_type::ARRAY) return;
    JsonArray array = value->get_array().value_unsafe();
    list.reserve(array.size());
    for (JsonValue item : array) {
        auto& text = list.emplace_back();
        if (item.type() == dom::element_type::NULL_VALUE) continue;  // field_text default: empty
        assign_text(text, item);
    }
}

std::string text_value(std::optional<JsonValue> value, std::string_view default_text) {
    std::string out;
    read_text(out, value, default_text);
    return out;
}

std::optional<std::string> optional_text_value(std::optional<JsonValue> value) {
    std::optional<std::string> out;
    read_optional_text(out, value);
    return out;
}

Pairs pairs_value(std::optional<JsonValue> value) {
    Pairs pairs;
    read_pairs(pairs, value);
    return pairs;
}

std::vector<std::string> list_value(std::optional<JsonValue> value) {
    std::vector<std::string> list;
    read_list(list, value);
    return list;
}

std::string field_text(JsonObject object, std::string_view key, std::string_view default_text) {
    return text_value(find_member(object, key), default_text);
}

std::optional<std::string> field_optional_text(JsonObject object, std::string_view key) {
    return optional_text_value(find_member(object, key));
}

std::uint32_t field_count(JsonObject object, std::string_view key) { return count_value(find_member(object, key)); }

double field_seconds(JsonObject object, std::string_view key) { return seconds_value(find_member(object, key)); }

bool field_flag(JsonObject object, std::string_view key) { return flag_value(find_member(object, key)); }

Pairs field_pairs(JsonObject object, std::string_view key) { return pairs_value(find_member(object, key)); }

std::vector<std::string> field_list(JsonObject object, std::string_view key) {
    return list_value(find_member(object, key));
}

}  // namespace vw
