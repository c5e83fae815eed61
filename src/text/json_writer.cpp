// JSON strings, numbers and the indented document writer.
#include "text/json_writer.hpp"

#include <charconv>
#include <cmath>

#include "text/utf8.hpp"

namespace vw {

namespace {

void append_escape(std::string& out, char32_t c) {
    static constexpr char hex[] = "0123456789abcdef";
    switch (c) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\b': out += "\\b"; return;
        case '\f': out += "\\f"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default:
            out += "\\u00";
            out.push_back(hex[(c >> 4) & 0xF]);
            out.push_back(hex[c & 0xF]);
    }
}

bool needs_escape(char32_t c) { return c < 0x20 || c == '"' || c == '\\' || (c >= 0x7F && c <= 0x9F); }

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    size_t pos = 0;
    while (pos < text.size()) {
        // decode_utf8 moves pos past the character, so the start is kept to copy a well-formed one
        // byte for byte.
        const size_t at = pos;
        const char32_t c = decode_utf8(text, pos);
        if (needs_escape(c)) {
            append_escape(out, c);
        } else if (c == replacement_char) {
            // Either a U+FFFD that was there or one standing for ill-formed bytes: written anew.
            append_utf8(out, c);
        } else {
            out.append(text.substr(at, pos - at));
        }
    }
    out.push_back('"');
}

void append_json_number(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    const std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
    out += text;
    // An exponent already marks a float, so 1e+22 stays as it is while 3 becomes 3.0.
    if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

// The depth is the number of open containers, so callers must push or pop filled_ before calling
// this.
void JsonWriter::new_line() {
    out_.push_back('\n');
    out_.append(filled_.size() * 2, ' ');
}

// Runs before every key, value and opening bracket. A value after a key stays on the key's line,
// since key() already wrote the comma and indent; a top-level value gets neither. Otherwise the
// container's flag decides on the comma: in [1, 2] the first element finds false and sets it, the
// second finds true.
void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (filled_.empty()) return;
    if (filled_.back()) out_.push_back(',');
    filled_.back() = true;
    new_line();
}

JsonWriter& JsonWriter::begin_object() {
    before_value();
    out_.push_back('{');
    filled_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::end_object() {
    // The flag is read before the pop discards it, and the pop precedes new_line() so that the
    // brace lines up with the line that opened the object. An empty object stays "{}". Needs an
    // open container, as back() on an empty vector is undefined.
    const bool filled = filled_.back();
    filled_.pop_back();
    if (filled) new_line();
    out_.push_back('}');
    return *this;
}

JsonWriter& JsonWriter::begin_array() {
    before_value();
    out_.push_back('[');
    filled_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::end_array() {
    const bool filled = filled_.back();
    filled_.pop_back();
    if (filled) new_line();
    out_.push_back(']');
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    // The name takes the separator and marks the object as filled; after_key_ then makes the next
    // before_value() skip both.
    before_value();
    append_json_string(out_, name);
    out_ += ": ";
    after_key_ = true;
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
    before_value();
    append_json_string(out_, text);
    return *this;
}

JsonWriter& JsonWriter::number(double value) {
    before_value();
    append_json_number(out_, value);
    return *this;
}

JsonWriter& JsonWriter::integer(std::int64_t value) {
    before_value();
    // The longest value, the minimum with its sign, takes 20 characters.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out_.append(buf, r.ptr);
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null() {
    before_value();
    out_ += "null";
    return *this;
}

JsonWriter& JsonWriter::optional_string(const std::optional<std::string>& text) {
    // Absence still writes a value through null(), which uses up the pending key.
    return text ? string(std::string_view(*text)) : null();
}

JsonWriter& JsonWriter::optional_number(const std::optional<double>& value) { return value ? number(*value) : null(); }

std::string JsonWriter::take() {
    out_.push_back('\n');
    std::string out = std::move(out_);
    // A moved-from string has unspecified contents, so it is cleared; with the nesting state reset
    // too, the writer can start another document.
    out_.clear();
    filled_.clear();
    after_key_ = false;
    return out;
}

}  // namespace vw
