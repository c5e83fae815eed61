// The rejected attempts and the failed calls of the whole run, grouped by function and by problem
// or error text, each group with how often it happened and the time it took; calls compacted away
// included, so that a report can say where the retries and failures cost.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "state/key_index.hpp"

namespace vw {

// Groups kept: a program can make every text distinct (an id in each), and those beyond the limit
// are counted together in others(). The bytes kept of each text: a longer one is cut, on a
// character boundary, and counted with the others that begin the same.
inline constexpr std::size_t problem_group_limit = 1000;
inline constexpr std::size_t problem_text_limit = 500;

enum class ProblemKind : std::uint8_t {
    Rejected,  // an attempt the library rejected: its problem, the attempt's seconds
    Raised,    // a call that failed: its error, the call's seconds
};

// A group's key. `text` is absent for an attempt without a problem or a call without an error.
struct ProblemKey {
    std::string function;
    ProblemKind kind = ProblemKind::Rejected;
    std::optional<std::string> text;

    auto operator<=>(const ProblemKey&) const = default;
};

struct ProblemFigures {
    std::uint64_t count = 0;
    double seconds = 0;  // added in arrival order
};

class ProblemTally {
public:
    using Groups = std::map<ProblemKey, ProblemFigures>;

    ProblemTally() = default;
    // Moved, not copied: the index points into the map.
    ProblemTally(const ProblemTally&) = delete;
    ProblemTally& operator=(const ProblemTally&) = delete;
    ProblemTally(ProblemTally&&) = default;
    ProblemTally& operator=(ProblemTally&&) = default;
    ~ProblemTally() = default;

    // Counts one rejected attempt or failed call of `function` that took `seconds`.
    void add(std::string_view function, ProblemKind kind, const std::optional<std::string>& text, double seconds);

    // By key: function, then kind, then text (absent first), in byte order. Texts as received,
    // cut to problem_text_limit bytes (clean them before display).
    const Groups& groups() const { return groups_; }
    // What found no room among the groups.
    const ProblemFigures& others() const { return others_; }
    bool empty() const { return groups_.empty() && others_.count == 0; }

private:
    Groups groups_;
    ProblemFigures others_;
    KeyIndex<Groups::value_type, &Groups::value_type::first> index_;  // finds a group without the tree
};

}  // namespace vw
