// A pseudo-terminal that plays a keyboard: a program given its slave as standard input reads
// exactly the bytes written here, each write in one read, as a terminal emulator sends them
// (a multiplexer in between would decode and re-encode keys and mouse reports).
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace vw::test {

class KeyboardPty {
public:
    KeyboardPty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
            return;
        }
        path_ = ::ptsname(master_);
        // Held open so that the slave keeps its settings between the program's opens; raw, as the
        // program's own terminal would be, so bytes pass unchanged and unbuffered.
        slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        if (slave_ < 0 || ::tcgetattr(slave_, &t) != 0) {
            ADD_FAILURE() << "can't open the pseudo-terminal's slave";
            return;
        }
        ::cfmakeraw(&t);
        ::tcsetattr(slave_, TCSANOW, &t);
    }
    ~KeyboardPty() {
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    KeyboardPty(const KeyboardPty&) = delete;
    KeyboardPty& operator=(const KeyboardPty&) = delete;

    // The slave's path, for the program's standard input.
    const std::string& path() const { return path_; }

    // Sends the bytes in one write.
    void send(const std::string& bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

}  // namespace vw::test
