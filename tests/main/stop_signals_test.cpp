// The loops' sleep: it ends early once the source's descriptor has something to read.
#include "main/stop_signals.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace vw {
namespace {

using namespace std::chrono_literals;

// A pipe written to ends the sleep, whether it had data before the sleep began or it comes
// during it.
TEST(StopSignals, ASleepEndsOnceTheWakeDescriptorHasSomethingToRead) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    auto before = std::chrono::steady_clock::now();
    sleep_unless_stopped(60'000ms, fds[0]);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 30s) << "data already there";

    char byte = 0;
    ASSERT_EQ(::read(fds[0], &byte, 1), 1);
    std::thread writer([&] { EXPECT_EQ(::write(fds[1], "y", 1), 1); });
    before = std::chrono::steady_clock::now();
    sleep_unless_stopped(60'000ms, fds[0]);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 30s) << "data written during the sleep";
    writer.join();
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace vw
