// Agent names and the text form of paths.
#include "source/agents_name.hpp"

#include <optional>
#include <string_view>

#include "source/agents_files.hpp"
#include "state/json_reader.hpp"
#include "text/utf8.hpp"

namespace vw {

std::string path_text(const std::filesystem::path& path) { return to_valid_utf8(path.native()); }

std::string last_component_text(const std::filesystem::path& path) {
    // The last named component: separators, "." and the root do not name anything, and a path
    // that ends in ".." has no name of its own.
    std::optional<std::filesystem::path> last;
    for (const std::filesystem::path& part : path.relative_path()) {
        if (part.empty() || part == ".") continue;
        last = part;
    }
    if (!last || *last == "..") return {};
    return path_text(*last);
}

std::string agent_name(const std::filesystem::path& agent_dir) {
    JsonReader json;
    return agent_name(agent_dir, json);
}

std::string agent_name(const std::filesystem::path& agent_dir, JsonReader& json) {
    if (std::optional<std::string> text = read_regular_file((agent_dir / "agent.json").string(), max_agent_json_bytes);
        text && is_valid_utf8(*text)) {
        JsonObject object;
        std::string_view name;
        if (std::optional<JsonValue> value = json.parse(*text); value && value->get(object) == simdjson::SUCCESS) {
            if (std::optional<JsonValue> member = find_member(object, "name");
                member && member->get(name) == simdjson::SUCCESS) {
                return std::string(name);
            }
        }
    }
    return last_component_text(agent_dir);
}

}  // namespace vw
