// New files that never overwrite, and whole replacements: names, modes, links and leftovers.
#include "source/file_writes.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "scratch_dir.hpp"

namespace vw {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

// Reads in binary so that line feeds compare byte for byte. A file that can't be opened reads as
// an empty string, just as an empty file does.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sorted, because a directory iterator gives its entries in no set order. Folders below `dir` are
// not entered, and a link is listed under its own name.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Uses lstat, so a link would report its own mode and not its target's. The mask drops the file
// type bits and keeps the permission, set-id and sticky bits. If the call fails, the zeroed struct
// gives 0.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
}

// Sets the umask for one test and puts the old one back.
class Umask {
public:
    // umask sets the new mask and returns the one before, so a single call both applies and saves.
    // The mask belongs to the whole process, not to this object.
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }
    // A copy would put the old mask back twice, the first time while the other object still counts
    // on the new one.
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t old_;
};

TEST(WriteNewFile, TakenNamesGetNumbersAndNothingIsOverwritten) {
    ScratchDir dir;
    // Pinned so that the mode checked below does not depend on the mask the tests are run under.
    const Umask mask(022);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before anything looks at it.
    std::ofstream(dir / "vorda-call-1-2.json") << "mine";
    // A link planted at the next name is a taken name too, and its target is left alone.
    fs::create_symlink(dir / "target", dir / "vorda-call-1-2-2.json");

    const std::string dir_text = dir.path().string();
    Result<std::string> first = write_new_file(dir_text, "vorda-call-1-2", ".json", "{}\n");
    ASSERT_TRUE(first.ok()) << first.error().text();
    // The plain name and "-2" are taken, so the first free one is "-3". Numbering starts at 2;
    // there is no "-1".
    EXPECT_EQ(*first, (dir / "vorda-call-1-2-3.json").string());
    Result<std::string> second = write_new_file(dir_text, "vorda-call-1-2", ".json", "[]\n");
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(*second, (dir / "vorda-call-1-2-4.json").string());

    EXPECT_EQ(read(dir / "vorda-call-1-2.json"), "mine");
    // The planted link dangles, so an open that followed it would have created "target" here.
    EXPECT_FALSE(fs::exists(dir / "target"));
    EXPECT_EQ(read(*first), "{}\n");
    EXPECT_EQ(read(*second), "[]\n");
    EXPECT_EQ(mode_of(*first), 0644u);

    // Numbers belong to a stem: one not used yet gets its plain name, whatever the others have
    // reached.
    Result<std::string> fresh = write_new_file(dir_text, "vorda-run-9-9", ".json", "x");
    ASSERT_TRUE(fresh.ok());
    EXPECT_EQ(*fresh, (dir / "vorda-run-9-9.json").string());
}

TEST(WriteNewFile, AStemTooLongForTheNameLimitKeepsItsStartAndEnd) {
    ScratchDir dir;
    const std::string dir_text = dir.path().string();
    // As a session record of a long name gives it: 248 bytes of name, then the step's number.
    const std::string stem = "vorda-run-" + std::string(248, 's') + "-step-12";
    // The stem is 10 + 248 + 8 = 266 bytes, and ".json" makes 271, over the 255 bytes a file name
    // may have on common file systems.
    Result<std::string> first = write_new_file(dir_text, stem, ".json", "1");
    ASSERT_TRUE(first.ok()) << first.error().text();
    Result<std::string> second = write_new_file(dir_text, stem, ".json", "2");
    ASSERT_TRUE(second.ok()) << second.error().text();
    const std::string a = fs::path(*first).filename().string();
    const std::string b = fs::path(*second).filename().string();
    EXPECT_LE(a.size(), 255u);
    EXPECT_LE(b.size(), 255u);
    EXPECT_EQ(a.rfind("vorda-run-sss", 0), 0u) << a;
    // The end survives the cut because the step number stands there; without it, records of
    // different steps would differ only in the number added for a taken name.
    EXPECT_TRUE(a.ends_with("sss-step-12.json")) << a;
    EXPECT_NE(a.find("s~s"), std::string::npos) << "the cut is marked, in the middle: " << a;
    // Dropping the 5 bytes of ".json" leaves the cut stem. The numbered name is 2 bytes longer
    // than the first and must still fit in 255, so the cut has to leave room for it.
    EXPECT_EQ(b, a.substr(0, a.size() - 5) + "-2.json") << "the same cut, numbered";
    EXPECT_EQ(read(*first), "1");
    EXPECT_EQ(read(*second), "2");
    // A stem that fits is left whole.
    Result<std::string> whole = write_new_file(dir_text, std::string(250, 'w'), ".json", "3");
    ASSERT_TRUE(whole.ok());
    // 250 + 5 is exactly 255, so a name right at the limit is not cut.
    EXPECT_EQ(fs::path(*whole).filename().string(), std::string(250, 'w') + ".json");
}

