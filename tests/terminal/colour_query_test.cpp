// The background query: its answers read in pieces, and the query on a pseudo-terminal, whose
// settings it leaves as they were and whose answers it keeps from the keys.
#include "terminal/colour_query.hpp"
#include "test_pty.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace vw {
namespace {

using namespace std::chrono_literals;

TEST(QueryAnswers, ReadInPiecesOfAnySize) {
    struct Case {
        const char* what;
        std::string bytes;
        bool done;
        std::string background;
    };
    const Case cases[] = {
        {"both, ST", "\x1b]11;rgb:ffff/ffff/ffff\x1b\\\x1b[?64;1;2c", true, "rgb:ffff/ffff/ffff"},
        {"both, BEL", "\x1b]11;rgb:0000/0000/0000\x07\x1b[?1;2c", true, "rgb:0000/0000/0000"},
        {"only the device attributes", "\x1b[?62;22c", true, ""},
        {"device attributes without parameters", "\x1b[?c", true, ""},
        {"nothing yet", "", false, ""},
        {"the background, the rest still to come", "\x1b]11;rgb:ff/ff/ff\x07", false, "rgb:ff/ff/ff"},
        {"an unfinished background answer", "\x1b]11;rgb:ff/ff", false, ""},
        {"a key typed before the answers", "x\x1b]11;rgb:ff/ff/ff\x07\x1b[?6c", true, "rgb:ff/ff/ff"},
        {"not the device attributes", "\x1b[?1;2x", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // At once, and a byte at a time.
        QueryAnswers whole;
        whole.feed(c.bytes);
        EXPECT_EQ(whole.done(), c.done);
        EXPECT_EQ(whole.background(), c.background);
        EXPECT_EQ(whole.started(), !c.bytes.empty());
        QueryAnswers bytewise;
        for (const char b : c.bytes) bytewise.feed(std::string(1, b));
        EXPECT_EQ(bytewise.done(), c.done);
        EXPECT_EQ(bytewise.background(), c.background);
    }
}

// A pseudo-terminal whose master side the test plays.
class Pty : public test::TestPty {
public:
    std::string drain() { return TestPty::drain(std::chrono::milliseconds(0)); }
    // What is left for the program to read.
    std::string unread() {
        std::string left;
        const int fd = ::open(::ptsname(master()), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        termios t{};
        ::tcgetattr(fd, &t);
        cfmakeraw(&t);
        ::tcsetattr(fd, TCSANOW, &t);
        char buf[512];
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, 50) == 1) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) break;
            left.append(buf, static_cast<size_t>(n));
        }
        ::close(fd);
        return left;
    }
    // No echo, as a program that asks has set it: typed answers that reach the line discipline
    // before the query switches it are then not echoed back either.
    void no_echo() {
        termios t = settings();
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(slave(), TCSANOW, &t);
    }
};

using test::same_settings;

TEST(ColourQuery, AsksAndReadsTheAnswersWholeLeavingTheSettings) {
    struct Case {
        const char* what;
        std::string answers;
        Background background;
    };
    // The answers are waiting before the question is asked, as a terminal's would be by the time
    // the program reads.
    const Case cases[] = {
        {"a white background", "\x1b]11;rgb:ffff/ffff/ffff\x1b\\\x1b[?64;1;2c", Background::Light},
        {"a black one, ended by BEL", "\x1b]11;rgb:0000/0000/0000\x07\x1b[?1;2c", Background::Dark},
        {"a terminal that knows only the second question", "\x1b[?62c", Background::Unknown},
        {"one that answers neither", "", Background::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pty pty;
        pty.no_echo();
        const termios before = pty.settings();
        pty.type(c.answers);
        EXPECT_EQ(query_background(pty.slave(), pty.slave(), 100ms), c.background);
        EXPECT_EQ(pty.drain(), colour_query_bytes);
        EXPECT_TRUE(same_settings(pty.settings(), before));
        EXPECT_EQ(pty.unread(), "") << "no answer is left for the keys";
    }
}

TEST(ColourQuery, AsksNothingOfAnotherTerminal) {
    // Input from one terminal and output to another: the answer would not come where it is read.
    Pty keys;
    Pty screen;
    keys.type("\x1b]11;rgb:ffff/ffff/ffff\x07\x1b[?1c");
    EXPECT_EQ(query_background(keys.slave(), screen.slave(), 100ms), Background::Unknown);
    EXPECT_EQ(screen.drain(), "");
}

}  // namespace
}  // namespace vw
