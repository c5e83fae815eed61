// Parses one line of JSON into a value tree, reusing its buffers from line to line: Unicode white
// space trimmed, nesting of 128 levels refused, integers beyond 64 bits kept as integers (see
// big_integer_text), numbers beyond the float range read as the largest finite double of their
// sign (as_number: infinity), a surrogate escape that is not half of a pair read as U+FFFD.
#pragma once

#include <simdjson.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/json_value.hpp"

namespace vw {

// Deepest nesting of arrays and objects a line may have.
inline constexpr std::size_t max_json_depth = 127;

// Readable bytes a text needs after its end to be parsed where it lies: the parser reads in
// blocks past the end (what those bytes hold does not matter).
inline constexpr std::size_t json_padding = simdjson::SIMDJSON_PADDING;

class JsonReader {
public:
    JsonReader();
    JsonReader(JsonReader&&) noexcept;
    JsonReader& operator=(JsonReader&&) noexcept;
    JsonReader(const JsonReader&) = delete;
    JsonReader& operator=(const JsonReader&) = delete;
    ~JsonReader();

    // Removes leading and trailing Unicode white space, then parses the rest as exactly one JSON
    // value (only JSON white space may follow it). Absent on any failure. The value stays valid
    // until the next call on this reader, and needs nothing of the line's bytes: they may go once
    // this returns. `slack` is how many readable bytes follow the line in its buffer: with
    // json_padding of them the line is parsed where it lies instead of being copied first.
    std::optional<JsonValue> parse_line(std::string_view line, std::size_t slack = 0);

    // As parse_line, without the Unicode trimming.
    std::optional<JsonValue> parse(std::string_view text, std::size_t slack = 0);

    // Gives the parser's buffers back once a line far longer than usual has been read: else a huge
    // field would keep its parsed copy in memory for the rest of the run. Values go with them.
    void release_if_large();

private:
    // The parser that read the text, its document then holding the value; null on failure.
    // (Not the value itself: handing a value through memory costs a stalled load per line.)
    simdjson::dom::parser* parse_padded(std::string_view text, std::size_t slack, simdjson::error_code& error);
    bool rewrite_refused(std::string_view text);
    bool mark_big_integers(simdjson::dom::parser& parser) const;

    // An integer beyond 64 bits: which of the line's numbers it is, and where its text starts.
    struct BigMark {
        std::size_t number;
        std::size_t text;
    };

    simdjson::dom::parser parser_;                 // refuses depth >= max_json_depth
    std::unique_ptr<simdjson::dom::parser> deep_;  // one level more, made on first need
    std::unique_ptr<char[]> buffer_;               // the text with simdjson's padding
    std::size_t buffer_size_ = 0;
    std::string rewritten_;        // the line as rewrite_refused() gives it to the parser
    std::vector<char> big_texts_;  // the texts of its big integers, each ending with a NUL
    std::vector<BigMark> big_marks_;
};

// The line without leading and trailing Unicode white space.
std::string_view trim_white_space(std::string_view line);

// Nesting depth of a value: 0 for a scalar, 1 for an empty array, ...
std::size_t json_depth(JsonValue value);

}  // namespace vw
