// The name of an agent (from its folder's agent.json, else the folder's name) and the text form
// of paths that names and run keys are made from.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "state/json_reader.hpp"

namespace vw {

// The path's bytes as text, each ill-formed UTF-8 sequence replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The last component of a path as text; empty when there is none (a root, "." or "..").
std::string last_component_text(const std::filesystem::path& path);

// The largest agent.json read: a name needs little, and a scan reads the file of every agent.
inline constexpr std::size_t max_agent_json_bytes = 64 * 1024;

// The agent's name: the string "name" of the object in `agent_dir`/agent.json when that file reads
// as UTF-8 text and parses as a JSON object whose "name" is a string; otherwise the folder's last
// component (also when the file is larger than max_agent_json_bytes). The file is read afresh at every call; `json`
// lends its parser buffers.
std::string agent_name(const std::filesystem::path& agent_dir, JsonReader& json);
std::string agent_name(const std::filesystem::path& agent_dir);

}  // namespace vw
