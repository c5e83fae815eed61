// The tally of skipped lines and its one notice.
#include "state/skipped_lines.hpp"

#include <fmt/format.h>

#include "text/clean_text.hpp"

namespace vw {

void SkippedLines::note(std::uint64_t number, std::string_view reason) {
    // The count marks the first line, so it is raised only after this check.
    if (count_ == 0) {
        first_line_ = number;
        first_reason_ = std::string(reason);
    }
    ++count_;
}

void SkippedLines::add(const SkippedLines& later, std::uint64_t lines_before) {
    if (later.count_ == 0) return;
    if (count_ == 0) {
        if (later.first_line_) first_line_ = *later.first_line_ + lines_before;
        first_reason_ = later.first_reason_;
    }
    count_ += later.count_;
}

std::optional<std::string> SkippedLines::take_notice() {
    // Asking before a line was noted leaves told_ unset, so the notice can still come later.
    if (told_ || !first_line_) return std::nullopt;
    told_ = true;
    return fmt::format("line {} of {} is not a vorda event: {}", *first_line_, clean_text(source_),
                       clean_text(first_reason_));
}

}  // namespace vw
