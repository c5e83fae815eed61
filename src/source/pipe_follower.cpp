// Reading a pipe as it fills.
#include "source/pipe_follower.hpp"

#include <fcntl.h>
#include <poll.h>

#include <algorithm>

namespace vw {

namespace {

// Bytes asked of one read.
constexpr std::size_t read_size = 64 * 1024;

enum class Ready : std::uint8_t { Data, Nothing, End };

// Whether a read would return at once, without waiting. A named pipe reports a hang-up only once
// a writer has come and gone, so one opened before its writer is not at its end.
Ready ready(int fd) {
    const Result<short> events = posix::poll_one(fd, POLLIN, 0);
    if (!events) return Ready::Nothing;
    if ((*events & POLLIN) != 0) return Ready::Data;
    if ((*events & (POLLHUP | POLLERR | POLLNVAL)) != 0) return Ready::End;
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
        lines_.reserve(std::min(read_size, max_bytes - filled));
        const Result<std::optional<std::size_t>> got =
            posix::read_ready(read_fd_, lines_.write_at(), std::min(lines_.room(), max_bytes - filled));
        if (!got) {
            at_end_ = true;  // it cannot be read any more
            break;
        }
        if (!got->has_value()) break;
        if (**got == 0) {
            at_end_ = true;
            break;
        }
        const std::size_t n = **got;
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
