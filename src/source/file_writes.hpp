// Writing whole files that another user cannot swap or spy on: a new file that never replaces
// anything, and a replacement that a reader sees either whole or not at all.
#pragma once

#include <string>
#include <string_view>

#include "text/error.hpp"

namespace vw {

// Writes `bytes` to a new file in `dir`: "{stem}{ext}", or when that name is taken
// "{stem}-2{ext}", "{stem}-3{ext}" and so on. Each name is created exclusively (O_EXCL) without
// following links, mode 0644 less the umask, so nothing that exists is overwritten. Returns the
// path written. Error: "can't write {path}" with the system's reason.
Result<std::string> write_new_file(const std::string& dir, std::string_view stem, std::string_view ext,
                                   std::string_view bytes);

// Replaces the file at `path` with `bytes`: written first to a temporary file beside it, with a
// name nobody can guess, created exclusively (mode 0644 less the umask), flushed to the disk, then
// renamed over `path`. A reader sees the old file or the whole new one, never a part; on any
// failure the temporary file is removed and `path` is as it was. Error: "can't write {path}".
Status replace_file(const std::string& path, std::string_view bytes);

}  // namespace vw
