// The values the user changes in the settings dialog: stored alone, taken back at the next start
// only where the dialog would take them, and the limits the dialog checks them against.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "base/app_state.h"
#include "base/atomic_file.h"
#include "core/language.h"
#include "core/prompts.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "core/settings_store.h"
#include "core/settings_store_fixture.h"
#include "core/window_services.h"
#include "gps/coordinate_link.h"
#include "gps/dashboard_labels.h"
#include "gps/gps_state.h"
#include "gps/receive_state.h"
#include "gps/settings_link.h"
#include "ortavis_paths.h"
#include "platform/registry.h"
#include "platform/secret_store.h"
#include "support/case_names.h"
#include "support/process_records.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

using namespace ortavis::core;
using ortavis::platform::programKey;
using ortavis::platform::RegistryReadText;
using ortavis::platform::RegistryRoot;
using ortavis::platform::RegistryWriteText;
using ortavis::test::ScopedEnv;
using ortavis::test::TempDir;
namespace gps = ortavis::gps;
using ortavis::test::SettingsStore;
// This is a short alias for the registry root that every lookup in this file reads and writes.
constexpr auto HKCU = RegistryRoot::HKEY_CURRENT_USER;

namespace {

// A dialog save puts every value into the tables but writes to the registry only the entries that
// differ from what the tables already held.
TEST_F(SettingsStore, DialogSaveFillsTablesAndStoresOnlyWhatChanged) {
    // XDG_CONFIG_HOME points into the test's temporary folder, so anything written under the
    // config home stays inside it.
    ScopedEnv config("XDG_CONFIG_HOME", dir.file("config").c_str());
    ortavis::platform::setSecretServiceEnabled(false);
    // A night skin's needle colour stands in the table: shown unchanged, it must not be stored.
    settings().setFarbe(5, "255");
    // Werte 10 keeps its default "200", Farben 5 matches the colour set just before, and Check 1
    // is switched on with no registry entry following. These entries exist to show that unchanged
    // values are not stored.
    SettingsDialogValues v;
    v.werte = {{200, "012345"}, {245, "91,7,2"}, {211, "9600,n,8,1"}, {257, "geheim"}, {10, "200"}};
    v.farben = {{20, 255}, {5, 255}};
    v.check = {
        {0, CheckState::Off}, {204, CheckState::On}, {60, CheckState::Grayed}, {1, CheckState::On}};
    v.options = {{200, true}, {202, false}, {201, false}};
    ASSERT_TRUE(saveSettingsDialog(v));
    const SettingsTables& t = settings();
    // Werte 200 is not kept as text; its digits "012345" set the running total distance to 12345.
    EXPECT_DOUBLE_EQ(gps::gpsState().TotalKm, 12345);
    // In "91,7,2" only the first comma turns into a decimal point, which gives "91.7,2".
    EXPECT_EQ(t.wert(ortavis::werte::kTmcFrequency), "91.7,2") << "only the first comma";
    EXPECT_EQ(t.wert(ortavis::werte::kPortSettings), "9600,n,8,1");
    EXPECT_EQ(t.farbeText(20), "255");
    EXPECT_FALSE(t.checkOn(ortavis::check::kAltitudeProfile));
    EXPECT_TRUE(t.checkOn(ortavis::check::kMiles));
    EXPECT_TRUE(t.checkOn(ortavis::check::kSpeedometer)) << "the third state leaves the entry";
    EXPECT_TRUE(t.option(ortavis::options::kGraphicsFast));
    auto reg = [](const char* table, const char* index) {
        return RegistryReadText(HKCU, programKey(table), index, "missing");
    };
    EXPECT_EQ(reg("Werte", "245"), "91.7,2");
    // The total distance changes the GPS state but never reaches the registry, even though it
    // changed.
    EXPECT_EQ(reg("Werte", "200"), "missing") << "the total distance starts at 0 in every run";
    EXPECT_EQ(reg("Werte", "10"), "missing") << "unchanged";
    EXPECT_EQ(t.wert(257), "geheim");
    // The password stays in the table, and it is stored only in the secret store under "tracking",
    // as shown a few lines further down.
    EXPECT_EQ(reg("Werte", "257"), "missing") << "no password in the clear on disk";
    EXPECT_EQ(reg("Farben", "20"), "255");
    EXPECT_EQ(reg("Farben", "5"), "missing") << "the skin's colour is no choice of the user";
    EXPECT_EQ(reg("Check", "0"), "0");
    EXPECT_EQ(reg("Check", "204"), "1");
    EXPECT_EQ(reg("Check", "1"), "missing");
    EXPECT_EQ(reg("Check", "60"), "missing");
    EXPECT_EQ(reg("Options", "200"), "1");
    // Only 200 was switched on, yet 201 and 202 are both written as "0", because an option group
    // is stored as a whole.
    EXPECT_EQ(reg("Options", "201"), "0") << "the group is stored whole";
    EXPECT_EQ(reg("Options", "202"), "0");
    EXPECT_EQ(ortavis::platform::readSecret("tracking").value, "geheim");

    // A second save keeps what the first stored.
    ASSERT_TRUE(saveSettingsDialog({{{211, "38400,n,8,1"}}, {}, {}, {}}));
    // The second save changes only 211 and leaves 245 from the first save in place.
    EXPECT_EQ(reg("Werte", "245"), "91.7,2");
    EXPECT_EQ(reg("Werte", "211"), "38400,n,8,1");

    // The next start takes them back after the defaults.
    INILaden("", 0);
    // Loading the defaults first puts 211 back to "4800,n,8,1". The stored value wins only after
    // restoreUserSettings runs.
    EXPECT_EQ(settings().wert(211), "4800,n,8,1");
    // With WertLimits{} there is no range to check against, so the stored "38400,n,8,1" is taken.
    restoreUserSettings(settings(), WertLimits{});
    EXPECT_EQ(settings().wert(211), "38400,n,8,1");
    EXPECT_TRUE(settings().checkOn(204));
    EXPECT_TRUE(settings().option(200));
    EXPECT_FALSE(settings().option(202));
    // The password is not restored into the table.
    EXPECT_EQ(settings().wert(257), "") << "the password comes from the secret store";
    // The total distance falls back to "000000" instead of the 12345 that was set.
    EXPECT_EQ(settings().wert(200), "000000");
}

// The total distance is left alone while the GPS is running, and also when the entered text "viel"
// is not a number. In both cases TotalKm stays at 500.
TEST_F(SettingsStore, DialogSaveKeepsTheDistanceWhileRunningOrWhenNotANumber) {
    gps::gpsState().TotalKm = 500;
    app().gpsRunning = true;
    saveSettingsDialog({{{200, "000000"}}, {}, {}, {}});
    EXPECT_DOUBLE_EQ(gps::gpsState().TotalKm, 500);
    app().gpsRunning = false;
    saveSettingsDialog({{{200, "viel"}}, {}, {}, {}});
    EXPECT_DOUBLE_EQ(gps::gpsState().TotalKm, 500);
}

TEST_F(SettingsStore, DialogSaveThatCannotWriteTheRegistryStillSetsTheTables) {
    // The file named blocker sits where the registry file's folder should be, so the registry
    // cannot be written there.
    dir.write("blocker", "a file where a folder should be");
    ScopedEnv blocked("ORTAVIS_REGISTRY", dir.file("blocker/registry.ini").c_str());
    // The save reports failure, yet the table already holds the new port settings and the debug
    // log notes that nothing was stored.
    EXPECT_FALSE(saveSettingsDialog({{{211, "19200,n,8,1"}}, {}, {}, {}}));
    EXPECT_EQ(settings().wert(ortavis::werte::kPortSettings), "19200,n,8,1");
    EXPECT_NE(debugLog().find("Settings not stored"), std::string::npos);
}

// ---- values stored by the user -----------------------------------------------------------------

// The limits of the shipped program INI: Werte 10 from 60 to 400, 213 from 1 to 600, 260 from 1.
WertLimits shippedLimits() {
    // A missing or unreadable INI fails the test through EXPECT_TRUE, but parsing still goes on
    // with whatever bytes were read.
    std::string bytes;
    EXPECT_TRUE(
        ortavis::core::readWholeFile(std::string(ORTAVIS_SOURCE_DATA_DIR) + "/Ortavis.ini", bytes));
    IniFile ini(bytes);
    return readWertLimits(&ini);
}

// Each case writes the "stored" pairs into one registry table, restores the settings and reads
// back one entry. "refused" says whether the debug log must contain a refusal.
struct StoredCase {
    const char* name;
    const char* table;
    std::vector<std::pair<int, std::string>> stored;
    int index;            // the entry looked at afterwards
    std::string expected; // its table value: text, colour, "1"/"0" for flags
    bool refused;         // a checkpoint names the refusal
};

class StoredValue : public SettingsStore, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredValue, IsTakenOnlyWhenTheDialogWouldTakeIt) {
    const StoredCase& c = GetParam();
    // With debug mode on, refusals are written to the debug log, which the check at the end
    // searches.
    app().debugMode = true;
    for (const auto& [index, text] : c.stored)
        RegistryWriteText(HKCU, programKey(c.table), std::to_string(index), text);
    // The shipped limits apply here, so Werte 10 must lie between 60 and 400.
    restoreUserSettings(settings(), shippedLimits());
    const SettingsTables& t = settings();
    const std::string table = c.table;
    // Check and Options entries are turned into "1" or "0" so that every table compares as text.
    std::string value = table == "Werte"    ? t.wert(c.index)
                        : table == "Farben" ? t.farbeText(c.index)
                        : table == "Check"  ? (t.checkOn(c.index) ? "1" : "0")
                                            : (t.option(c.index) ? "1" : "0");
    EXPECT_EQ(value, c.expected);
    // Printing the log with a failure shows which refusal appeared or was missing.
    const bool noted = debugLog().find("Settings value refused") != std::string::npos;
    EXPECT_EQ(noted, c.refused) << debugLog();
}

