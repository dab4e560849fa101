/*
 * Tests the file helpers: atomic replace, durable record append, whole-file read, removal of stale
 * temporary files and private folder creation. The crash cases run the writer in a forked child,
 * so a size limit or SIGKILL hits only that child, and the parent then checks the folder. namesIn
 * proves that no temporary file is left beside the target.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "base/atomic_file.h"
#include "support/temp_dir.h"

using namespace ortavis::core;
using ortavis::test::TempDir;

namespace {

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> out;
    // The order of a directory listing is unspecified, so the tests only compare lists of a single
    // name.
    for (auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename());
    return out;
}

TEST(WriteFileAtomic, ReplacesTheContent) {
    TempDir dir;
    dir.write("f", "old");
    ASSERT_TRUE(writeFileAtomic(dir.file("f"), "new content"));
    EXPECT_EQ(dir.read("f"), "new content");
    // A single name shows the temporary file was renamed onto f and nothing was left behind.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"f"});
}

TEST(WriteFileAtomic, KeepsPermissionsAndSymbolicLinks) {
    TempDir dir;
    dir.write("real", "old");
    ::chmod(dir.file("real").c_str(), 0600);
    std::filesystem::create_symlink("real", dir.file("link"));
    // Writing through a link replaces the file it points to and keeps the link; the 0600 mode must
    // survive the replace.
    ASSERT_TRUE(writeFileAtomic(dir.file("link"), "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link")));
    EXPECT_EQ(dir.read("real"), "new");
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("real").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A write that fails half way (the file-size limit stops it like a full disk would) leaves the
// old file whole and no temporary file behind.
TEST(WriteFileAtomic, FailedWriteLeavesTheOldFileIntact) {
    TempDir dir;
    dir.write("f", "old and whole");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With SIGXFSZ ignored, passing the 4096-byte limit makes the write fail with an error
        // instead of killing the child; the payload is 1 MiB.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The exit code is inverted: 0 means the failure was reported, which the parent expects.
        bool ok = writeFileAtomic(dir.file("f"), std::string(1 << 20, 'n'));
        ::_exit(ok ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should have reported failure";
    EXPECT_EQ(dir.read("f"), "old and whole");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"f"});
}

// A process killed in the middle of writing leaves either the old or a complete new file.
TEST(WriteFileAtomic, KilledWriterLeavesOldOrNewNeverAMix) {
    TempDir dir;
    const std::string oldText = "old";
    // 32 << 20 bytes, 32 MiB, so a single write lasts long enough to be caught half way.
    const std::string newText(32 << 20, 'n');
    dir.write("f", oldText);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child rewrites forever; only the SIGKILL below ends it.
        for (;;) writeFileAtomic(dir.file("f"), newText);
    }
    // Wait until the writer is busy with its temporary file, then kill it.
    for (int i = 0; i < 2000 && namesIn(dir.path()).size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const std::string now = dir.read("f");
    // The size in the message tells a truncated file apart from a wrong one.
    EXPECT_TRUE(now == oldText || now == newText) << "size " << now.size();
}

struct AppendCase {
    const char* name;
    std::string before; // "" and no file when missing is true
    bool missing;
    std::string after;
};

// The appended record always starts a line. A file cut short gets "\r\n" first, and so does a file
// ending in a lone CR, e.g. "a\r" becomes "a\r\r\nb\r\n". An ending of LF alone counts as a whole
// line.
const AppendCase kAppendCases[] = {
    {"CreatesTheFile", "", true, "b\r\n"},
    {"AppendsToAnEmptyFile", "", false, "b\r\n"},
    {"AppendsAfterAWholeLine", "a\r\n", false, "a\r\nb\r\n"},
    {"AppendsAfterAnLfLine", "a\n", false, "a\nb\r\n"},
    {"EndsALineCutShortFirst", "\"2026-12-11\";\"18:0", false, "\"2026-12-11\";\"18:0\r\nb\r\n"},
    {"EndsALineCutAfterItsCr", "a\r", false, "a\r\r\nb\r\n"},
};

class AppendRecord : public ::testing::TestWithParam<AppendCase> {};

TEST_P(AppendRecord, NewRecordStartsALineOfItsOwn) {
    const AppendCase& c = GetParam();
    TempDir dir;
    if (!c.missing) dir.write("t.csv", c.before);
    ASSERT_TRUE(appendRecordDurable(dir.file("t.csv"), "b\r\n"));
    EXPECT_EQ(dir.read("t.csv"), c.after);
}

INSTANTIATE_TEST_SUITE_P(Files, AppendRecord, ::testing::ValuesIn(kAppendCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AppendRecordFailure, MissingFolderIsReported) {
    TempDir dir;
    // Appending creates no folders, so a missing folder is a failure.
    EXPECT_FALSE(appendRecordDurable(dir.file("no/such/t.csv"), "b\r\n"));
}

TEST(ReadWholeFile, ReadsBytesAndReportsMissingFiles) {
    TempDir dir;
    dir.write("f", std::string("a\0b", 3));
    std::string bytes;
    ASSERT_TRUE(readWholeFile(dir.file("f"), bytes));
    EXPECT_EQ(bytes, std::string("a\0b", 3));
    EXPECT_FALSE(readWholeFile(dir.file("none"), bytes));
    // Bytes, including NUL, come back unchanged; a folder path reads as a failure, like a missing
    // file.
    EXPECT_FALSE(readWholeFile(dir.path(), bytes));
}

// A write killed before its rename leaves ".NAME.tmpXXXXXX"; the start removes those that are
// old enough to belong to no running write, and nothing else.
struct LeftoverCase {
    const char* name;
    const char* file; // relative to the data folder
    int ageSeconds;
    bool removed;
};
class Leftovers : public ::testing::TestWithParam<LeftoverCase> {};
TEST_P(Leftovers, StaleTemporaryFilesOfAtomicWritesGo) {
    const LeftoverCase& c = GetParam();
    TempDir dir;
    const std::filesystem::path file = std::filesystem::path(dir.path()) / c.file;
    std::filesystem::create_directories(file.parent_path());
    dir.write(c.file, "half a write");
    // The test's "now" lies ageSeconds after the file's last write.
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The time passed in is the file's modification time plus the age: 3600 or 86400 seconds count
    // as stale, 30 seconds do not.
    const auto now = std::chrono::system_clock::from_time_t(st.st_mtime + c.ageSeconds);
    EXPECT_EQ(removeStaleTempFiles(dir.path(), now), c.removed ? 1 : 0);
    EXPECT_EQ(std::filesystem::exists(file), !c.removed);
}
// Only the form ".NAME.tmp" with six letters or digits goes. No leading dot, a shorter ending,
// another character or an empty name keeps the file. Two folders down is within the scan, five
// folders down is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, Leftovers,
    ::testing::Values(
        LeftoverCase{"StaleSettingsWrite", ".Ortavis.ini.tmpAb3xYz", 3600, true},
        LeftoverCase{"StaleWriteInASubfolder", "Log/Tracking/.T.gpx.tmp0a1B2c", 86400, true},
        LeftoverCase{"WriteOfAnotherInstanceStillRunning", ".Ortavis.ini.tmpAb3xYz", 30, false},
        LeftoverCase{"UserFileWithoutTheLeadingDot", "notes.tmpAb3xYz", 86400, false},
        LeftoverCase{"UserFileWithAShortEnding", ".notes.tmp123", 86400, false},
        LeftoverCase{"UserFileWithOtherCharacters", ".notes.tmpAb3-Yz", 86400, false},
        LeftoverCase{"HiddenFileNamedOnlyTmp", ".tmpAb3xYz", 86400, false},
        LeftoverCase{"TooDeepForTheScan", "a/b/c/d/e/.x.tmpAb3xYz", 86400, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Leftovers, BesideTheRegistryOnlyItsOwnGo) {
    TempDir dir;
    dir.write(".registry.ini.tmpAb3xYz", "half");
    dir.write(".other.ini.tmpAb3xYz", "another program's");
    const auto later = std::chrono::system_clock::now() + std::chrono::hours(2);
    // Given one file, only the temporary files of that name go; the other program's temporary file
    // stays.
    EXPECT_EQ(removeStaleTempFilesOf(dir.file("registry.ini"), later), 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file(".registry.ini.tmpAb3xYz")));
    EXPECT_TRUE(std::filesystem::exists(dir.file(".other.ini.tmpAb3xYz")));
}

TEST(Leftovers, NeitherFoldersNorLinksAreRemoved) {
    TempDir dir;
    std::filesystem::create_directory(dir.file(".folder.tmpAb3xYz"));
    dir.write("target", "the user's");
    std::filesystem::create_symlink(dir.file("target"), dir.file(".link.tmpAb3xYz"));
    const auto later = std::chrono::system_clock::now() + std::chrono::hours(2);
    // Only regular files are removed: a folder or a link that matches the pattern stays, and the
    // link's target is untouched.
    EXPECT_EQ(removeStaleTempFiles(dir.path(), later), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file(".folder.tmpAb3xYz")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file(".link.tmpAb3xYz")));
}

int modeOf(const std::string& path) {
    struct stat st {};
    // -1 when stat fails, so a missing path never matches an expected mode.
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

TEST(PrivateFolder, IsCreatedForTheUserAloneAndAnOpenOneIsClosed) {
    TempDir dir;
    // The folders of a new chain are created with 0700; an existing 0755 folder is closed to 0700;
    // a file at the path is a failure.
    EXPECT_TRUE(makePrivateFolder(dir.file("a/b/Ortavis")));
    EXPECT_EQ(modeOf(dir.file("a/b/Ortavis")), 0700);
    std::filesystem::create_directory(dir.file("old"));
    ::chmod(dir.file("old").c_str(), 0755);
    EXPECT_TRUE(makePrivateFolder(dir.file("old")));
    EXPECT_EQ(modeOf(dir.file("old")), 0700);
    dir.write("file", "no folder");
    EXPECT_FALSE(makePrivateFolder(dir.file("file")));
}

// A registry or track file named in /tmp or the home folder must not close that folder to
// everybody else (run as root, /tmp once lost its 1777 that way).
TEST(PrivateFolder, ASharedOrNamedFolderKeepsItsMode) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("shared"));
    ::chmod(dir.file("shared").c_str(), 01777);
    EXPECT_TRUE(makePrivateFolder(dir.file("shared")));
    // modeOf masks with 0777, so 01777 reads back as 0777: the permissions are unchanged.
    EXPECT_EQ(modeOf(dir.file("shared")), 0777);
    std::filesystem::create_directory(dir.file("home"));
    ::chmod(dir.file("home").c_str(), 0755);
    // Leave keeps the mode of an existing folder, while a folder created below it still gets 0700.
    EXPECT_TRUE(makePrivateFolder(dir.file("home"), ExistingFolder::Leave));
    EXPECT_EQ(modeOf(dir.file("home")), 0755);
    EXPECT_TRUE(makePrivateFolder(dir.file("home/new"), ExistingFolder::Leave));
    EXPECT_EQ(modeOf(dir.file("home/new")), 0700);
}

TEST(WriteFileAtomic, NewFileIsReadableByItsUserAlone) {
    TempDir dir;
    ASSERT_TRUE(writeFileAtomic(dir.file("new"), "content"));
    // A newly created file is 0600; a replaced one keeps its mode, as tested above.
    EXPECT_EQ(modeOf(dir.file("new")), 0600);
}

} // namespace
