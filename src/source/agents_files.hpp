// Listing an agents directory, and opening its small files (agent.json, .lock) so that a FIFO or
// device planted under such a name can neither block nor be disturbed by the follower.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "sys/posix.hpp"

namespace vw {

// Opens the file for reading only when it is a regular file (links followed); an invalid
// descriptor otherwise. O_NONBLOCK keeps the open of a FIFO from waiting for a writer.
posix::UniqueFd open_regular_file(const std::string& path);

// The whole content of a regular file of at most `max_bytes`; absent when it cannot be opened or
// read, or is larger: a huge file planted under a small file's name costs one stat, not a read.
std::optional<std::string> read_regular_file(const std::string& path, std::size_t max_bytes);

// The names of a directory's entries (without "." and ".."), in listing order; absent when the
// directory cannot be opened. A read error ends the listing with the names read so far.
std::optional<std::vector<std::string>> list_names(const std::string& dir);

}  // namespace vw
