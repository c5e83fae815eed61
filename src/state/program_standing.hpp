// Where the launched program stands, as a plain value: what the source knows, for the words
// that tell it (summary/words).
#pragma once

#include <cstdint>
#include <optional>

namespace vw {

struct ProgramStanding {
    bool launched = false;                  // false for every source but a launched program
    std::optional<std::int32_t> exit_code;  // once its exit has been seen

    bool operator==(const ProgramStanding&) const = default;
};

}  // namespace vw
