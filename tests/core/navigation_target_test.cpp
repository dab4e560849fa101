// The destination handed to the navigation program: the geo URI and what is started with it.

#include "core/navigation_target.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/case_names.h"

using namespace ortavis;

namespace {

// name becomes the test name through NameMember, target holds the point and its label, and uri is
// the expected result.
struct GeoCase {
    const char* name;
    core::NaviZiel target;
    const char* uri;
};

class GeoUri : public ::testing::TestWithParam<GeoCase> {};

TEST_P(GeoUri, CarriesThePointAndTheEncodedName) {
    // Coordinates are written with five decimals, so 47.1412 becomes 47.14120. A label of blanks
    // only gives the bare geo:lat,lon form with no query.
    EXPECT_EQ(core::geoUri(GetParam().target), GetParam().uri);
}

INSTANTIATE_TEST_SUITE_P(
    NaviZiel, GeoUri,
    ::testing::Values(GeoCase{"PointWithName",
                              {47.1412, 9.5215, "Vaduz"},
                              "geo:47.14120,9.52150?q=47.14120,9.52150(Vaduz)"},
                      GeoCase{"NoNameNoLabel", {47.1412, 9.5215, "  "}, "geo:47.14120,9.52150"},
                      GeoCase{"SouthAndWestNegative",
                              {-33.8568, -151.2153, "Opera"},
                              "geo:-33.85680,-151.21530?q=-33.85680,-151.21530(Opera)"},
                      // Windows-1252 text becomes UTF-8; blanks, parentheses, "&" and "#" never end
                      // the label or the query.
                      GeoCase{"UmlautsAsUtf8",
                              {47.2, 9.5,
                               "Z\xFCrich Stra\xDF"
                               "e"},
                              "geo:47.20000,9.50000?q=47.20000,9.50000(Z%C3%BCrich%20Stra%C3%9Fe)"},
                      GeoCase{
                          "ReservedCharactersEncoded",
                          {47.2, 9.5, "A (B) & C #1"},
                          "geo:47.20000,9.50000?q=47.20000,9.50000(A%20%28B%29%20%26%20C%20%231)"}),
    test::NameMember());

// navigationExe is the configured command line. isDocument says whether the URI itself is opened
// rather than passed to a program.
struct CommandCase {
    const char* name;
    const char* navigationExe;
    bool isDocument;
    const char* program;
    std::vector<std::string> arguments;
};

class NaviZielCommand : public ::testing::TestWithParam<CommandCase> {};

// The setting's first word is the program, any further words stay as its switches, and the URI
// comes last. An empty setting or X opens the URI as a document with no arguments.
TEST_P(NaviZielCommand, StartsTheProgramWithTheUriOrOpensTheUri) {
    const CommandCase& c = GetParam();
    const core::NaviZiel target{47.1412, 9.5215, "Vaduz"};
    const platform::ShellCommand command = core::naviZielCommand(c.navigationExe, target);
    EXPECT_EQ(command.isDocument, c.isDocument);
    EXPECT_EQ(command.program, c.program);
    EXPECT_EQ(command.arguments, c.arguments);
}

// The URI that geoUri gives for the Vaduz target built in the test above.
const char* const kUri = "geo:47.14120,9.52150?q=47.14120,9.52150(Vaduz)";

INSTANTIATE_TEST_SUITE_P(
    NaviZiel, NaviZielCommand,
    ::testing::Values(
        CommandCase{"NoProgramOpensTheUri", "X", true, kUri, {}},
        CommandCase{"EmptySettingOpensTheUri", "", true, kUri, {}},
        CommandCase{"ProgramGetsTheUriLast", "/usr/bin/navit", false, "/usr/bin/navit", {kUri}},
        CommandCase{"ProgramKeepsItsSwitches",
                    "/usr/bin/navit -c car.xml",
                    false,
                    "/usr/bin/navit",
                    {"-c", "car.xml", kUri}}),
    test::NameMember());

} // namespace
