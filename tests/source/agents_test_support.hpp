// A scratch directory for the agents and replay tests, removed with everything in it afterwards,
// and small helpers to write files and session record lines into it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace vw::test {

class ScratchDir {
public:
    ScratchDir() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vw-agents-XXXXXX";
        char* made = ::mkdtemp(pattern.data());
        path_ = made != nullptr ? std::filesystem::path(made) : std::filesystem::path();
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view rel) const { return path_ / rel; }

private:
    std::filesystem::path path_;
};

// Writes (or, with `append`, appends) the bytes, making missing parent folders.
inline void write_file(const std::filesystem::path& p, std::string_view bytes, bool append = false) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void append_file(const std::filesystem::path& p, std::string_view bytes) { write_file(p, bytes, true); }

// Session record lines.
inline std::string start_line(std::string_view time = "2025-03-01T10:00:00Z", std::string_view task = "demo.task") {
    return std::string(R"({"event":"start","time":")") + std::string(time) + R"(","task":")" + std::string(task) +
           "\"}\n";
}
inline std::string step_line(std::string_view tool, std::string_view time = "2025-03-01T10:00:05Z") {
    return std::string(R"({"event":"step","time":")") + std::string(time) + R"(","tool":")" + std::string(tool) +
           "\"}\n";
}
inline std::string finish_line(std::string_view time = "2025-03-01T10:00:09Z") {
    return std::string(R"({"event":"finish","time":")") + std::string(time) + R"(","value":"done"})" + "\n";
}

}  // namespace vw::test
