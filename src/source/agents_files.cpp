// Opening and reading regular files only, without blocking on a FIFO.
#include "source/agents_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <utility>

namespace vw {

posix::UniqueFd open_regular_file(const std::string& path) {
    Result<posix::UniqueFd> fd = posix::open_file(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!fd) return {};
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return std::move(*fd);
}

std::optional<std::string> read_regular_file(const std::string& path, std::size_t max_bytes) {
    posix::UniqueFd fd = open_regular_file(path);
    if (!fd.valid()) return std::nullopt;
    Result<uint64_t> size = posix::file_size(fd.get());
    if (!size || *size > max_bytes) return std::nullopt;
    std::string text;
    char buf[4096];
    for (;;) {
        Result<size_t> n = posix::read_some(fd.get(), buf, sizeof buf);
        if (!n) return std::nullopt;
        if (*n == 0) break;
        // A file that grew past the limit since the size was taken.
        if (text.size() + *n > max_bytes) return std::nullopt;
        text.append(buf, *n);
    }
    return text;
}

std::optional<std::vector<std::string>> list_names(const std::string& dir) {
    // O_CLOEXEC, like every descriptor this program opens: a launched program must not inherit it.
    int fd = -1;
    do {
        fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::nullopt;
    DIR* stream = ::fdopendir(fd);  // owns the descriptor from here on
    if (stream == nullptr) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(stream)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        names.emplace_back(entry->d_name);
    }
    ::closedir(stream);
    return names;
}

}  // namespace vw
