// New files by exclusive creation; replacements by a temporary file and a rename.
#include "source/file_writes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "sys/posix.hpp"
#include "text/utf8.hpp"

namespace vw {

namespace {

constexpr mode_t file_mode = 0644;
// Names tried before giving up: far more than anyone keeps in one folder.
constexpr unsigned max_numbered = 10000;
constexpr unsigned max_temporary = 100;
// Room kept for the number of a taken name, "-10000" at most, once a stem has to be cut.
constexpr size_t number_room = 6;
// What a temporary name adds to the start of the file's name: "." and ".{16 hex digits}.tmp".
constexpr size_t temporary_room = 22;
// How often a FIFO is tried again for a reader.
constexpr std::chrono::milliseconds reader_wait{50};
// As the kernel's limit on links followed in one lookup.
constexpr unsigned max_links = 40;

// An empty `dir` gives the bare name, which stays relative to the working directory; a `dir` that
// ends in a slash gets no second one, so "/" and "a" give "/a".
std::string join(const std::string& dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    return dir.back() == '/' ? dir + std::string(name) : dir + "/" + std::string(name);
}

Error write_error(const std::string& path, const Error& cause) {
    return Error("can't write " + to_valid_utf8(path), cause.text());
}

// The sync runs only once every byte is written, and the first failure is returned. replace_file
// relies on this order: renaming unsynced data could leave `path` incomplete after a crash.
Status write_and_sync(int fd, std::string_view bytes) {
    if (Status s = posix::write_all(fd, bytes.data(), bytes.size()); !s) return s;
    return posix::sync_file(fd);
}

// The folder part of a path, for a file beside it; "" for the working directory.
std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // For "/a" the slash is at 0, and substr(0, 0) would give "", which join takes for the working
    // directory.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string base_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folder_or_dot(const std::string& path) {
    const std::string dir = folder_of(path);
    return dir.empty() ? std::string(".") : dir;
}

// `stem` in at most `room` bytes: bytes taken out of its middle, marked by "~", so that its start
// (what it is) and its end (the numbers that tell it from its neighbours) stay.
std::string fit_stem(std::string_view stem, size_t room) {
    if (stem.size() <= room) return std::string(stem);
    if (room < 3) return std::string(utf8_prefix(stem, room));
    const size_t keep = room - 1;
    const std::string_view head = utf8_prefix(stem, keep - keep / 2);
    size_t tail = stem.size() - (keep - head.size());
    while (tail < stem.size() && (static_cast<unsigned char>(stem[tail]) & 0xC0) == 0x80) ++tail;
    return std::string(head) + "~" + std::string(stem.substr(tail));
}

// The name of a temporary file beside `base`, within the folder's name limit.
std::string temporary_name(std::string_view base, uint64_t random, size_t limit) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random));
    const size_t room = limit > temporary_room ? limit - temporary_room : 0;
    return "." + std::string(utf8_prefix(base, room)) + suffix;
}

// A new, empty temporary file beside `path` (in its folder), created exclusively, or an error.
Result<std::pair<std::string, posix::UniqueFd>> create_temporary(const std::string& path) {
    const std::string dir = folder_of(path);
    const size_t limit = posix::name_limit(folder_or_dot(path));
    for (unsigned attempt = 0; attempt < max_temporary; ++attempt) {
        Result<uint64_t> random = posix::random_u64();
        if (!random) return random.error();
        const std::string temporary = join(dir, temporary_name(base_name(path), *random, limit));
        Result<std::optional<posix::UniqueFd>> created = posix::create_new_file(temporary, file_mode);
        if (!created) return created.error();
        if (!created->has_value()) continue;  // a clash of random names: draw again
        return std::pair<std::string, posix::UniqueFd>(temporary, std::move(**created));
    }
    return Error("no free name for a temporary file");
}

Error errno_error(int code) { return Error(posix::errno_text(code)); }

// The kernel's rule for links in shared folders: in a sticky folder that everyone may write, a
// link is followed only when its owner is the follower or the folder's owner, so that nobody can
// plant one there that leads another user's write to a file of theirs.
bool may_follow(const std::string& link, uid_t link_owner) {
    Result<posix::FileInfo> folder = posix::file_info(folder_or_dot(link));
    if (!folder) return false;
    const bool shared = (folder->mode & S_ISVTX) != 0 && (folder->mode & S_IWOTH) != 0;
    return !shared || link_owner == posix::effective_user() || link_owner == folder->owner;
}

// Whether a rename may land on a file of `owner`: in a sticky folder only the file's owner, the
// folder's owner or root may replace it.
bool may_replace(const std::string& path, uid_t owner) {
    Result<posix::FileInfo> folder = posix::file_info(folder_or_dot(path));
    if (!folder || (folder->mode & S_ISVTX) == 0) return true;
    const uid_t me = posix::effective_user();
    return me == 0 || owner == me || folder->owner == me;
}

// Opens a device or pipe for writing in place. A FIFO with no reader yet is waited for, as a
// shell's redirection waits, though only until `give_up`.
Result<posix::UniqueFd> open_in_place(const std::string& path, const std::function<bool()>& give_up) {
    for (;;) {
        Result<posix::UniqueFd> opened = posix::open_file(path, O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK);
        if (opened || !posix::is_errno(opened.error(), ENXIO)) return opened;
        Result<posix::FileInfo> info = posix::file_info(path);
        if (!info || !S_ISFIFO(info->mode)) return opened;  // a socket, say: no file to open
        if (give_up && give_up()) return Error("nothing reads it");
        std::this_thread::sleep_for(reader_wait);
    }
}

}  // namespace

