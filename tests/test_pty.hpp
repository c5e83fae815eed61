// A pseudo-terminal whose master side a test plays: it types what a terminal would send and
// reads what the program under test wrote to its slave.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

namespace vw::test {

class TestPty {
public:
    // With `columns` and `rows` set, the slave reports that size.
    explicit TestPty(unsigned short columns = 0, unsigned short rows = 0) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
            return;
        }
        path_ = ::ptsname(master_);
        // Held open, so that the slave keeps its settings between the opens of a program.
        slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0) ADD_FAILURE() << "can't open the pseudo-terminal's slave";
        if (columns != 0 && rows != 0) {
            winsize ws{};
            ws.ws_row = rows;
            ws.ws_col = columns;
            ::ioctl(slave_, TIOCSWINSZ, &ws);
        }
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~TestPty() {
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    TestPty(const TestPty&) = delete;
    TestPty& operator=(const TestPty&) = delete;

    int master() const { return master_; }
    int slave() const { return slave_; }
    // The slave's path, for a program to open as its terminal or its standard input.
    const std::string& path() const { return path_; }

    // Raw, as a program's own terminal in full-screen mode is: a program reading the slave gets
    // exactly the bytes typed, each write in one read, as a terminal emulator sends them.
    void make_raw() {
        termios t = settings();
        ::cfmakeraw(&t);
        if (::tcsetattr(slave_, TCSANOW, &t) != 0) ADD_FAILURE() << "can't make the pseudo-terminal raw";
    }

    // As if typed on the terminal, in one write.
    void type(const std::string& bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // What the program sent, read until nothing more comes for `quiet` (0: what is there now).
    std::string drain(std::chrono::milliseconds quiet) {
        std::string out;
        for (;;) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(quiet.count())) <= 0) break;
            char buf[4096];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }

    termios settings() const {
        termios t{};
        ::tcgetattr(slave_, &t);
        return t;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

// The settings that matter to a program, compared field by field.
inline bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace vw::test
