// Terminal settings and window size, on a pseudo-terminal: what is set is read back, and a
// descriptor that is no terminal is an error with the system's text.
#include "sys/tty.hpp"

#include <termios.h>

#include <cerrno>
#include <utility>

#include <gtest/gtest.h>

#include "sys/posix.hpp"
#include "test_pty.hpp"

namespace vw::posix {
namespace {

TEST(Tty, SettingsSetAreReadBackAndTheWindowSizeIsTheTerminals) {
    test::TestPty pty(100, 30);
    Result<termios> before = terminal_settings(pty.slave());
    ASSERT_TRUE(before.ok());
    termios quiet = *before;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    ASSERT_TRUE(set_terminal_settings(pty.slave(), quiet).ok());
    EXPECT_TRUE(test::same_settings(pty.settings(), quiet));
    EXPECT_TRUE(restore_terminal_settings(pty.slave(), *before));
    EXPECT_TRUE(test::same_settings(pty.settings(), *before));

    Result<WindowSize> size = window_size(pty.slave());
    ASSERT_TRUE(size.ok());
    EXPECT_EQ(size->columns, 100);
    EXPECT_EQ(size->rows, 30);
}

TEST(Tty, APipeIsNoTerminal) {
    Result<std::pair<UniqueFd, UniqueFd>> pipe = make_pipe();
    ASSERT_TRUE(pipe.ok());
    const int fd = pipe->first.get();
    const Result<termios> settings = terminal_settings(fd);
    ASSERT_FALSE(settings.ok());
    EXPECT_EQ(settings.error().text(), errno_text(ENOTTY));
    EXPECT_FALSE(set_terminal_settings(fd, termios{}).ok());
    EXPECT_FALSE(restore_terminal_settings(fd, termios{}));
    EXPECT_FALSE(window_size(fd).ok());
}

}  // namespace
}  // namespace vw::posix