// The text is 1024 characters long, one more than the 1023 that checkWert accepts for a text
// value.
const std::string kLongText(1024, 'a');

// A refused value keeps the default from the tables. For example, "5" for Werte 10 is below its
// minimum of 60, so "200" stays and a refusal is noted. A Farben value of 16777216 is one above
// the 16777215 kept there. An option group is taken only when all of its members are stored and
// exactly one is selected; otherwise 202 keeps its "1". Index 999 lies beyond the table, so the
// test looks at 260, which keeps "30".
INSTANTIATE_TEST_SUITE_P(
    Table, StoredValue,
    ::testing::Values(
        StoredCase{"SpeedometerMaximum", "Werte", {{10, "300"}}, 10, "300", false},
        StoredCase{"SpeedometerMaximumBelowItsRange", "Werte", {{10, "5"}}, 10, "200", true},
        StoredCase{"CountdownNotANumber", "Werte", {{213, "abc"}}, 213, "8", true},
        StoredCase{"UploadLinesZero", "Werte", {{260, "0"}}, 260, "30", true},
        StoredCase{"CommaDecimal", "Werte", {{245, "91,7"}}, 245, "91,7", false},
        StoredCase{"TimeZoneX", "Werte", {{214, "X"}}, 214, "X", false},
        StoredCase{"TimeZoneNegative", "Werte", {{214, "-2,5"}}, 214, "-2,5", false},
        StoredCase{"TimeZoneWord", "Werte", {{214, "Berlin"}}, 214, "X", true},
        StoredCase{"BarTopWithoutRange", "Werte", {{92, "-300"}}, 92, "-300", false},
        StoredCase{
            "TextWithControlCharacter", "Werte", {{211, "9600\x01"}}, 211, "4800,n,8,1", true},
        StoredCase{"TextTooLong", "Werte", {{237, kLongText}}, 237, "", true},
        StoredCase{"TrackingUser", "Werte", {{256, "anna"}}, 256, "anna", false},
        StoredCase{"TotalDistanceNotRestored", "Werte", {{200, "123456"}}, 200, "000000", true},
        StoredCase{"PasswordNotFromTheRegistry", "Werte", {{257, "klartext"}}, 257, "", true},
        StoredCase{"IndexBeyondTheTable", "Werte", {{999, "1"}}, 260, "30", true},
        StoredCase{"Colour", "Farben", {{5, "255"}}, 5, "255", false},
        StoredCase{"ColourNotANumber", "Farben", {{5, "rot"}}, 5, "16777215", true},
        StoredCase{"ColourTooLarge", "Farben", {{5, "16777216"}}, 5, "16777215", true},
        StoredCase{"CheckOff", "Check", {{60, "0"}}, 60, "0", false},
        StoredCase{"CheckWordTrue", "Check", {{60, "true"}}, 60, "1", true},
        StoredCase{"QuickStartStaysOff", "Check", {{150, "1"}}, 150, "1", true},
        StoredCase{
            "OptionGroupWhole", "Options", {{200, "1"}, {201, "0"}, {202, "0"}}, 200, "1", false},
        StoredCase{"OptionGroupTwoSelected",
                   "Options",
                   {{200, "1"}, {201, "1"}, {202, "0"}},
                   202,
                   "1",
                   true},
        StoredCase{"OptionGroupNoneSelected",
                   "Options",
                   {{200, "0"}, {201, "0"}, {202, "0"}},
                   202,
                   "1",
                   true},
        StoredCase{"OptionGroupPart", "Options", {{200, "1"}}, 202, "1", true},
        StoredCase{"OptionOutsideAnyGroup", "Options", {{207, "1"}}, 207, "0", true}),
    ortavis::test::NameMember{});

