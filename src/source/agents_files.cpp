// Opening and reading regular files only, without blocking on a FIFO.
#include "source/agents_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <utility>

namespace vw {

posix::UniqueFd open_regular_file(const std::string& path) {
    Result<posix::UniqueFd> fd = posix::open_file(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!fd) return {};
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return std::move(*fd);
}

std::optional<std::string> read_regular_file(const std::string& path) {
    posix::UniqueFd fd = open_regular_file(path);
    if (!fd.valid()) return std::nullopt;
    std::string text;
    char buf[4096];
    for (;;) {
        Result<size_t> n = posix::read_some(fd.get(), buf, sizeof buf);
        if (!n) return std::nullopt;
        if (*n == 0) break;
        text.append(buf, *n);
    }
    return text;
}

}  // namespace vw