Result<WriteTarget> resolve_write_target(const std::string& path) {
    std::string at = path;
    for (unsigned hops = 0; hops <= max_links; ++hops) {
        Result<std::optional<posix::FileInfo>> found = posix::link_info(at);
        if (!found) return found.error();
        // Nothing there yet: a new file (a missing folder shows when it is made).
        if (!found->has_value()) return WriteTarget{at, false};
        const posix::FileInfo* info = &**found;
        if (S_ISLNK(info->mode)) {
            const std::string dir = folder_or_dot(at);
            // A name of an open file (/dev/stdout leads here): only the kernel knows what it is.
            if (posix::on_process_fs(dir)) return WriteTarget{path, true};
            if (!may_follow(at, info->owner)) return errno_error(EACCES);
            Result<std::string> to = posix::read_link(at);
            if (!to) return to.error();
            at = (!to->empty() && to->front() == '/') ? *to : join(folder_of(at), *to);
            continue;
        }
        if (S_ISDIR(info->mode)) return errno_error(EISDIR);
        return WriteTarget{at, !S_ISREG(info->mode)};
    }
    return errno_error(ELOOP);
}

Status check_output(const std::string& path) {
    Result<WriteTarget> target = resolve_write_target(path);
    if (!target) return target.error();
    if (target->in_place) {
        Result<posix::FileInfo> info = posix::file_info(target->path);
        if (!info) return info.error();
        if (S_ISDIR(info->mode)) return errno_error(EISDIR);
        if (S_ISFIFO(info->mode)) {
            return posix::check_access(target->path, W_OK);
        }
        Result<posix::UniqueFd> opened = posix::open_file(target->path, O_WRONLY | O_NOCTTY | O_NONBLOCK);
        if (!opened) return opened.error();
        return ok_status();
    }
    if (base_name(target->path).size() > posix::name_limit(folder_or_dot(target->path))) {
        return errno_error(ENAMETOOLONG);
    }
    if (Result<std::optional<posix::FileInfo>> old = posix::link_info(target->path); old && old->has_value()) {
        if (!may_replace(target->path, (*old)->owner)) return errno_error(EPERM);
    }
    Result<std::pair<std::string, posix::UniqueFd>> probe = create_temporary(target->path);
    if (!probe) return probe.error();
    probe->second.reset();
    return posix::remove_file(probe->first);
}

Status write_output(const std::string& path, std::string_view bytes, const std::function<bool()>& give_up) {
    Result<WriteTarget> target = resolve_write_target(path);
    if (!target) return write_error(path, target.error());
    if (!target->in_place) return replace_file(target->path, bytes);
    // A descriptor of our own, non-blocking, so that a reader that stops reading holds us only
    // until `give_up`; appended, so that a file behind /dev/stdout keeps what went before.
    Result<posix::UniqueFd> opened = open_in_place(target->path, give_up);
    if (!opened) return write_error(path, opened.error());
    if (Status s = posix::write_all_until(opened->get(), bytes.data(), bytes.size(), give_up); !s) {
        return write_error(path, s.error());
    }
    return ok_status();
}

Result<std::string> write_new_file(const std::string& dir, std::string_view stem, std::string_view ext,
                                   std::string_view bytes) {
    const size_t limit = posix::name_limit(dir.empty() ? std::string(".") : dir);
    const size_t room = limit > ext.size() + number_room ? limit - ext.size() - number_room : 0;
    const std::string fitted = stem.size() + ext.size() <= limit ? std::string(stem) : fit_stem(stem, room);
    for (unsigned n = 1; n <= max_numbered; ++n) {
        std::string name(fitted);
        if (n > 1) name += "-" + std::to_string(n);
        name += ext;
        const std::string path = join(dir, name);
        Result<std::optional<posix::UniqueFd>> created = posix::create_new_file(path, file_mode);
        if (!created) return write_error(path, created.error());
        if (!created->has_value()) continue;  // taken: the next number
        if (Status s = posix::write_all((*created)->get(), bytes.data(), bytes.size()); !s) {
            (void)posix::remove_file(path);
            return write_error(path, s.error());
        }
        return path;
    }
    return Error("can't write " + to_valid_utf8(join(dir, fitted + std::string(ext))), "every numbered name is taken");
}

Status replace_file(const std::string& path, std::string_view bytes) {
    Result<std::pair<std::string, posix::UniqueFd>> created = create_temporary(path);
    if (!created) return write_error(path, created.error());
    auto& [temporary, fd] = *created;
    // A file kept private stays private: the replacement takes the old file's permissions.
    Status written = ok_status();
    if (Result<std::optional<posix::FileInfo>> old = posix::link_info(path);
        old && old->has_value() && S_ISREG((*old)->mode)) {
        written = posix::set_mode(fd.get(), (*old)->mode & 0777);
    }
    if (written) written = write_and_sync(fd.get(), bytes);
    fd.reset();
    if (written) written = posix::rename_file(temporary, path);
    if (!written) {
        (void)posix::remove_file(temporary);
        return write_error(path, written.error());
    }
    // The rename itself on the disk: best effort, the file is whole either way.
    if (auto folder = posix::open_file(folder_or_dot(path), O_RDONLY | O_DIRECTORY); folder) {
        (void)posix::sync_file(folder->get());
    }
    return ok_status();
}

}  // namespace vw