// forceStartSettings switches 249 and 39 on and 201 and 150 off, but only where the user has
// stored nothing for that entry.
TEST_F(SettingsStore, StartForcesItsSettingsOnlyWhereNothingIsStored) {
    settings().setCheck(249, false);
    settings().setCheck(39, false);
    settings().setCheck(201, true);
    settings().setCheck(150, true);
    forceStartSettings(settings());
    EXPECT_TRUE(settings().checkOn(249));
    EXPECT_TRUE(settings().checkOn(39));
    EXPECT_FALSE(settings().checkOn(201));
    EXPECT_FALSE(settings().checkOn(150));

    settings().setCheck(201, true);
    settings().setCheck(249, false);
    // Once 201 and 249 are stored as user changes, the next forced start leaves them as the user
    // set them. 39 and 150 are still forced, and 150 was only changed in the table, never stored.
    ASSERT_TRUE(storeUserChanges({{SettingsTable::Check, 201}, {SettingsTable::Check, 249}}));
    settings().setCheck(150, true);
    forceStartSettings(settings());
    EXPECT_TRUE(settings().checkOn(201)) << "touch operation the user switched on";
    EXPECT_FALSE(settings().checkOn(249));
    EXPECT_TRUE(settings().checkOn(39));
    EXPECT_FALSE(settings().checkOn(150));
}

