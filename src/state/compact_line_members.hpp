// The top-level "t", "v" and "event" of an events-file line written compactly, read by checking
// the line's JSON 64 bytes at a time with bit masks instead of token by token: the shape of
// every line vorda writes, so that the replay's first pass over a recording reads its times fast.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vw {

// The texts of a line's last top-level "t", "v" and "event" values (empty when absent): a number
// or the "event" string whole (quotes included), any other value by its first byte, which is
// enough to tell it is no number.
struct LineMembers {
    std::string_view t;
    std::string_view v;
    std::string_view event;
};

// The members of `line`, whose first byte is '{' and last '}', when it is one valid JSON object
// with no white space outside its strings, no escape in its top-level member names, no exponent in
// its numbers and no container in a nested one; absent when it is not, or when this processor
// cannot read it this way (the line may then still be valid). `slack` readable bytes follow it.
std::optional<LineMembers> compact_line_members(std::string_view line, std::size_t slack = 0);

}  // namespace vw
