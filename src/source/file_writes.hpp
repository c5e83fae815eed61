// Writing whole files that another user cannot swap or spy on: a new file that never replaces
// anything, a replacement that a reader sees either whole or not at all, and a named output
// (a device, a pipe, a link to a file) written where the name leads.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "sys/error.hpp"

namespace vw {

// Writes `bytes` to a new file in `dir`: "{stem}{ext}", or when that name is taken
// "{stem}-2{ext}", "{stem}-3{ext}" and so on. A stem too long for the folder's name limit loses
// bytes from its middle, marked "~", so that its start and the numbers at its end stay. Each name
// is created exclusively (O_EXCL) without following links, mode 0644 less the umask, so nothing
// that exists is overwritten. Returns the path written. Error: "can't write {path}" with the
// system's reason.
Result<std::string> write_new_file(const std::string& dir, std::string_view stem, std::string_view ext,
                                   std::string_view bytes);

// Replaces the file at `path` with `bytes`: written first to a temporary file beside it, with a
// name nobody can guess, created exclusively (mode 0644 less the umask, or the permissions of the
// file it replaces), flushed to the disk, then
// renamed over `path`. A reader sees the old file or the whole new one, never a part; on any
// failure the temporary file is removed and `path` is as it was. Error: "can't write {path}".
Status replace_file(const std::string& path, std::string_view bytes);

// Where a write of a path lands, once its links are followed.
struct WriteTarget {
    // The regular file to replace (it may not exist yet), or the name to open and write in place.
    std::string path;
    // Not a regular file (a device, a pipe, a socket) or a name of an open file (/dev/stdout,
    // /dev/fd/N): written in place, never replaced by a rename.
    bool in_place = false;
};

// Follows the links at `path` to what they lead to; a link whose target does not exist leads to a
// new file there. A link in a shared sticky folder (/tmp) is followed only when it belongs to
// this user or to the folder's owner, as the kernel follows one. Errors: a folder at the end,
// too many links, a link that cannot be followed.
Result<WriteTarget> resolve_write_target(const std::string& path);

// Before a long run: whether write_output could write `path` now. A file to replace has a
// temporary file made and removed beside it; a device or a descriptor's name is opened (a FIFO is
// only checked for permission: its reader may come later). Gives the system's reason.
Status check_output(const std::string& path);

// Writes `bytes` to `path` as resolve_write_target finds it: a regular file is replaced whole
// (replace_file, beside the link's target, so that a link stays a link), anything else is written
// in place, appended to what it holds, without waiting once `give_up` says so (a reader that
// stopped reading). Error: "can't write {path}" with the reason.
Status write_output(const std::string& path, std::string_view bytes, const std::function<bool()>& give_up = {});

}  // namespace vw