// Storing the bar position at the end of a drag adds to what this run has already stored, instead
// of replacing it.
TEST_F(SettingsStore, BarPositionStoredAtTheEndOfADragKeepsEarlierValues) {
    settings().setCheck(60, false);
    ASSERT_TRUE(storeUserChanges({{SettingsTable::Check, 60}}));
    settings().setWert(92, "1500");
    settings().setWert(93, "-45");
    ASSERT_TRUE(storeUserChanges({{SettingsTable::Werte, 92}, {SettingsTable::Werte, 93}}));
    EXPECT_EQ(RegistryReadText(HKCU, programKey("Check"), "60"), "0");
    EXPECT_EQ(RegistryReadText(HKCU, programKey("Werte"), "92"), "1500");
    EXPECT_EQ(RegistryReadText(HKCU, programKey("Werte"), "93"), "-45");
    // userChangesThisRun holds every entry stored during this run, from both calls.
    for (SettingRef e : {SettingRef{SettingsTable::Check, 60}, SettingRef{SettingsTable::Werte, 92},
                         SettingRef{SettingsTable::Werte, 93}})
        EXPECT_NE(std::find(userChangesThisRun().begin(), userChangesThisRun().end(), e),
                  userChangesThisRun().end());
    // After the defaults are reloaded, restoring brings back the drag position and the earlier
    // Check 60 together.
    INILaden("", 0);
    restoreUserSettings(settings(), WertLimits{});
    EXPECT_EQ(settings().wert(92), "1500");
    EXPECT_FALSE(settings().checkOn(60));
}

// "range" holds the minimum and maximum read for the index, and "noted" says whether a refusal
// must appear in the debug log.
struct LimitsCase {
    const char* name;
    const char* ini;
    int index;
    std::pair<double, double> range;
    bool noted;
};

