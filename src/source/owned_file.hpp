// A file that belongs to the run, deleted when the handle goes unless it is to be kept; and the id
// of a child process, which a move hands over. Both make their owner's moves safe by default.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>

namespace vw {

class OwnedFile {
public:
    OwnedFile() = default;
    OwnedFile(std::string path, bool keep) : path_(std::move(path)), keep_(keep) {}
    OwnedFile(OwnedFile&& other) noexcept : path_(std::exchange(other.path_, std::string())), keep_(other.keep_) {}
    OwnedFile& operator=(OwnedFile&& other) noexcept {
        if (this != &other) {
            remove();
            path_ = std::exchange(other.path_, std::string());
            keep_ = other.keep_;
        }
        return *this;
    }
    OwnedFile(const OwnedFile&) = delete;
    OwnedFile& operator=(const OwnedFile&) = delete;
    ~OwnedFile() { remove(); }

    const std::string& path() const { return path_; }
    bool kept() const { return keep_; }

private:
    // Deletes the file unless it is kept; a failure at the end changes nothing.
    void remove();

    std::string path_;
    bool keep_ = false;
};

// A child's process id; a moved-from handle holds none (-1), so only one owner ever signals it.
class ChildId {
public:
    ChildId() = default;
    explicit ChildId(pid_t pid) : pid_(pid) {}
    ChildId(ChildId&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
    ChildId& operator=(ChildId&& other) noexcept {
        pid_ = std::exchange(other.pid_, -1);
        return *this;
    }
    ChildId(const ChildId&) = delete;
    ChildId& operator=(const ChildId&) = delete;

    pid_t get() const { return pid_; }

private:
    pid_t pid_ = -1;
};

}  // namespace vw
