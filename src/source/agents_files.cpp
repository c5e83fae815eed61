// Opening and reading regular files only, without blocking on a FIFO.
#include "source/agents_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <utility>

namespace vw {

posix::UniqueFd open_regular_file(const std::string& path) {
    Result<posix::UniqueFd> fd = posix::open_file(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!fd) return {};
    // The type is asked of the open descriptor, not of the path, so a name that changes hands
    // between the two calls cannot get another file past the check.
    Result<posix::OpenFileInfo> info = posix::open_file_info(fd->get());
    if (!info || !S_ISREG(info->mode)) return {};
    return std::move(*fd);
}

std::optional<std::string> read_regular_file(const std::string& path, std::size_t max_bytes) {
    posix::UniqueFd fd = open_regular_file(path);
    if (!fd.valid()) return std::nullopt;
    Result<uint64_t> size = posix::file_size(fd.get());
    // The limit is inclusive: with 4096, a file of 4096 bytes is read and one of 4097 is refused
    // here.
    if (!size || *size > max_bytes) return std::nullopt;
    std::string text;
    char buf[4096];
    for (;;) {
        Result<size_t> n = posix::read_some(fd.get(), buf, sizeof buf);
        // A failed read drops the text gathered so far; only a read of 0 bytes, the end of the
        // file, lets it be returned.
        if (!n) return std::nullopt;
        if (*n == 0) break;
        // A file that grew past the limit since the size was taken.
        if (text.size() + *n > max_bytes) return std::nullopt;
        text.append(buf, *n);
    }
    return text;
}

std::optional<std::vector<std::string>> list_names(const std::string& dir) {
    Result<std::vector<std::string>> names = posix::folder_names(dir);
    // Absent differs from empty for AgentsFollower::scan: absent for the agents directory keeps
    // the last agent count, empty sets it to 0.
    if (!names) return std::nullopt;
    return std::move(*names);
}

}  // namespace vw
