/*
 * Runs ortavis-secret through a shell, with the password piped to its standard input, a temporary
 * XDG_CONFIG_HOME and a session bus address that leads nowhere. It collects the tool's combined
 * output and its exit code. The tests check the stored file's mode and content, and the usage
 * errors.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

#include "support/temp_dir.h"

namespace {

// Runs ortavis-secret with the password on standard input, on a machine without a secret
// service (the session bus it would ask is absent).
int runSecretTool(const std::string& config, const std::string& args, const std::string& input,
                  std::string& output) {
    // The assignments before the command set these variables for that one process only, and 2>&1
    // brings error messages into output.
    const std::string command = "XDG_CONFIG_HOME='" + config +
                                "' DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent '" +
                                SECRET_PROGRAM + "' " + args + " 2>&1";
    // printf '%s' writes the input as given, without adding a line end of its own.
    const std::string script = "printf '%s' '" + input + "' | " + command;
    FILE* p = ::popen(script.c_str(), "r");
    if (!p) return -1;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) output += buf;
    // A run that does not end by exit gives -1, which keeps it apart from any exit code of the
    // tool.
    const int status = ::pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SecretTool, StoresThePasswordFromStandardInputInThePrivateFile) {
    ortavis::test::TempDir config;
    std::string out;
    ASSERT_EQ(runSecretTool(config.path(), "set tracking", "p&ss w\xC3\xB6rt#1\n", out), 0) << out;
    EXPECT_NE(out.find(config.file("Ortavis/secrets")), std::string::npos) << out;
    EXPECT_EQ(out.find("p&ss"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(config.file("Ortavis/secrets").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // base64 of the password without its line end
    EXPECT_NE(config.read("Ortavis/secrets").find("trgcfsok=lOJqgpO0x1QbnPNq"), std::string::npos);
}

TEST(SecretTool, RefusesUnknownNamesAndMissingArguments) {
    ortavis::test::TempDir config;
    std::string out;
    // out is appended to across these three runs, so the usage text checked below may come from
    // any of them.
    EXPECT_EQ(runSecretTool(config.path(), "set mail", "x\n", out), 2);
    EXPECT_EQ(runSecretTool(config.path(), "get tracking", "x\n", out), 2);
    EXPECT_EQ(runSecretTool(config.path(), "", "x\n", out), 2);
    EXPECT_NE(out.find("usage: ortavis-secret set tracking|upload"), std::string::npos);
}

} // namespace
