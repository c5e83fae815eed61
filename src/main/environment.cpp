// The real environment: getenv and lstat.
#include "main/environment.hpp"

#include <cstdlib>
#include <optional>

#include "sys/posix.hpp"

namespace vw {

// Both lookups are stateless lambdas that ask the process anew on each call, so nothing read
// earlier is cached.
Environment process_environment() {
    Environment env;
    env.variable = [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (value == nullptr) return std::nullopt;
        // A variable set to nothing yields an empty string, distinct from unset.
        return std::string(value);
    };
    env.path_exists = [](const std::string& path) {
        const Result<std::optional<posix::FileInfo>> info = posix::link_info(path);
        // A failed lookup also counts as no entry; its error is dropped.
        return info && info->has_value();
    };
    return env;
}

}  // namespace vw
