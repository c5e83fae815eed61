// A recording's bytes, read by offset.
#include "source/recording_bytes.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace vw {

namespace {

// Everything the non-blocking pipe `fd` yields until its writers have gone, waiting for a writer
// and for data in short steps that ask `stop_requested` whether to give up.
Result<std::string> read_pipe(int fd, const std::function<bool()>& stop_requested) {
    constexpr std::size_t first_block = std::size_t{1} << 20;
    // How long one wait lasts before the stop is asked about again.
    constexpr int wait_ms = 100;
    std::string bytes;
    std::size_t size = 0;
    for (;;) {
        if (stop_requested && stop_requested()) return Error("interrupted");
        // Until a writer has come and gone, a pipe without data reports neither data nor hang-up.
        Result<short> ready = posix::poll_one(fd, POLLIN, wait_ms);
        if (!ready) return ready.error();
        if (*ready == 0) continue;
        for (;;) {
            if (size == bytes.size()) bytes.resize(std::max(first_block, bytes.size() * 2));
            Result<std::optional<std::size_t>> n = posix::read_ready(fd, bytes.data() + size, bytes.size() - size);
            if (!n) return n.error();
            if (!n->has_value()) break;  // a writer is there: wait for more
            if (**n > 0) {
                size += **n;
                if (stop_requested && stop_requested()) return Error("interrupted");
                continue;
            }
            bytes.resize(size);  // every writer has gone and nothing is left
            return bytes;
        }
    }
}

}  // namespace

Result<RecordingBytes> RecordingBytes::open(const std::filesystem::path& path) {
    // Non-blocking, so that opening a FIFO does not wait for a writer where no signal can end the wait.
    Result<posix::UniqueFd> fd = posix::open_file(path.string(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (!fd) return fd.error();
    Result<posix::OpenFileInfo> info = posix::open_file_info(fd->get());
    if (!info) return info.error();
    RecordingBytes bytes;
    if (S_ISFIFO(info->mode)) {
        bytes.fd_ = std::move(*fd);
        bytes.pipe_unread_ = true;
        return bytes;
    }
    // A device never ends (/dev/zero) or blocks; a directory or socket holds no recording.
    if (!S_ISREG(info->mode)) return Error("not a regular file");
    bytes.size_hint_ = info->size;
    bytes.opened_ = Identity{info->size, info->changed_sec, info->changed_nsec};
    bytes.fd_ = std::move(*fd);
    return bytes;
}

Status RecordingBytes::read_pipe(const std::function<bool()>& stop_requested) {
    if (!pipe_unread_) return ok_status();
    Result<std::string> read = vw::read_pipe(fd_.get(), stop_requested);
    if (!read) return read.error();
    piped_ = std::move(*read);
    size_hint_ = piped_.size();
    fd_.reset();
    pipe_unread_ = false;
    return ok_status();
}

Status RecordingBytes::unchanged() const {
    if (!fd_.valid() || pipe_unread_) return ok_status();
    // The descriptor is what is read, so only its file counts: one renamed over the path, or the
    // path deleted, leaves the bytes read here as they were.
    Result<posix::OpenFileInfo> info = posix::open_file_info(fd_.get());
    if (!info) return info.error();
    if (Identity{info->size, info->changed_sec, info->changed_nsec} != opened_)
        return Error(std::string(changed_error));
    return ok_status();
}

Result<std::size_t> RecordingBytes::read_at(char* out, std::size_t length, std::uint64_t offset) const {
    if (pipe_unread_) return std::size_t{0};
    if (!fd_.valid()) {
        const std::string_view all = piped_;
        if (offset >= all.size()) return std::size_t{0};
        const std::size_t n = std::min<std::size_t>(length, all.size() - static_cast<std::size_t>(offset));
        std::memcpy(out, all.data() + offset, n);
        return n;
    }
    std::size_t done = 0;
    while (done < length) {
        Result<std::size_t> n = posix::read_at(fd_.get(), out + done, length - done, offset + done);
        if (!n) return n.error();
        if (*n == 0) break;
        done += *n;
    }
    // Checked after the read: whatever changed the file before or while it was read has changed
    // its length or its time by then.
    if (Status same = unchanged(); !same) return same.error();
    return done;
}

Result<std::string> RecordingBytes::read_all() const {
    if (!fd_.valid()) return piped_;
    std::string all;
    // The announced length, and one byte more, so a file that ends there is done in one more read.
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size_hint_, std::uint64_t{1} << 40)) + 1;
    for (;;) {
        const std::size_t at = all.size();
        all.resize(at + want);
        Result<std::size_t> n = read_at(all.data() + at, want, at);
        if (!n) return n.error();
        all.resize(at + *n);
        if (*n == 0) return all;
        want = std::size_t{1} << 20;
    }
}

}  // namespace vw
