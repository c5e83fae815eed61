// ProblemTally: a bounded map of (function, kind, text) to counts and seconds.
#include "state/problem_tally.hpp"

#include "text/utf8.hpp"

namespace vw {

void ProblemTally::add(std::string_view function, ProblemKind kind, const std::optional<std::string>& text,
                       double seconds) {
    probe_.function.assign(function);
    probe_.kind = kind;
    if (text) {
        probe_.text.emplace().assign(utf8_prefix(*text, problem_text_limit));
    } else {
        probe_.text.reset();
    }
    ProblemFigures* figures = nullptr;
    if (auto found = groups_.find(probe_); found != groups_.end()) {
        figures = &found->second;
    } else if (groups_.size() < problem_group_limit) {
        figures = &groups_.emplace(probe_, ProblemFigures{}).first->second;
    } else {
        figures = &others_;
    }
    ++figures->count;
    figures->seconds += seconds;
}

}  // namespace vw
