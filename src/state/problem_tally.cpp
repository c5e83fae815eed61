// ProblemTally: a bounded map of (function, kind, text) to counts and seconds.
#include "state/problem_tally.hpp"

#include <cstdint>
#include <utility>

#include "text/utf8.hpp"

namespace vw {

void ProblemTally::add(std::string_view function, ProblemKind kind, const std::optional<std::string>& text,
                       double seconds) {
    const std::optional<std::string_view> cut =
        text ? std::optional<std::string_view>(utf8_prefix(*text, problem_text_limit)) : std::nullopt;
    // Adding one lets Rejected, whose value is 0, still change the hash.
    std::uint64_t h = hash_text(function) ^ (static_cast<std::uint64_t>(kind) + 1) * 0x9e3779b97f4a7c15ULL;
    if (cut) h = (h ^ hash_text(*cut)) * 0xff51afd7ed558ccdULL;
    // Different keys can share a hash code, so each part is compared; an absent text and an empty
    // one stay separate groups.
    const auto same = [&](const Groups::value_type& group) {
        const ProblemKey& key = group.first;
        return key.kind == kind && key.text.has_value() == cut.has_value() && key.function == function &&
               (!cut || *key.text == *cut);
    };
    ProblemFigures* figures = nullptr;
    if (Groups::value_type* found = index_.find_where(h, same)) {
        figures = &found->second;
    } else if (groups_.size() < problem_group_limit) {
        ProblemKey key{std::string(function), kind, cut ? std::optional<std::string>(*cut) : std::nullopt};
        Groups::value_type& group = *groups_.emplace(std::move(key), ProblemFigures{}).first;
        // Map nodes keep their addresses as the map grows, so this pointer stays good; h is passed
        // because the key is not a single text the index could hash.
        index_.insert(&group, h);
        figures = &group.second;
    } else {
        // Once 1000 groups exist, only new keys land here; known ones still count in their own
        // group.
        figures = &others_;
    }
    ++figures->count;
    figures->seconds += seconds;
}

}  // namespace vw
