// Signal dispositions: a handler runs until what was there before is put back, a call it
// interrupts fails or goes on as asked, and a job stop stops until continued whatever handler
// or mask the process has.
#include "sys/signals.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "blocked_call.hpp"
#include "sys/posix.hpp"
#include "wait_until.hpp"

namespace vw::posix {
namespace {

using namespace std::chrono_literals;

std::atomic<int> g_first{0};
std::atomic<int> g_second{0};
extern "C" void count_first(int, siginfo_t*, void*) { ++g_first; }
extern "C" void count_second(int, siginfo_t*, void*) { ++g_second; }

TEST(Signals, AHandlerRunsUntilWhatWasThereBeforeIsPutBack) {
    Result<SignalDisposition> original = handle_signal(SIGUSR1, count_first, InterruptedCalls::Restart);
    ASSERT_TRUE(original.ok());
    Result<SignalDisposition> first = handle_signal(SIGUSR1, count_second, InterruptedCalls::Restart);
    ASSERT_TRUE(first.ok());
    raise_signal(SIGUSR1);
    EXPECT_EQ(g_second.load(), 1);
    EXPECT_TRUE(restore_signal(SIGUSR1, *first));
    raise_signal(SIGUSR1);
    EXPECT_EQ(g_first.load(), 1) << "the handler given back is the one replaced";
    EXPECT_EQ(g_second.load(), 1);
    EXPECT_TRUE(restore_signal(SIGUSR1, *original));

    EXPECT_FALSE(handle_signal(SIGKILL, count_first, InterruptedCalls::Restart).ok());
    const Result<SignalDisposition> bad = ignore_signal(0);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().text(), errno_text(EINVAL));
}

std::atomic<bool> g_woken{false};
extern "C" void note_wake(int, siginfo_t*, void*) { g_woken = true; }

// A thread blocked in a read of an empty pipe is signalled: the read fails with EINTR, or goes on
// and takes the byte written after the handler has run.
TEST(Signals, ACallTheHandlerInterruptsFailsOrGoesOnAsAsked) {
    for (const InterruptedCalls calls : {InterruptedCalls::Fail, InterruptedCalls::Restart}) {
        const bool restart = calls == InterruptedCalls::Restart;
        SCOPED_TRACE(restart ? "restart" : "fail");
        g_woken = false;
        Result<SignalDisposition> before = handle_signal(SIGUSR2, note_wake, calls);
        ASSERT_TRUE(before.ok());
        Result<std::pair<UniqueFd, UniqueFd>> pipe = make_pipe();
        ASSERT_TRUE(pipe.ok());
        const int read_end = pipe->first.get();

        std::atomic<pid_t> reader_id{0};
        ssize_t got = 0;
        int error = 0;
        ThreadHandle reader_thread{};
        std::atomic<bool> started{false};
        std::atomic<bool> done{false};
        std::thread reader([&] {
            reader_thread = this_thread();
            reader_id = ::gettid();
            started = true;
            char byte = 0;
            got = ::read(read_end, &byte, 1);  // the call itself: read_some would retry EINTR
            error = got < 0 ? errno : 0;
            done = true;
        });
        ASSERT_TRUE(test::wait_until(
            [&] {
                return started &&
                       test::waited_descriptors(::getpid(), reader_id, test::Io::Read) == std::vector<long>{read_end};
            },
            30s));
        EXPECT_TRUE(signal_thread(reader_thread, SIGUSR2));
        EXPECT_TRUE(test::wait_until([] { return g_woken.load(); }, 30s));
        // Restarted, the read is still blocked: only the byte ends it (which also ends a read that
        // should have failed and did not).
        if (restart || !test::wait_until([&] { return done.load(); }, 30s)) {
            EXPECT_TRUE(write_all(pipe->second.get(), "x", 1).ok());
        }
        reader.join();
        EXPECT_EQ(got, restart ? 1 : -1);
        EXPECT_EQ(error, restart ? 0 : EINTR);
        EXPECT_TRUE(restore_signal(SIGUSR2, *before));
    }
}

std::atomic<bool> g_tstp_handled{false};
extern "C" void note_tstp(int, siginfo_t*, void*) { g_tstp_handled = true; }

// In a child of its own group (a stop is not for an orphaned group): it stops although it has a
// handler and blocks the signal, and once continued the handler and the mask are as they were.
TEST(Signals, AJobStopStopsUntilContinuedAndLeavesHandlerAndMaskAsTheyWere) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setpgid(0, 0);
        if (!handle_signal(SIGTSTP, note_tstp, InterruptedCalls::Restart)) ::_exit(10);
        sigset_t tstp;
        sigemptyset(&tstp);
        sigaddset(&tstp, SIGTSTP);
        ::pthread_sigmask(SIG_BLOCK, &tstp, nullptr);
        if (!stop_as_job()) ::_exit(11);
        sigset_t now;
        ::pthread_sigmask(SIG_BLOCK, nullptr, &now);
        if (sigismember(&now, SIGTSTP) != 1) ::_exit(12);
        if (g_tstp_handled) ::_exit(13);  // the stop went to the handler instead of stopping
        ::pthread_sigmask(SIG_UNBLOCK, &tstp, nullptr);
        raise_signal(SIGTSTP);
        ::_exit(g_tstp_handled ? 0 : 14);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << "exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
    ASSERT_EQ(::kill(child, SIGCONT), 0);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vw::posix
