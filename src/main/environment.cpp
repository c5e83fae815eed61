// The real environment: getenv and lstat.
#include "main/environment.hpp"

#include <sys/stat.h>

#include <cstdlib>

namespace vw {

// Builds two lookups that capture nothing and ask the system afresh on each call.
Environment process_environment() {
    Environment env;
    env.variable = [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (value == nullptr) return std::nullopt;
        // Copied at once, because a later setenv may overwrite the storage getenv points to.
        return std::string(value);
    };
    env.path_exists = [](const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0;
    };
    return env;
}

}  // namespace vw
