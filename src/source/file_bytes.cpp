// A whole file's bytes in huge-page-backed anonymous memory.
#include "source/file_bytes.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>

#include "source/posix.hpp"

namespace vw {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

}  // namespace

void FileBytes::reset() {
    if (data_ != nullptr) ::munmap(data_, capacity_);
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

Status FileBytes::grow(std::size_t wanted) {
    const std::size_t capacity = round_up(std::max<std::size_t>(wanted, 1), 4096);
    void* block = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return Error(posix::errno_text(errno));
    // Only a hint: without transparent huge pages the memory is simply faulted in page by page.
    if (capacity >= kHugePage) (void)::madvise(block, capacity, MADV_HUGEPAGE);
    char* bytes = static_cast<char*>(block);
    if (size_ > 0) std::memcpy(bytes, data_, size_);
    const std::size_t kept = size_;
    reset();
    data_ = bytes;
    size_ = kept;
    capacity_ = capacity;
    return ok_status();
}

Result<FileBytes> read_file_bytes(const std::filesystem::path& path) {
    Result<posix::UniqueFd> fd = posix::open_file(path.string(), O_RDONLY | O_NOCTTY);
    if (!fd) return fd.error();
    FileBytes bytes;
    std::size_t announced = 0;
    if (Result<uint64_t> size = posix::file_size(fd->get()); size && *size < (uint64_t{1} << 48)) {
        announced = static_cast<std::size_t>(*size);
    }
    // One byte more than announced, so a file that ends at its length is done in one read of 0.
    if (Status grown = bytes.grow(announced + 1); !grown) return grown.error();
    for (;;) {
        if (bytes.size_ == bytes.capacity_) {
            if (Status grown = bytes.grow(bytes.capacity_ * 2); !grown) return grown.error();
        }
        Result<size_t> n = posix::read_some(fd->get(), bytes.data_ + bytes.size_, bytes.capacity_ - bytes.size_);
        if (!n) return n.error();
        if (*n == 0) break;
        bytes.size_ += *n;
    }
    return bytes;
}

}  // namespace vw
