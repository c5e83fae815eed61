// The child-process helper that the end-to-end tests stand on: streams, input, environment,
// working directory, exit status, signals and the time limit.
#include "e2e/run_binary.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vw::test {
namespace {

// Running the system shell lets these tests check the helper on its own, without the built
// vorda-watch.
RunOptions shell() {
    RunOptions options;
    options.program = "/bin/sh";
    return options;
}

TEST(RunBinaryTest, SeparatesTheStreamsAndReportsTheExitCode) {
    const RunResult r = run_binary({"-c", "echo out; echo err >&2; exit 7"}, shell());
    EXPECT_TRUE(r.exited_with(7));
    EXPECT_EQ(r.out, "out\n");
    EXPECT_EQ(r.err, "err\n");
}

TEST(RunBinaryTest, FeedsStandardInputAndDoesNotDeadlockOnLargeData) {
    RunOptions options = shell();
    // One mebibyte is more than a pipe normally holds, so cat blocks on its output unless
    // run_binary reads while it is still writing. The last line shows that the tail arrived too.
    options.stdin_data = std::string(1 << 20, 'x') + "\nend\n";
    const RunResult r = run_binary({"-c", "cat"}, options);
    EXPECT_TRUE(r.exited_with(0));
    EXPECT_EQ(r.out, *options.stdin_data);

    // Without stdin_data the child reads /dev/null.
    const RunResult empty = run_binary({"-c", "cat; echo done"}, shell());
    EXPECT_EQ(empty.out, "done\n");

    // A child that ignores its input must not hurt the test process.
    options.stdin_data = std::string(1 << 20, 'y');
    // The write fails once the reader is gone; with SIGPIPE ignored, run_binary just closes its
    // end and collects the exit status.
    const RunResult ignored = run_binary({"-c", "exit 0"}, options);
    EXPECT_TRUE(ignored.exited_with(0));
}

TEST(RunBinaryTest, AppliesEnvironmentChangesAndWorkingDirectory) {
    RunOptions options = shell();
    options.env = {{"VW_RUN_BINARY_SET", "yes"}, {"HOME", std::nullopt}};
    options.cwd.assign(1, '/');  // not = "/": g++ 12 warns falsely (-Wrestrict) on that at -O3
    // ${HOME-unset}, without a colon, is replaced only when the variable does not exist, so an
    // empty HOME would not pass.
    const RunResult r = run_binary({"-c", "echo \"$VW_RUN_BINARY_SET ${HOME-unset} $(pwd)\""}, options);
    EXPECT_EQ(r.out, "yes unset /\n");

    // PATH disappears as well, which does no harm because echo is built into the shell.
    options.clear_env = true;
    options.env = {{"ONLY", "1"}};
    const RunResult clean = run_binary({"-c", "echo \"${HOME-nohome} $ONLY\""}, options);
    EXPECT_EQ(clean.out, "nohome 1\n");
}

TEST(RunBinaryTest, ReportsTheSignalThatEndedTheChild) {
    // $$ is the shell's own process id. Death by signal leaves exit_code at -1.
    const RunResult r = run_binary({"-c", "kill -TERM $$"}, shell());
    EXPECT_EQ(r.term_signal, SIGTERM);
    EXPECT_FALSE(r.exited_with(0));
}

TEST(RunBinaryTest, SendsTheSignalWhenTheOutputShowsTheText) {
    RunOptions options = shell();
    options.signal_when_output_contains = "ready";
    options.signal_number = SIGINT;
    // The trap is set before "ready" is printed; in the other order the signal could end the shell
    // before it was able to catch it.
    const RunResult r =
        run_binary({"-c", "trap 'echo caught; exit 3' INT; echo ready; while :; do sleep 0.05; done"}, options);
    EXPECT_TRUE(r.signal_sent);
    EXPECT_TRUE(r.exited_with(3)) << r.exit_code << " " << r.term_signal;
    EXPECT_EQ(r.out, "ready\ncaught\n");
}

TEST(RunBinaryTest, KillsAChildThatOutlivesTheTimeLimit) {
    RunOptions options = shell();
    options.timeout = std::chrono::milliseconds(200);
    // The sleep shares the shell's process group and its pipes, so killing the group ends both.
    // Output read before the limit is kept.
    const RunResult r = run_binary({"-c", "echo started; sleep 60"}, options);
    EXPECT_TRUE(r.timed_out);
    EXPECT_FALSE(r.exited_with(0));
    EXPECT_EQ(r.out, "started\n");
}

TEST(RunBinaryTest, AProgramThatCannotStartExitsWith127) {
    RunOptions options;
    options.program = "/nonexistent/vw-no-such-program";
    // The fork succeeds and only execve fails, so the failure is seen as the child's exit status.
    EXPECT_TRUE(run_binary({}, options).exited_with(127));
}

}  // namespace
}  // namespace vw::test
