// A whole file's bytes in one block of anonymous memory. Large recordings are read into memory
// backed by huge pages where the kernel allows it: faulting in hundreds of megabytes page by page
// costs more than reading them.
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
    // Gives the memory back.
    void reset();

    // Reads the whole file at `path`: sized from its length up front, and what the length did not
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
    // Appends everything the non-blocking pipe `fd` yields until its writers have gone.
    Status read_pipe(int fd, const std::function<bool()>& stop_requested);
};

Result<FileBytes> read_file_bytes(const std::filesystem::path& path, const std::function<bool()>& stop_requested = {});

}  // namespace vw
