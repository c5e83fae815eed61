// Writing JSON by hand: an indented document built value by value, with texts escaped so that
// any bytes (control characters, invalid UTF-8) give valid JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vw {

// Appends `text` as a JSON string. Control characters (C0, DEL and C1) are written as \u00XX
// (\n, \t and their kin by their short forms), so that the output can be shown on a terminal as
// it is; every ill-formed UTF-8 sequence becomes U+FFFD, one per maximal subpart, so that the
// output is valid UTF-8 and valid JSON whatever the input held. Other characters stay as they are.
void append_json_string(std::string& out, std::string_view text);

// Appends a number: the shortest text that reads back to the same double, with ".0" added to a
// whole number so that a float stays recognisable as one. NaN and infinities, which JSON cannot
// hold, are written as null.
void append_json_number(std::string& out, double value);

// Builds one JSON document, two spaces of indent per level, members in the order written. The
// caller keeps the nesting right (every begin has its end, a key before each member of an object).
class JsonWriter {
public:
    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    // The next member's name, inside an object.
    JsonWriter& key(std::string_view name);

    JsonWriter& string(std::string_view text);
    JsonWriter& number(double value);
    JsonWriter& integer(std::int64_t value);
    JsonWriter& boolean(bool value);
    JsonWriter& null();
    // The value, or null when absent.
    JsonWriter& optional_string(const std::optional<std::string>& text);
    JsonWriter& optional_number(const std::optional<double>& value);

    // The document, ended by a line feed.
    std::string take();

private:
    // Separates from the previous value and indents, unless a key was just written.
    void before_value();
    void new_line();

    std::string out_;
    // Per open object or array: whether it has a value yet.
    std::vector<bool> filled_;
    bool after_key_ = false;
};

}  // namespace vw
