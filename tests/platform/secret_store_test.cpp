/*
 * Tests the file fallback of a password store. With XDG_CONFIG_HOME pointed at a temporary folder,
 * writeSecret keeps named secrets in Ortavis/secrets, and readSecret returns them with a flag
 * saying they came from the file. The checks cover the folder and file modes, that a password does
 * not appear as plain text in the file, that an older file open to others is narrowed on the next
 * write, and that a missing file reads as no value.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/secret_store.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

using namespace ortavis::platform;
using ortavis::test::ScopedEnv;
using ortavis::test::TempDir;

namespace {

// Without a secret service (the tests never use the desktop's) the passwords live in a file that
// only the user can read.
class SecretFile : public ::testing::Test {
protected:
    TempDir config;
    // Declared after config, so its path exists when the variable is set.
    ScopedEnv xdg{"XDG_CONFIG_HOME", config.path().c_str()};
};

// Gives 0 when stat fails, so a missing path fails the mode checks instead of reading stray bits.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

TEST_F(SecretFile, KeepsAnyBytesPerNameReadableByTheUserAlone) {
    // Holds characters that mean something in INI text (=, [, ], ;, #, CR, LF) as well as
    // non-ASCII bytes.
    const std::string awkward = "p&ss w\xC3\xB6rt#1 = [x]\r\n;";
    // toFile tells that the secret went to the file fallback.
    ASSERT_TRUE(writeSecret("tracking", awkward).toFile);
    ASSERT_TRUE(writeSecret("upload", "second").ok);
    EXPECT_EQ(secretsFilePath(), config.file("Ortavis/secrets"));
    EXPECT_EQ(modeOf(secretsFilePath()), 0600u);
    EXPECT_EQ(modeOf(config.file("Ortavis")), 0700u);
    EXPECT_EQ(config.read("Ortavis/secrets").find("p&ss"), std::string::npos);

    const SecretRead tracking = readSecret("tracking");
    ASSERT_TRUE(tracking.value);
    EXPECT_EQ(*tracking.value, awkward);
    EXPECT_TRUE(tracking.fromFile);
    EXPECT_EQ(readSecret("upload").value.value_or(""), "second");
    // An unknown name gives an empty optional.
    EXPECT_FALSE(readSecret("other").value);
}

TEST_F(SecretFile, AnOlderFileReadableByOthersIsClosed) {
    config.write("Ortavis/secrets", "[Secrets]\n");
    ::chmod(config.file("Ortavis/secrets").c_str(), 0644);
    ASSERT_TRUE(writeSecret("tracking", "x").ok);
    EXPECT_EQ(modeOf(secretsFilePath()), 0600u);
}

TEST_F(SecretFile, MissingFileMeansNoPassword) {
    const SecretRead r = readSecret("tracking");
    EXPECT_FALSE(r.value);
    // Even with nothing stored, the answer is marked as coming from the file.
    EXPECT_TRUE(r.fromFile);
}

} // namespace
