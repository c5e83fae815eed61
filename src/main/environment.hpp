// The view of the process environment that the command line reads, injected so it can be tested.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vw {

struct Environment {
    // The raw bytes of an environment variable, or nothing when it is unset.
    std::function<std::optional<std::string>(const std::string& name)> variable;
    // Whether any file-system entry exists at the path (a dangling symbolic link counts).
    std::function<bool(const std::string& path)> path_exists;
};

// The real environment of this process and the real file system.
Environment process_environment();

}  // namespace vw
