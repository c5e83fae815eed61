// New files that never overwrite, and whole replacements: names, modes, links and leftovers.
#include "source/file_writes.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "scratch_dir.hpp"

namespace vw {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

// Reads the bytes unchanged and follows links. A file that can't be opened gives an empty string,
// so an expected non-empty text also proves that the file is there.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Uses lstat, so a link would report itself and not its target. The mask drops the file type and
// keeps the permission, set-id and sticky bits.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
}

// Sets the umask for one test and puts the old one back.
class Umask {
public:
    // The call to umask installs the new mask and returns the previous one in the same step, which
    // is what the destructor puts back. The mask belongs to the whole process, not to the test.
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }
    // A copy would put the old mask back a second time, perhaps in the middle of another test.
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t old_;
};

TEST(WriteNewFile, TakenNamesGetNumbersAndNothingIsOverwritten) {
    ScratchDir dir;
    const Umask mask(022);
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the next call looks at the folder.
    std::ofstream(dir / "vorda-call-1-2.json") << "mine";
    // A link planted at the next name is a taken name too, and its target is left alone.
    fs::create_symlink(dir / "target", dir / "vorda-call-1-2-2.json");

    const std::string dir_text = dir.path().string();
    Result<std::string> first = write_new_file(dir_text, "vorda-call-1-2", ".json", "{}\n");
    ASSERT_TRUE(first.ok()) << first.error().text();
    // The plain name and the one ending in -2 are both taken, so the first free name ends in -3.
    EXPECT_EQ(*first, (dir / "vorda-call-1-2-3.json").string());
    Result<std::string> second = write_new_file(dir_text, "vorda-call-1-2", ".json", "[]\n");
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(*second, (dir / "vorda-call-1-2-4.json").string());

    EXPECT_EQ(read(dir / "vorda-call-1-2.json"), "mine");
    // The planted link dangles. Had the write gone through it, its target would exist now.
    EXPECT_FALSE(fs::exists(dir / "target"));
    EXPECT_EQ(read(*first), "{}\n");
    EXPECT_EQ(read(*second), "[]\n");
    // Under the mask 022 a file asked for with 0666 ends up as 0644.
    EXPECT_EQ(mode_of(*first), 0644u);

    // Numbers belong to one name: another stem in the same folder starts without any.
    Result<std::string> fresh = write_new_file(dir_text, "vorda-run-9-9", ".json", "x");
    ASSERT_TRUE(fresh.ok());
    EXPECT_EQ(*fresh, (dir / "vorda-run-9-9.json").string());
}

TEST(WriteNewFile, TheUmaskApplies) {
    ScratchDir dir;
    const Umask mask(077);
    Result<std::string> path = write_new_file(dir.path().string(), "f", ".json", "x");
    ASSERT_TRUE(path.ok());
    EXPECT_EQ(mode_of(*path), 0600u);
}

TEST(WriteNewFile, AMissingFolderIsAnError) {
    ScratchDir dir;
    Result<std::string> path = write_new_file((dir / "none").string(), "f", ".json", "x");
    ASSERT_FALSE(path.ok());
    // The message names the plain path that was tried first, and the system's reason is kept apart
    // as a cause.
    EXPECT_EQ(path.error().message, "can't write " + (dir / "none" / "f.json").string());
    EXPECT_EQ(path.error().causes.at(0), "No such file or directory");
}

TEST(ReplaceFile, ReplacesWholeAndLeavesNoTemporaryFile) {
    ScratchDir dir;
    const Umask mask(022);
    const fs::path target = dir / "report.json";
    ASSERT_TRUE(replace_file(target.string(), "first\n").ok());
    EXPECT_EQ(read(target), "first\n");
    EXPECT_EQ(mode_of(target), 0644u);
    ASSERT_TRUE(replace_file(target.string(), "second\n").ok());
    EXPECT_EQ(read(target), "second\n");
    // The exact listing of the folder is what shows a leftover: a temporary file under any name
    // would be a second entry.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"report.json"}));
}

TEST(ReplaceFile, ALinkAtThePathIsReplacedNotFollowed) {
    ScratchDir dir;
    std::ofstream(dir / "elsewhere") << "keep";
    fs::create_symlink(dir / "elsewhere", dir / "report.json");
    ASSERT_TRUE(replace_file((dir / "report.json").string(), "new").ok());
    EXPECT_FALSE(fs::is_symlink(dir / "report.json"));
    EXPECT_EQ(read(dir / "report.json"), "new");
    EXPECT_EQ(read(dir / "elsewhere"), "keep");
}

TEST(ReplaceFile, AFailureLeavesTheOldFileAndNoTemporaryFile) {
    ScratchDir dir;
    // A folder at the path: the rename fails after the temporary file was written.
    fs::create_directory(dir / "report.json");
    const Status s = replace_file((dir / "report.json").string(), "x");
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().message, "can't write " + (dir / "report.json").string());
    EXPECT_TRUE(fs::is_directory(dir / "report.json"));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"report.json"}));

    // Here the folder itself is missing, so there is nowhere to put even a temporary file.
    const Status missing = replace_file((dir / "no" / "r.json").string(), "x");
    EXPECT_FALSE(missing.ok());
}

TEST(ReplaceFile, ARelativePathIsWrittenInTheWorkingFolder) {
    ScratchDir dir;
    const fs::path before = fs::current_path();
    // The working folder is shared by the whole process. It is put back before the first
    // assertion, since a failing ASSERT returns at once and would leave later tests in a folder
    // that is gone.
    fs::current_path(dir.path());
    const Status s = replace_file("r.json", "here");
    fs::current_path(before);
    ASSERT_TRUE(s.ok()) << s.error().text();
    EXPECT_EQ(read(dir / "r.json"), "here");
}

}  // namespace
}  // namespace vw
