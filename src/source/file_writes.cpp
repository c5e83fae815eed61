// New files by exclusive creation; replacements by a temporary file and a rename.
#include "source/file_writes.hpp"

#include <fcntl.h>

#include <cstdio>
#include <optional>

#include "source/posix.hpp"
#include "text/utf8.hpp"

namespace vw {

namespace {

constexpr mode_t kFileMode = 0644;
// Names tried before giving up: far more than anyone keeps in one folder.
constexpr unsigned kMaxNumbered = 10000;
constexpr unsigned kMaxTemporary = 100;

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

}  // namespace

Result<std::string> write_new_file(const std::string& dir, std::string_view stem, std::string_view ext,
                                   std::string_view bytes) {
    for (unsigned n = 1; n <= kMaxNumbered; ++n) {
        std::string name(stem);
        if (n > 1) name += "-" + std::to_string(n);
        name += ext;
        const std::string path = join(dir, name);
        Result<std::optional<posix::UniqueFd>> created = posix::create_new_file(path, kFileMode);
        // Only a taken name moves on to the next number; any other failure, such as a missing
        // folder, ends the loop at once.
        if (!created) return write_error(path, created.error());
        if (!created->has_value()) continue;  // taken: the next number
        // The file already stands under its final name while it is filled, so a failed write has
        // to remove it. The result of the removal is ignored, so that the caller gets the write's
        // error.
        if (Status s = posix::write_all((*created)->get(), bytes.data(), bytes.size()); !s) {
            (void)posix::remove_file(path);
            return write_error(path, s.error());
        }
        return path;
    }
    return Error("can't write " + to_valid_utf8(join(dir, std::string(stem) + std::string(ext))),
                 "every numbered name is taken");
}

Status replace_file(const std::string& path, std::string_view bytes) {
    const std::string dir = folder_of(path);
    const std::string base = base_name(path);
    for (unsigned attempt = 0; attempt < kMaxTemporary; ++attempt) {
        Result<uint64_t> random = posix::random_u64();
        if (!random) return write_error(path, random.error());
        char suffix[24];
        // A dot and 16 zero-padded hex digits make 17 characters, which fit the 24 with the
        // terminator.
        std::snprintf(suffix, sizeof suffix, ".%016llx", static_cast<unsigned long long>(*random));
        // Being in the same folder keeps the rename within one file system, as an atomic
        // replacement requires.
        const std::string temporary = join(dir, "." + base + suffix + ".tmp");
        Result<std::optional<posix::UniqueFd>> created = posix::create_new_file(temporary, kFileMode);
        if (!created) return write_error(path, created.error());
        if (!created->has_value()) continue;  // a clash of random names: draw again
        Status written = write_and_sync((*created)->get(), bytes);
        created->reset();
        // Skipped after a failed write or sync, so `path` is not touched until the new bytes are
        // complete.
        if (written) written = posix::rename_file(temporary, path);
        if (!written) {
            (void)posix::remove_file(temporary);
            return write_error(path, written.error());
        }
        // The rename itself on the disk: best effort, the file is whole either way.
        if (auto folder = posix::open_file(dir.empty() ? std::string(".") : dir, O_RDONLY | O_DIRECTORY); folder) {
            (void)posix::sync_file(folder->get());
        }
        return ok_status();
    }
    // Reached only when all 100 drawn names were taken; other failures return from inside the
    // loop.
    return Error("can't write " + to_valid_utf8(path), "no free name for a temporary file");
}

}  // namespace vw