TEST(WriteNewFile, TheUmaskApplies) {
    ScratchDir dir;
    const Umask mask(077);
    Result<std::string> path = write_new_file(dir.path().string(), "f", ".json", "x");
    ASSERT_TRUE(path.ok());
    // The mask takes away every group and other bit, leaving read and write for the owner.
    EXPECT_EQ(mode_of(*path), 0600u);
}

TEST(WriteNewFile, AMissingFolderIsAnError) {
    ScratchDir dir;
    Result<std::string> path = write_new_file((dir / "none").string(), "f", ".json", "x");
    ASSERT_FALSE(path.ok());
    // The message names the file that was tried, not just the folder; the system's reason is kept
    // apart, as the first cause.
    EXPECT_EQ(path.error().message, "can't write " + (dir / "none" / "f.json").string());
    EXPECT_EQ(path.error().causes.at(0), "No such file or directory");
}

TEST(ReplaceFile, ReplacesWholeAndLeavesNoTemporaryFile) {
    ScratchDir dir;
    const Umask mask(022);
    const fs::path target = dir / "report.json";
    // Nothing is at the path yet: replacing also creates.
    ASSERT_TRUE(replace_file(target.string(), "first\n").ok());
    EXPECT_EQ(read(target), "first\n");
    EXPECT_EQ(mode_of(target), 0644u);
    ASSERT_TRUE(replace_file(target.string(), "second\n").ok());
    EXPECT_EQ(read(target), "second\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"report.json"}));
    // A file made private stays private.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    // The mask is still 022, under which a new file got 0644 above. Ending at 0600 shows that the
    // mode is carried over from the file being replaced.
    ASSERT_TRUE(replace_file(target.string(), "third\n").ok());
    EXPECT_EQ(read(target), "third\n");
    EXPECT_EQ(mode_of(target), 0600u);
}

TEST(ReplaceFile, ALinkAtThePathIsReplacedNotFollowed) {
    ScratchDir dir;
    std::ofstream(dir / "elsewhere") << "keep";
    fs::create_symlink(dir / "elsewhere", dir / "report.json");
    ASSERT_TRUE(replace_file((dir / "report.json").string(), "new").ok());
    // is_symlink looks at the name itself, so this tells a regular file put in the link's place
    // from a write that went through the link.
    EXPECT_FALSE(fs::is_symlink(dir / "report.json"));
    EXPECT_EQ(read(dir / "report.json"), "new");
    EXPECT_EQ(read(dir / "elsewhere"), "keep");
}

TEST(ReplaceFile, ANameAtTheLimitStillGetsATemporaryFile) {
    ScratchDir dir;
    // 255 bytes, the usual limit, ending in a character of several bytes that the temporary
    // name's cut must not split.
    const std::string name = std::string(251, 'r') + "\xE2\x82\xAC" + "x";
    // 251 + 3 + 1 bytes. The three-byte character fills offsets 251 to 253, so a cut by one to
    // three bytes from the end, or shortly before, lands on or near it.
    ASSERT_EQ(name.size(), 255u);
    const Status s = replace_file((dir / name).string(), "{}");
    ASSERT_TRUE(s.ok()) << s.error().text();
    EXPECT_EQ(read(dir / name), "{}");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{name}));
}

// write_output: where the name leads decides how it is written.
TEST(WriteOutput, ALinkStaysALinkAndItsTargetIsReplaced) {
    ScratchDir dir;
    fs::create_directory(dir / "real");
    std::ofstream(dir / "real" / "r.json") << "old";
    // Relative, and through a second link: each is read from its own folder.
    fs::create_symlink("real/r.json", dir / "hop");
    fs::create_symlink("hop", dir / "report.json");
    // The chain is report.json, hop, real/r.json. The link texts are relative, so reading them
    // from the working folder would miss the file.
    ASSERT_TRUE(write_output((dir / "report.json").string(), "new").ok());
    EXPECT_TRUE(fs::is_symlink(dir / "report.json"));
    EXPECT_TRUE(fs::is_symlink(dir / "hop"));
    EXPECT_EQ(read(dir / "real" / "r.json"), "new");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"hop", "real", "report.json"}));
    // Both folders are listed, since a leftover could lie beside the link or beside the file it
    // leads to.
    EXPECT_EQ(names_in(dir / "real"), (std::vector<std::string>{"r.json"})) << "no temporary file left";
}

