// A whole file's bytes in one block of anonymous memory, with readable slack after them. Large
// recordings are read into memory backed by huge pages where the kernel allows it: faulting in
// hundreds of megabytes page by page costs more than reading them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>
#include <utility>

#include "text/error.hpp"

namespace vw {

class FileBytes {
public:
    // Readable bytes that always follow the file's bytes (once any were read): enough for a parser
    // that reads past a text's end in blocks to read a line where it lies.
    static constexpr std::size_t min_slack = 64;

    FileBytes() = default;
    FileBytes(FileBytes&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    FileBytes& operator=(FileBytes&& other) noexcept {
        if (this != &other) {
            reset();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
        }
        return *this;
    }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes() { reset(); }

    std::string_view view() const { return {data_, size_}; }
    std::size_t size() const { return size_; }
    // Readable bytes after the end of the file's bytes: min_slack or more, or 0 when none were read.
    std::size_t slack() const { return capacity_ - size_; }
    // Gives back the memory of the whole pages inside `part`, a stretch of view() that is no
    // longer needed: a huge line already decoded. They read as zeros from then on.
    static void give_back(std::string_view part);
    // Gives the memory back.
    void reset();

    // Reads the whole file at `path`, followed by min_slack readable bytes: sized from its length up front, and what the length did not
    // announce (a growing file) still comes, in pieces. A named pipe is read to its end, waiting
    // for a writer and for data in short steps that ask `stop_requested` whether to give up (error
    // "interrupted"). Anything else that is not a regular file (a device, a directory, a socket)
    // fails with "not a regular file". On failure the system's error text.
    friend Result<FileBytes> read_file_bytes(const std::filesystem::path& path,
                                             const std::function<bool()>& stop_requested);

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;  // bytes mapped at data_

    // Moves to a block of at least `wanted` bytes, keeping the bytes read so far.
    Status grow(std::size_t wanted);
    // Makes sure min_slack readable bytes follow the bytes read.
    Status keep_slack();
    // Appends everything the non-blocking pipe `fd` yields until its writers have gone.
    Status read_pipe(int fd, const std::function<bool()>& stop_requested);
};

Result<FileBytes> read_file_bytes(const std::filesystem::path& path, const std::function<bool()>& stop_requested = {});

}  // namespace vw
