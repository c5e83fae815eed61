// write(2) loop: retries EINTR, waits out a non-blocking descriptor, stops at EPIPE.
#include "main/line_writer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace vw {

namespace {
// Large enough that a replay of a million events costs few system calls, small enough that a
// batch never holds much memory.
constexpr size_t flush_at = 64 * 1024;
// How long one wait for room lasts before give_up is asked again.
constexpr int wait_slice_ms = 100;

// The type and permissions of what `fd` is open on; 0 when that cannot be told.
mode_t open_mode(int fd) {
    const Result<posix::OpenFileInfo> info = posix::open_file_info(fd);
    return info ? info->mode : 0;
}

// A new open of the pipe or terminal behind `fd`, non-blocking. Its own open file description:
// the flag would otherwise be shared with whoever else holds the descriptor (the shell, a launched
// program), which may not expect it.
posix::UniqueFd reopen_nonblocking(int fd) {
    const mode_t mode = open_mode(fd);
    if (!(S_ISFIFO(mode) || S_ISCHR(mode))) return {};
    Result<posix::UniqueFd> own =
        posix::open_file("/proc/self/fd/" + std::to_string(fd), O_WRONLY | O_NONBLOCK | O_NOCTTY);
    return own ? std::move(*own) : posix::UniqueFd();
}

}  // namespace

LineWriter::~LineWriter() {
    // A destructor must not throw: should the last flush fail to allocate, what it held is lost,
    // as it is when the reader has gone.
    try {
        flush();
    } catch (...) {}
}

int LineWriter::write_fd() {
    if (!own_fd_tried_) {
        own_fd_tried_ = true;
        own_fd_ = reopen_nonblocking(fd_);
        // A socket cannot be opened again, but each send can be made not to wait.
        socket_ = !own_fd_.valid() && S_ISSOCK(open_mode(fd_));
    }
    return own_fd_.valid() ? own_fd_.get() : fd_;
}

void LineWriter::line(std::string_view text) { line({}, text); }

void LineWriter::line(std::string_view prefix, std::string_view text) {
    if (broken()) return;
    buffer_.append(prefix);
    buffer_.append(text);
    buffer_.push_back('\n');
    if (buffer_.size() >= flush_at) flush();
}

void LineWriter::text(std::string_view bytes) {
    if (broken()) return;
    buffer_.append(bytes);
    if (buffer_.size() >= flush_at) flush();
}

void LineWriter::end_line() {
    if (broken()) {
        buffer_.clear();
        return;
    }
    buffer_.push_back('\n');
    if (buffer_.size() >= flush_at) flush();
}

void LineWriter::flush() {
    if (buffer_.empty()) return;
    if (!broken()) write_out(buffer_);
    buffer_.clear();
}

bool LineWriter::check_reader() {
    if (closed_) return true;
    const mode_t mode = open_mode(fd_);
    if (!(S_ISFIFO(mode) || S_ISSOCK(mode))) return false;
    // With no events asked for, poll reports only the error (a pipe without reader) or hang-up.
    const Result<short> events = posix::poll_one(fd_, 0, 0);
    if (events && (*events & (POLLERR | POLLHUP)) != 0) closed_ = true;
    return closed_;
}

void LineWriter::write_out(std::string_view bytes) {
    const int fd = write_fd();
    while (!bytes.empty()) {
        const posix::Written n = socket_ ? posix::send_once(fd, bytes.data(), bytes.size())
                                         : posix::write_once(fd, bytes.data(), bytes.size());
        if (n.error == 0) {
            bytes.remove_prefix(n.bytes);
            continue;
        }
        if (n.error == EAGAIN || n.error == EWOULDBLOCK) {
            // No room: the reader is slow, or not reading at all.
            if (give_up_ && give_up_()) {
                abandoned_ = true;
                return;
            }
            if (posix::poll_one(fd, POLLOUT, wait_slice_ms)) continue;
            return;
        }
        if (n.error == EPIPE) {
            closed_ = true;
        } else {
            // A full disk, an I/O error: the caller decides whether that is worth telling.
            error_ = n.error;
        }
        return;
    }
}

}  // namespace vw