class WertLimitsRead : public SettingsStore, public ::testing::WithParamInterface<LimitsCase> {};

TEST_P(WertLimitsRead, TakesTheLeadingNumberAndNotesNonsense) {
    app().debugMode = true;
    IniFile ini(GetParam().ini);
    const WertLimits limits = readWertLimits(&ini);
    // Only the leading number is read, so "60 km/h" gives 60 and "400;x" gives 400. A bound that
    // is missing or not a number becomes 0.
    EXPECT_EQ(limits.of(GetParam().index), GetParam().range);
    EXPECT_EQ(debugLog().find("Settings value refused") != std::string::npos, GetParam().noted);
}

// A missing maximum or a minimum above the maximum is kept as read but noted. An INI with neither
// section gives {0, 0} and notes nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, WertLimitsRead,
    ::testing::Values(
        LimitsCase{"Plain", "[Min_Werte]\n10=60\n[Max_Werte]\n10=400\n", 10, {60, 400}, false},
        LimitsCase{"LeadingNumber",
                   "[Min_Werte]\n10=60 km/h\n[Max_Werte]\n10=400;x\n",
                   10,
                   {60, 400},
                   false},
        LimitsCase{"MissingMax", "[Min_Werte]\n10=60\n", 10, {60, 0}, true},
        LimitsCase{"MinAboveMax", "[Min_Werte]\n10=400\n[Max_Werte]\n10=60\n", 10, {400, 60}, true},
        LimitsCase{"NotANumber", "[Min_Werte]\n10=abc\n[Max_Werte]\n10=400\n", 10, {0, 400}, true},
        LimitsCase{"NoSections", "[Night]\n1=20:00\n", 10, {0, 0}, false}),
    ortavis::test::NameMember{});

struct CheckCase {
    const char* name;
    int index;
    std::string text;
    std::optional<WertProblem> problem;
};

class WertCheck : public ::testing::TestWithParam<CheckCase> {};

// The shipped limits are read once and shared by every case.
TEST_P(WertCheck, RefusesWhatTheBoxCannotHold) {
    static const WertLimits limits = shippedLimits();
    EXPECT_EQ(checkWert(GetParam().index, GetParam().text, limits), GetParam().problem);
}

// A comma counts as a decimal point, so "400,5" is 400.5, which is above the maximum of 400. Index
// 260 has a minimum of 1, which refuses "0". Index 215 takes either "X" or a number. Index 13 has
// no range and takes any number. Text may be up to 1023 characters and may contain no tab or line
// break, but a byte above 0x7F passes.
INSTANTIATE_TEST_SUITE_P(
    Table, WertCheck,
    ::testing::Values(CheckCase{"InRange", 10, "60", std::nullopt},
                      CheckCase{"BelowRange", 10, "5", WertProblem::OutOfRange},
                      CheckCase{"AboveRange", 10, "400,5", WertProblem::OutOfRange},
                      CheckCase{"CommaInRange", 245, "91,7", std::nullopt},
                      CheckCase{"PointInRange", 245, "91.7", std::nullopt},
                      CheckCase{"Empty", 213, "", WertProblem::NotANumber},
                      CheckCase{"Letters", 213, "abc", WertProblem::NotANumber},
                      CheckCase{"ZeroDivisor", 260, "0", WertProblem::OutOfRange},
                      CheckCase{"GeoidX", 215, "X", std::nullopt},
                      CheckCase{"GeoidNumber", 215, "47,5", std::nullopt},
                      CheckCase{"GeoidWord", 215, "none", WertProblem::NotANumber},
                      CheckCase{"NoRangeAnyNumber", 13, "-99999", std::nullopt},
                      CheckCase{"TextMaxLength", 211, std::string(1023, 'x'), std::nullopt},
                      CheckCase{"TextTooLong", 211, std::string(1024, 'x'), WertProblem::TooLong},
                      CheckCase{"Tab", 237, "a\tb", WertProblem::ControlCharacter},
                      CheckCase{"LineBreak", 256, "anna\r\n", WertProblem::ControlCharacter},
                      CheckCase{"Umlaut", 237, "M\xfcller", std::nullopt}),
    ortavis::test::NameMember{});

} // namespace
