/*
 * Tests for WriteDebug and debugCheckpoint. Each test points the application folder at a fresh
 * temporary folder, calls the writer, then reads the bytes of DebugLog.Txt (one checkpoint line
 * per call) and DebugTxt.Txt (detail lines) back. TearDown resets the whole AppState, so appDir
 * and debugMode set by one test never reach the next.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <sys/stat.h>

#include "base/app_state.h"
#include "base/debug_log.h"
#include "support/temp_dir.h"

using namespace ortavis::core;
using ortavis::test::TempDir;

class DebugLog : public ::testing::Test {
protected:
    void SetUp() override { app().appDir = dir.path(); }
    void TearDown() override { app() = AppState{}; }
    TempDir dir;
};

TEST_F(DebugLog, CheckpointLineHasNoBlankAfterTheColonAndEndsWithCrLf) {
    WriteDebug("", "Err: 0 / Code 1");
    const std::string log = dir.read("DebugLog.Txt");
    ASSERT_GE(log.size(), 20u);
    EXPECT_NE(log.find(" - "), std::string::npos);
    // The last 19 bytes are the blank, the colon, the 16 characters of the checkpoint text and
    // CRLF; the date and time before them vary, so only their " - " is looked for.
    EXPECT_EQ(log.substr(log.size() - 19), " :Err: 0 / Code 1\r\n");
    // Without a detail text the detail file is still created, but stays empty.
    EXPECT_TRUE(std::filesystem::exists(dir.file("DebugTxt.Txt")));
    EXPECT_EQ(dir.read("DebugTxt.Txt"), "");
}

TEST_F(DebugLog, DetailTakesTwoLinesAndCallsAppend) {
    WriteDebug("InNMEA", "GPS Input Handle -> 5");
    WriteDebug("second", "x");
    const std::string txt = dir.read("DebugTxt.Txt");
    const auto firstEnd = txt.find("\r\n");
    ASSERT_NE(firstEnd, std::string::npos);
    // A detail entry takes two lines; the text "InNMEA" is the second, so its 6 bytes plus CRLF
    // make the 8 bytes right after the first CRLF.
    EXPECT_EQ(txt.substr(firstEnd + 2, 8), "InNMEA\r\n");
    EXPECT_NE(txt.find("second\r\n"), std::string::npos);
    const std::string log = dir.read("DebugLog.Txt");
    // Two calls leave exactly two line ends, so the second call appended to the log.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
}

TEST_F(DebugLog, GermanSystemWritesGermanDateAndTime) {
    if (!std::setlocale(LC_TIME, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE locale missing";
    WriteDebug("", "x");
    // The locale is set back before any assertion can end the test, so later tests run in C.
    std::setlocale(LC_TIME, "C");
    const std::string log = dir.read("DebugLog.Txt");
    // 11.12.2013 - 18:00:01 :x
    ASSERT_GE(log.size(), 24u);
    // For "11.12.2013 - 18:00:01", the dots sit at 2 and 5, " - " at 10 to 12 and the first time
    // colon at 15.
    EXPECT_EQ(log[2], '.');
    EXPECT_EQ(log[5], '.');
    EXPECT_EQ(log.substr(10, 3), " - ");
    EXPECT_EQ(log[15], ':');
}

TEST_F(DebugLog, CheckpointOnlyInDebugMode) {
    debugCheckpoint(" / Code 1");
    EXPECT_FALSE(std::filesystem::exists(dir.file("DebugLog.Txt")));
    app().debugMode = true;
    debugCheckpoint(" / Code 1", 5);
    EXPECT_NE(dir.read("DebugLog.Txt").find(":Err: 5 / Code 1\r\n"), std::string::npos);
}

TEST_F(DebugLog, UnwritableFolderIsSilentlySkipped) {
    // A missing folder must not be created just to hold the log.
    app().appDir = dir.file("missing/folder");
    WriteDebug("detail", "checkpoint"); // must neither throw nor crash
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}
