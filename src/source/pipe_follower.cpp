// Reading a pipe as it fills.
#include "source/pipe_follower.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vw {

namespace {

// Bytes asked of one read.
constexpr std::size_t kReadSize = 64 * 1024;

enum class Ready : std::uint8_t { Data, Nothing, End };

// Whether a read would return at once, without waiting. A named pipe reports a hang-up only once
// a writer has come and gone, so one opened before its writer is not at its end.
Ready ready(int fd) {
    pollfd p{fd, POLLIN, 0};
    int n;
    do n = ::poll(&p, 1, 0);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return Ready::Nothing;
    if ((p.revents & POLLIN) != 0) return Ready::Data;
    if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return Ready::End;
    return Ready::Nothing;
}

}  // namespace

Result<PipeFollower> PipeFollower::open(const std::string& path) {
    // Non-blocking, so that the open does not wait for a writer.
    auto fd = posix::open_file(path, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (!fd.ok()) return fd.error();
    return PipeFollower(std::move(*fd));
}

std::size_t PipeFollower::poll_each(const LineSink& each, ReadLimit limit) {
    const std::size_t max_lines = std::max<std::size_t>(limit.lines, 1);
    const std::size_t max_bytes = std::max<std::size_t>(limit.bytes, 1);
    more_ = false;
    if (ended_) return 0;

    std::size_t count = lines_.hand_on(max_lines, each);
    if (count == max_lines) {
        more_ = lines_.holds_line() || !at_end_;
        return count;
    }

    std::size_t filled = 0;
    while (!at_end_ && filled < max_bytes) {
        const Ready r = ready(read_fd_);
        if (r == Ready::Nothing) break;
        if (r == Ready::End) {
            at_end_ = true;
            break;
        }
        lines_.reserve(std::min(kReadSize, max_bytes - filled));
        const ssize_t got = ::read(read_fd_, lines_.write_at(), std::min(lines_.room(), max_bytes - filled));
        if (got < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) at_end_ = true;  // it cannot be read any more
            break;
        }
        if (got == 0) {
            at_end_ = true;
            break;
        }
        const auto n = static_cast<std::size_t>(got);
        lines_.commit(n);
        read_ += n;
        filled += n;
    }

    count += lines_.hand_on(max_lines - count, each);
    if (count < max_lines && at_end_) {
        count += lines_.hand_on_rest(each);
        ended_ = true;
    }
    more_ = !ended_ && (lines_.holds_line() || filled >= max_bytes);
    if (!more_) lines_.release_spare();
    return count;
}

}  // namespace vw
