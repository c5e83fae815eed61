// A recording's bytes, read by offset from any thread: a regular file is read where it lies (from
// the page cache), so that a big recording is never held whole in memory, and every read checks
// that it is still the file opened; a named pipe, which cannot be read twice, is read whole first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "sys/error.hpp"
#include "sys/posix.hpp"

namespace vw {

// Readable bytes that follow every line read out of a recording (the scan's blocks and the line
// window keep them): enough for a parser that reads past a text's end in blocks to read a line
// where it lies.
inline constexpr std::size_t line_slack = 64;

class RecordingBytes {
public:
    // Opens the file at `path`: a regular file, or a named pipe, which is only read by read_pipe.
    // Anything else fails with "not a regular file"; on failure the system's error text.
    static Result<RecordingBytes> open(const std::filesystem::path& path);

    // Whether the bytes are a named pipe's that read_pipe has still to read.
    bool pipe_unread() const { return pipe_unread_; }

    // Reads the named pipe to its end, waiting for a writer and for data in steps that ask
    // `stop_requested` whether to give up (error "interrupted"); errors: the system's text.
    // Done once, before any other use, on whichever thread loads the recording.
    Status read_pipe(const std::function<bool()>& stop_requested = {});

    // Reads up to `length` bytes at `offset` into `out`: fewer only where the bytes end. A regular
    // file that has changed since it was opened (its length or modification time) fails with
    // changed_error: its lines no longer lie where they were found.
    Result<std::size_t> read_at(char* out, std::size_t length, std::uint64_t offset) const;

    // Every byte from the start to the end, as now.
    Result<std::string> read_all() const;

    // Whether a regular file is still as it was when opened (its length and modification time):
    // changed_error when it is not. Always so for a pipe's bytes, which are held here.
    Status unchanged() const;

    // The length when opened (a pipe's once read): a hint for sizing.
    std::uint64_t size_hint() const { return size_hint_; }

    // The error of a read from a file that has changed since it was opened.
    static constexpr std::string_view changed_error = "the recording changed while it was played";

private:
    RecordingBytes() = default;

    // What tells a regular file that has changed from the one opened.
    struct Identity {
        std::uint64_t size = 0;
        std::int64_t mtime_seconds = 0;
        std::int64_t mtime_nanos = 0;
        bool operator==(const Identity&) const = default;
    };

    posix::UniqueFd fd_;  // a regular file, or a pipe until read_pipe
    bool pipe_unread_ = false;
    Identity opened_;    // of the regular file
    std::string piped_;  // or, without one, a pipe's whole contents
    std::uint64_t size_hint_ = 0;
};

}  // namespace vw
