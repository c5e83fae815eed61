// A recording's bytes, read by offset from any thread: a regular file is read where it lies (from
// the page cache), so that a big recording is never held whole in memory; a named pipe, which
// cannot be read twice, is read whole first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "source/posix.hpp"
#include "text/error.hpp"

namespace vw {

// Readable bytes that follow every line read out of a recording (the scan's blocks and the line
// window keep them): enough for a parser that reads past a text's end in blocks to read a line
// where it lies.
inline constexpr std::size_t line_slack = 64;

class RecordingBytes {
public:
    // Opens the file at `path`. A named pipe is read to its end, asking `stop_requested` while it
    // waits (error "interrupted"); anything else that is not a regular file fails with "not a
    // regular file". On failure the system's error text.
    static Result<RecordingBytes> open(const std::filesystem::path& path,
                                       const std::function<bool()>& stop_requested = {});

    // Reads up to `length` bytes at `offset` into `out`: fewer only where the bytes end.
    Result<std::size_t> read_at(char* out, std::size_t length, std::uint64_t offset) const;

    // Every byte from the start to the end, as now.
    Result<std::string> read_all() const;

    // The length when opened: a hint for sizing, as a regular file may still grow or shrink.
    std::uint64_t size_hint() const { return size_hint_; }

private:
    RecordingBytes() = default;

    posix::UniqueFd fd_;  // a regular file
    std::string piped_;   // or, without one, a pipe's whole contents
    std::uint64_t size_hint_ = 0;
};

}  // namespace vw
