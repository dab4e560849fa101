/*
 * Checks, through a table of cases, that splitShellCommand breaks a command string into a program
 * and its list of arguments without handing it to a shell. It also checks that a web address is
 * kept whole as a document rather than taken as a program. Each ShellCase row carries the expected
 * document flag, program and arguments, and test::NameMember() supplies the test names.
 */
#include "platform/shell_open.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/case_names.h"

using namespace ortavis;

// One row of the table: name labels the generated test and command is the input. The other fields
// are what the split must give, and an empty arguments vector means the program stands alone.
struct ShellCase {
    const char* name;
    const char* command;
    bool document;
    const char* program;
    std::vector<std::string> arguments;
};
class ShellCommandSplit : public ::testing::TestWithParam<ShellCase> {};
// Each part of the result is compared on its own, so a failure points at the flag, the program or
// the arguments.
TEST_P(ShellCommandSplit, SplitsProgramAndSwitchesWithoutAShell) {
    const auto c = platform::splitShellCommand(GetParam().command);
    EXPECT_EQ(c.isDocument, GetParam().document);
    EXPECT_EQ(c.program, GetParam().program);
    EXPECT_EQ(c.arguments, GetParam().arguments);
}
// In ShellSyntaxIsText the quotes join a and b into one argument, but the semicolon stays attached
// as "a b;", and rm, -rf and x become plain arguments to echo. In WebAddressIsADocument the space
// does not split the address.
INSTANTIATE_TEST_SUITE_P(Cases, ShellCommandSplit,
                         ::testing::Values(ShellCase{"ProgramWithSwitches",
                                                     "/usr/bin/navit -c /home/u/navit.xml",
                                                     false,
                                                     "/usr/bin/navit",
                                                     {"-c", "/home/u/navit.xml"}},
                                           ShellCase{
                                               "ProgramAlone", "/bin/true", false, "/bin/true", {}},
                                           // Shell syntax is just text for the program.
                                           ShellCase{"ShellSyntaxIsText",
                                                     "/bin/echo -n \"a b\"; rm -rf x",
                                                     false,
                                                     "/bin/echo",
                                                     {"-n", "a b;", "rm", "-rf", "x"}},
                                           ShellCase{"WebAddressIsADocument",
                                                     "https://example.org/a b",
                                                     true,
                                                     "https://example.org/a b",
                                                     {}}),
                         test::NameMember());
