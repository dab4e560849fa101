/*
 * Tests that filling the application folder copies only the shipped files the user lacks, and that
 * the default folder comes from ORTAVIS_APPDIR or else from XDG_DATA_HOME.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/app_dir.h"
#include "support/temp_dir.h"

using namespace ortavis::core;
using ortavis::test::TempDir;

TEST(AppDir, FillCopiesMissingFilesAndKeepsTheUsersOwn) {
    TempDir shipped, target;
    shipped.write("Data/Language/Standard.lng", "shipped lng");
    shipped.write("Ortavis.ini", "shipped ini");
    target.write("Ortavis.ini", "the user's own");

    // ASSERT, because the reads below are meaningless if the fill failed.
    ASSERT_TRUE(fillAppDir(target.path(), shipped.path()));
    EXPECT_EQ(target.read("Data/Language/Standard.lng"), "shipped lng");
    EXPECT_EQ(target.read("Ortavis.ini"), "the user's own");
    // No partial copy (.part) may remain once a file has been copied.
    EXPECT_FALSE(std::filesystem::exists(target.file("Data/Language/Standard.lng.part")));
}

TEST(AppDir, EnvironmentNamesTheFolder) {
    const char* old = std::getenv("ORTAVIS_APPDIR");
    std::string saved = old ? old : "";
    ::setenv("ORTAVIS_APPDIR", "/tmp/somewhere", 1);
    // ORTAVIS_APPDIR wins when set; unset, the folder is Ortavis under XDG_DATA_HOME. The old
    // ORTAVIS_APPDIR is put back, and XDG_DATA_HOME stays set.
    EXPECT_EQ(defaultAppDir(), "/tmp/somewhere");
    ::unsetenv("ORTAVIS_APPDIR");
    ::setenv("XDG_DATA_HOME", "/tmp/xdg", 1);
    EXPECT_EQ(defaultAppDir(), "/tmp/xdg/Ortavis");
    if (old) ::setenv("ORTAVIS_APPDIR", saved.c_str(), 1);
}
