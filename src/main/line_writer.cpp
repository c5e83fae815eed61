// write(2) loop: retries EINTR, waits out a non-blocking descriptor, stops at EPIPE.
#include "main/line_writer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace vw {

namespace {
// Large enough that a replay of a million events costs few system calls, small enough that a
// batch never holds much memory.
constexpr size_t kFlushAt = 64 * 1024;
// How long one wait for room lasts before give_up is asked again.
constexpr int kWaitSliceMs = 100;

// A new open of the pipe or terminal behind `fd`, non-blocking. Its own open file description:
// the flag would otherwise be shared with whoever else holds the descriptor (the shell, a launched
// program), which may not expect it.
int reopen_nonblocking(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) return -1;
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    return ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

}  // namespace

LineWriter::~LineWriter() {
    flush();
    if (own_fd_ >= 0) ::close(own_fd_);
}

int LineWriter::write_fd() {
    if (!own_fd_tried_) {
        own_fd_tried_ = true;
        own_fd_ = reopen_nonblocking(fd_);
        struct stat st {};
        // A socket cannot be opened again, but each send can be made not to wait.
        socket_ = own_fd_ < 0 && ::fstat(fd_, &st) == 0 && S_ISSOCK(st.st_mode);
    }
    return own_fd_ >= 0 ? own_fd_ : fd_;
}

void LineWriter::line(std::string_view text) { line({}, text); }

void LineWriter::line(std::string_view prefix, std::string_view text) {
    if (broken()) return;
    buffer_.append(prefix);
    buffer_.append(text);
    buffer_.push_back('\n');
    if (buffer_.size() >= kFlushAt) flush();
}

void LineWriter::text(std::string_view bytes) {
    if (broken()) return;
    buffer_.append(bytes);
    if (buffer_.size() >= kFlushAt) flush();
}

void LineWriter::flush() {
    if (buffer_.empty()) return;
    if (!broken()) write_out(buffer_);
    buffer_.clear();
}

bool LineWriter::check_reader() {
    if (closed_) return true;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) return false;
    // With no events asked for, poll reports only the error (a pipe without reader) or hang-up.
    pollfd p{fd_, 0, 0};
    if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP)) != 0) closed_ = true;
    return closed_;
}

void LineWriter::write_out(std::string_view bytes) {
    const int fd = write_fd();
    while (!bytes.empty()) {
        const ssize_t n = socket_ ? ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                                  : ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // No room: the reader is slow, or not reading at all.
            if (give_up_ && give_up_()) {
                abandoned_ = true;
                return;
            }
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, kWaitSliceMs) >= 0 || errno == EINTR) continue;
            return;
        }
        if (n < 0 && errno == EPIPE) {
            closed_ = true;
        } else {
            // A full disk, an I/O error: the caller decides whether that is worth telling.
            error_ = n < 0 ? errno : EIO;
        }
        return;
    }
}

}  // namespace vw
