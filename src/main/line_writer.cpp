// write(2) loop: retries EINTR, waits out a non-blocking descriptor, stops at EPIPE.
#include "main/line_writer.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vw {

namespace {
// Large enough that a replay of a million events costs few system calls, small enough that a
// batch never holds much memory.
constexpr size_t kFlushAt = 64 * 1024;
}  // namespace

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
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A descriptor shared with a program that made it non-blocking.
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, 1000) >= 0) continue;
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
