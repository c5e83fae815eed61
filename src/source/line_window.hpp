// A recording's lines read back by where they lie, in about the order they are asked for: a
// window of a few megabytes moves forward through the file, and a line far behind it, or too long
// for it, is read on its own. One per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "source/recording_bytes.hpp"
#include "sys/error.hpp"

namespace vw {

class LineWindow {
public:
    static constexpr std::size_t default_size = std::size_t{8} << 20;

    // Reads from `bytes`, which must outlive the window.
    explicit LineWindow(const RecordingBytes& bytes, std::size_t size = default_size);

    // The bytes [offset, offset + length), followed by at least line_slack readable
    // bytes; empty when they cannot be read whole (a read failed, the file changed). Valid until
    // the next read.
    std::string_view read(std::uint64_t offset, std::size_t length);

    // The first failed read's error; from then on every read is empty. Null while none failed.
    const Error* error() const { return error_ ? &*error_ : nullptr; }

    // Tells that the next reads lie in [from, to): when that range fits in the window but is not
    // all in it, the window is refilled with just that range, so that a batch of lines that lie
    // close together costs one read of their bytes and no more.
    void expect(std::uint64_t from, std::uint64_t to);

    // Gives back the memory of a line read on its own: a huge one, once it has been parsed.
    void release_alone();

private:
    // Reads `bytes` (at most size_) from file offset `at` into the window.
    void fill(std::uint64_t at, std::size_t bytes);

    const RecordingBytes* bytes_;
    std::size_t size_;                // bytes the window holds at most
    std::unique_ptr<char[]> window_;  // capacity_ bytes and the slack, made at the first read
    std::size_t capacity_ = 0;        // at most size_, as much as a fill has needed
    std::uint64_t window_at_ = 0;     // file offset of window_[0]
    std::size_t window_length_ = 0;   // bytes read into it
    std::unique_ptr<char[]> alone_;   // a line read on its own, and the slack
    std::size_t alone_capacity_ = 0;
    std::optional<Error> error_;
};

}  // namespace vw