TEST(WriteOutput, ALinkToNothingYetMakesItsTarget) {
    ScratchDir dir;
    fs::create_symlink(dir / "made.json", dir / "report.json");
    // The last name in the chain doesn't exist, which is no error: the file is created there and
    // the link stays.
    ASSERT_TRUE(write_output((dir / "report.json").string(), "x").ok());
    EXPECT_TRUE(fs::is_symlink(dir / "report.json"));
    EXPECT_EQ(read(dir / "made.json"), "x");
}

TEST(WriteOutput, TargetsByKind) {
    ScratchDir dir;
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "folder", dir / "to-folder");
    // The two links point at each other. A link can be made before its target exists, so the order
    // doesn't matter.
    fs::create_symlink(dir / "loop-a", dir / "loop-b");
    fs::create_symlink(dir / "loop-b", dir / "loop-a");
    struct Case {
        std::string path;
        bool ok;
        // True in the three /dev rows, where renaming a new file over the name would replace the
        // device entry; false for an ordinary new file.
        bool in_place;
        std::string resolved;  // for a good case
    };
    const Case cases[] = {
        {(dir / "new.json").string(), true, false, (dir / "new.json").string()},
        {"/dev/null", true, true, "/dev/null"},
        {"/dev/stdout", true, true, "/dev/stdout"},
        {"/dev/fd/1", true, true, "/dev/fd/1"},
        {(dir / "folder").string(), false, false, ""},
        {(dir / "to-folder").string(), false, false, ""},
        {(dir / "loop-a").string(), false, false, ""},
    };
    for (const Case& c : cases) {
        Result<WriteTarget> target = resolve_write_target(c.path);
        // Must be an ASSERT: the lines after it read the target, which only a good result has.
        ASSERT_EQ(target.ok(), c.ok) << c.path;
        if (!c.ok) continue;
        // The /dev names come back as given, even where the system has them as links.
        EXPECT_EQ(target->path, c.resolved) << c.path;
        EXPECT_EQ(target->in_place, c.in_place) << c.path;
    }
}

TEST(ReplaceFile, AFailureLeavesTheOldFileAndNoTemporaryFile) {
    ScratchDir dir;
    // A folder at the path: the rename fails after the temporary file was written.
    fs::create_directory(dir / "report.json");
    // A regular file can't be renamed over a folder, so this fails at the last step, when there is
    // a temporary file to clean up.
    const Status s = replace_file((dir / "report.json").string(), "x");
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().message, "can't write " + (dir / "report.json").string());
    EXPECT_TRUE(fs::is_directory(dir / "report.json"));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"report.json"}));

    // Here the parent folder is missing, so the failure comes before any file could be made.
    const Status missing = replace_file((dir / "no" / "r.json").string(), "x");
    EXPECT_FALSE(missing.ok());
}

TEST(ReplaceFile, ARelativePathIsWrittenInTheWorkingFolder) {
    ScratchDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    const Status s = replace_file("r.json", "here");
    // The working folder belongs to the whole process. It is put back before the ASSERT, whose
    // early return would leave later tests in the scratch folder.
    fs::current_path(before);
    ASSERT_TRUE(s.ok()) << s.error().text();
    EXPECT_EQ(read(dir / "r.json"), "here");
}

TEST(WriteOutput, ALinkPlantedInASharedFolderByAnotherUserIsNotFollowed) {
    // Only root can make a link that belongs to someone else.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    ScratchDir dir;
    fs::create_directory(dir / "shared");
    // Writable by everyone and sticky, the way a shared temporary folder is set up.
    fs::permissions(dir / "shared", fs::perms::all | fs::perms::sticky_bit);
    std::ofstream(dir / "victim") << "keep";
    fs::create_symlink(dir / "victim", dir / "shared" / "report.json");
    // lchown changes the owner of the link itself; chown would follow it and change the victim.
    ASSERT_EQ(::lchown((dir / "shared" / "report.json").c_str(), 65534, 65534), 0);
    const Status s = write_output((dir / "shared" / "report.json").string(), "x");
    ASSERT_FALSE(s.ok());
    // Refused even though the process is root: the link belongs neither to the writer nor to the
    // owner of the folder.
    EXPECT_EQ(s.error().causes.at(0), "Permission denied");
    EXPECT_EQ(read(dir / "victim"), "keep");
    // The same link of the folder's owner's own is followed.
    ASSERT_EQ(::lchown((dir / "shared" / "report.json").c_str(), 0, 0), 0);
    ASSERT_TRUE(write_output((dir / "shared" / "report.json").string(), "x").ok());
    EXPECT_EQ(read(dir / "victim"), "x");
}

}  // namespace
}  // namespace vw
