// The lines of a source that were not events: how many, and the first of them with its line
// number and why, told once so that a wrongly written file is noticed at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vw {

class SkippedLines {
public:
    // `source` names the file in the notice, as the user gave it.
    explicit SkippedLines(std::string source = {}) : source_(std::move(source)) {}

    // Counts one more skipped line: line `number` (from 1) for `reason`. Only the first one's
    // number and reason are kept.
    void note(std::uint64_t number, std::string_view reason);
    // Adds the skipped lines of another tally of the same source (a part of it read apart),
    // which comes after every line counted so far; its lines are numbered from `lines_before`
    // lines into the source.
    void add(const SkippedLines& later, std::uint64_t lines_before = 0);

    std::uint64_t count() const { return count_; }
    // Whether a reason is still wanted: none has been noted yet (finding one costs a second parse).
    bool wants_reason() const { return count_ == 0; }
    std::optional<std::uint64_t> first_line() const { return first_line_; }
    const std::string& first_reason() const { return first_reason_; }

    // Once, after the first line was noted: "line {n} of {source} is not a vorda event: {reason}",
    // cleaned for the terminal. Absent before and after.
    std::optional<std::string> take_notice();

private:
    std::string source_;
    std::uint64_t count_ = 0;
    std::optional<std::uint64_t> first_line_;
    std::string first_reason_;
    bool told_ = false;
};

}  // namespace vw
