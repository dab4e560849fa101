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
    for (auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename());
    return out;
}

TEST(WriteFileAtomic, ReplacesTheContent) {
    TempDir dir;
    dir.write("f", "old");
    ASSERT_TRUE(writeFileAtomic(dir.file("f"), "new content"));
    EXPECT_EQ(dir.read("f"), "new content");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"f"});
}

TEST(WriteFileAtomic, KeepsPermissionsAndSymbolicLinks) {
    TempDir dir;
    dir.write("real", "old");
    ::chmod(dir.file("real").c_str(), 0600);
    std::filesystem::create_symlink("real", dir.file("link"));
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
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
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
    const std::string newText(32 << 20, 'n');
    dir.write("f", oldText);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (;;) writeFileAtomic(dir.file("f"), newText);
    }
    // Wait until the writer is busy with its temporary file, then kill it.
    for (int i = 0; i < 2000 && namesIn(dir.path()).size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const std::string now = dir.read("f");
    EXPECT_TRUE(now == oldText || now == newText) << "size " << now.size();
}

TEST(ReadWholeFile, ReadsBytesAndReportsMissingFiles) {
    TempDir dir;
    dir.write("f", std::string("a\0b", 3));
    std::string bytes;
    ASSERT_TRUE(readWholeFile(dir.file("f"), bytes));
    EXPECT_EQ(bytes, std::string("a\0b", 3));
    EXPECT_FALSE(readWholeFile(dir.file("none"), bytes));
    EXPECT_FALSE(readWholeFile(dir.path(), bytes));
}

} // namespace
