// Opening the small files of an agents directory (agent.json, .lock) and of /proc so that a FIFO
// or device planted under such a name can neither block nor be disturbed by the follower.
#pragma once

#include <optional>
#include <string>

#include "source/posix.hpp"

namespace vw {

// Opens the file for reading only when it is a regular file (links followed); an invalid
// descriptor otherwise. O_NONBLOCK keeps the open of a FIFO from waiting for a writer.
posix::UniqueFd open_regular_file(const std::string& path);

// The whole content of a regular file; absent when it cannot be opened or read.
std::optional<std::string> read_regular_file(const std::string& path);

}  // namespace vw
