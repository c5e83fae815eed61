// A whole file's bytes in huge-page-backed anonymous memory.
#include "source/file_bytes.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "source/posix.hpp"

namespace vw {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

// Files smaller than this are read by one thread: starting others would cost more than it saves.
constexpr std::size_t kParallelBytes = std::size_t{16} << 20;

// Reads [0, length) of the file into `data`, one part per processor, each on its own thread: the
// copy, and the kernel's zeroing of the fresh pages it lands in, then run side by side. False
// when a part came short (the file shrank meanwhile); the caller then reads in order instead.
Result<bool> read_in_parts(int fd, char* data, std::size_t length) {
    const std::size_t parts = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), 8);
    const std::size_t part = round_up(length / parts + 1, 4096);
    std::vector<Result<bool>> results(parts, true);
    auto read_part = [&](std::size_t index) {
        const std::size_t begin = std::min(length, index * part);
        const std::size_t end = std::min(length, begin + part);
        for (std::size_t at = begin; at < end;) {
            Result<std::size_t> n = posix::read_at(fd, data + at, end - at, at);
            if (!n) {
                results[index] = n.error();
                return;
            }
            if (*n == 0) {
                results[index] = false;
                return;
            }
            at += *n;
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(parts);  // no allocation failure while threads run
    for (std::size_t i = 1; i < parts; ++i) {
        try {
            threads.emplace_back(read_part, i);
        } catch (const std::system_error&) {
            read_part(i);  // no thread to be had: read here
        }
    }
    read_part(0);
    for (std::thread& thread : threads) thread.join();
    for (Result<bool>& result : results) {
        if (!result || !*result) return result;
    }
    return true;
}

}  // namespace

void FileBytes::give_back(std::string_view part) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(part.data());
    const std::uintptr_t first = (begin + page - 1) / page * page;
    const std::uintptr_t last = (begin + part.size()) / page * page;
    // Only a saving: on failure the pages simply stay.
    if (first < last) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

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

Status FileBytes::keep_slack() {
    if (data_ == nullptr || capacity_ - size_ >= min_slack) return ok_status();
    return grow(size_ + min_slack);  // a file that grew while it was read: rare
}

Status FileBytes::read_pipe(int fd, const std::function<bool()>& stop_requested) {
    constexpr std::size_t kFirstBlock = std::size_t{1} << 20;
    // How long one wait lasts before the stop is asked about again.
    constexpr int kWaitMs = 100;
    for (;;) {
        if (stop_requested && stop_requested()) return Error("interrupted");
        // Until a writer has come and gone, a pipe without data reports neither data nor hang-up.
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, kWaitMs);
        if (ready < 0 && errno != EINTR) return Error(posix::errno_text(errno));
        if (ready <= 0) continue;
        for (;;) {
            if (size_ == capacity_) {
                if (Status grown = grow(std::max(kFirstBlock, capacity_ * 2)); !grown) return grown;
            }
            const ssize_t n = ::read(fd, data_ + size_, capacity_ - size_);
            if (n > 0) {
                size_ += static_cast<std::size_t>(n);
                if (stop_requested && stop_requested()) return Error("interrupted");
                continue;
            }
            if (n == 0) return ok_status();  // every writer has gone and nothing is left
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;  // a writer is there: wait for more
            return Error(posix::errno_text(errno));
        }
    }
}

Result<FileBytes> read_file_bytes(const std::filesystem::path& path, const std::function<bool()>& stop_requested) {
    // Non-blocking, so that opening a FIFO does not wait for a writer where no signal can end the wait.
    Result<posix::UniqueFd> fd = posix::open_file(path.string(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (!fd) return fd.error();
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0) return Error(posix::errno_text(errno));
    if (S_ISFIFO(st.st_mode)) {
        FileBytes bytes;
        if (Status read = bytes.read_pipe(fd->get(), stop_requested); !read) return read.error();
        if (Status kept = bytes.keep_slack(); !kept) return kept.error();
        return bytes;
    }
    // A device never ends (/dev/zero) or blocks; a directory or socket holds no recording.
    if (!S_ISREG(st.st_mode)) return Error("not a regular file");
    FileBytes bytes;
    std::size_t announced = 0;
    if (Result<uint64_t> size = posix::file_size(fd->get()); size && *size < (uint64_t{1} << 48)) {
        announced = static_cast<std::size_t>(*size);
    }
    // One byte more than announced, so a file that ends at its length is done in one read of 0.
    if (Status grown = bytes.grow(announced + 1 + FileBytes::min_slack); !grown) return grown.error();
    if (announced >= kParallelBytes && std::thread::hardware_concurrency() > 1) {
        Result<bool> whole = read_in_parts(fd->get(), bytes.data_, announced);
        if (!whole) return whole.error();
        // Whatever was appended since the length was taken is read in order after it; a file
        // that shrank is read again from the start.
        const std::size_t from = *whole ? announced : 0;
        if (::lseek(fd->get(), static_cast<off_t>(from), SEEK_SET) < 0) return Error(posix::errno_text(errno));
        bytes.size_ = from;
    }
    for (;;) {
        if (bytes.size_ == bytes.capacity_) {
            if (Status grown = bytes.grow(bytes.capacity_ * 2); !grown) return grown.error();
        }
        Result<size_t> n = posix::read_some(fd->get(), bytes.data_ + bytes.size_, bytes.capacity_ - bytes.size_);
        if (!n) return n.error();
        if (*n == 0) break;
        bytes.size_ += *n;
    }
    if (Status kept = bytes.keep_slack(); !kept) return kept.error();
    return bytes;
}

}  // namespace vw
