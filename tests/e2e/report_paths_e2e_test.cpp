// Where --report-json lands, through the built binary: a device or a pipe written in place, a link
// followed to its target and left a link, /dev/stdout after the plain lines; every path that
// cannot be written told before the run, with status 2.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <simdjson.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "e2e/e2e_files.hpp"
#include "e2e/run_binary.hpp"

namespace vw::test {
namespace {

namespace fs = std::filesystem;

RunResult replay_with_report(const std::string& report, const ScratchDir& tmp) {
    return run_binary({"--replay", test::demo_path(), "--speed", "0", "--report-json", report}, options_in(tmp));
}

bool is_report(const std::string& json) {
    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    return parser.parse(json).get(doc) == simdjson::SUCCESS && doc["calls"].is_uint64();
}

mode_t type_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & S_IFMT;
}

TEST(ReportPathsE2e, ADeviceIsWrittenInPlaceAndStaysADevice) {
    ScratchDir tmp;
    // As root a device node of our own, so that a regression cannot replace the system's.
    fs::path device = "/dev/null";
    if (::geteuid() == 0) {
        device = tmp / "null";
        ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    }
    const RunResult r = replay_with_report(device.string(), tmp);
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_EQ(type_of(device), static_cast<mode_t>(S_IFCHR));
    EXPECT_EQ(type_of("/dev/null"), static_cast<mode_t>(S_IFCHR));
    EXPECT_EQ(tmp.entries().size(), ::geteuid() == 0 ? 1u : 0u) << "no temporary file left";
}

TEST(ReportPathsE2e, AFifoIsWrittenToItsReader) {
    ScratchDir tmp;
    const fs::path fifo = tmp / "report.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader is there from the start, as a pipeline's would be; until a writer comes, its
    // poll waits rather than seeing an end.
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    std::string got;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[4096];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n == 0) break;  // the writer has closed it
            if (n > 0) got.append(buf, static_cast<size_t>(n));
        }
    });
    const RunResult r = replay_with_report(fifo.string(), tmp);
    // A writer that came and went ends the reading by itself; one that never came must not hang it.
    if (!r.exited_with(0)) done = true;
    reader.join();
    ::close(fd);
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_TRUE(is_report(got)) << got;
    EXPECT_EQ(type_of(fifo), static_cast<mode_t>(S_IFIFO));
}

TEST(ReportPathsE2e, ALinkStaysALinkAndItsTargetHoldsTheReport) {
    ScratchDir tmp;
    fs::create_directory(tmp / "reports");
    std::ofstream(tmp / "reports" / "last.json") << "an old report";
    fs::create_symlink("reports/last.json", tmp / "report.json");
    fs::create_symlink(tmp / "reports" / "made.json", tmp / "dangling.json");
    for (const char* link : {"report.json", "dangling.json"}) {
        const RunResult r = replay_with_report((tmp / link).string(), tmp);
        ASSERT_TRUE(r.exited_with(0)) << r.err;
        EXPECT_EQ(type_of(tmp / link), static_cast<mode_t>(S_IFLNK)) << link;
    }
    EXPECT_TRUE(is_report(read_text(tmp / "reports" / "last.json")));
    EXPECT_TRUE(is_report(read_text(tmp / "reports" / "made.json")));
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(tmp / "reports")) ++files;
    EXPECT_EQ(files, 2u) << "no temporary file left beside the targets";
}

TEST(ReportPathsE2e, StandardOutputGetsTheReportAfterThePlainLines) {
    ScratchDir tmp;
    for (const char* name : {"/dev/stdout", "/dev/fd/1"}) {
        const RunResult r = replay_with_report(name, tmp);
        ASSERT_TRUE(r.exited_with(0)) << r.err;
        const size_t last_line = r.out.rfind("\n{");
        ASSERT_NE(last_line, std::string::npos) << r.out;
        EXPECT_GT(last_line, 0u) << "the plain lines first";
        EXPECT_TRUE(is_report(r.out.substr(last_line + 1))) << r.out.substr(last_line + 1);
    }
    EXPECT_EQ(type_of("/dev/stdout"), static_cast<mode_t>(S_IFLNK));
}

TEST(ReportPathsE2e, ANameAtTheLimitIsWritten) {
    ScratchDir tmp;
    // Valid, though a temporary name made by adding to it would not be.
    const std::string name(254, 'r');
    const RunResult r = replay_with_report((tmp / name).string(), tmp);
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_TRUE(is_report(read_text(tmp / name)));
    EXPECT_EQ(tmp.entries(), (std::vector<std::string>{name}));
}

TEST(ReportPathsE2e, WhatCannotBeWrittenIsToldBeforeTheRun) {
    ScratchDir tmp;
    fs::create_directory(tmp / "folder");
    fs::create_directory(tmp / "locked");
    fs::permissions(tmp / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    fs::create_symlink(tmp / "folder", tmp / "to-folder");
    std::ofstream(tmp / "file") << "x";
    struct Case {
        std::string path;
        std::string reason;
        bool needs_non_root = false;
    };
    const Case cases[] = {
        {(tmp / "folder").string(), "Is a directory"},
        {(tmp / "to-folder").string(), "Is a directory"},
        {(tmp / "missing" / "r.json").string(), "No such file or directory"},
        {(tmp / "file" / "r.json").string(), "Not a directory"},
        {(tmp / std::string(256, 'n')).string(), "File name too long"},
        {(tmp / "locked" / "r.json").string(), "Permission denied", true},
    };
    for (const Case& c : cases) {
        if (c.needs_non_root && ::geteuid() == 0) continue;  // root writes anywhere
        const RunResult r = replay_with_report(c.path, tmp);
        EXPECT_TRUE(r.exited_with(2)) << c.path << "\n" << r.err;
        EXPECT_EQ(r.err, "vorda-watch: can't write the report " + c.path + ": " + c.reason + "\n");
        EXPECT_EQ(r.out, "") << "nothing was played";
    }
    fs::permissions(tmp / "locked", fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(tmp / "locked"));
    EXPECT_TRUE(fs::is_directory(tmp / "folder"));
}

}  // namespace
}  // namespace vw::test
