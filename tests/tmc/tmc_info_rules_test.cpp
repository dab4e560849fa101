// What the message window shows, without the window: entries, texts, colours, caption, and the
// filter list.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/settings.h"
#include "core/settings_index.h"
#include "platform/registry.h"
#include "poi/meldung.h"
#include "support/case_names.h"
#include "support/process_records.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "tmc/tmc_info_rules.h"

using namespace ortavis;
using namespace std::chrono;

namespace {

// Fixed texts for every build. The tests show "#1" in the heading is filled with the time and "#2"
// with the distance and its unit, giving "10:00 Uhr - 12 km". "#1" in caption is filled with the
// entry count, giving "Meldungen (2)". A filter equal to filterPrompt is treated like no filter.
tmc::TmcInfoTexts texts() {
    tmc::TmcInfoTexts t;
    t.heading = "#1 Uhr - #2";
    t.poiDetails = "(Doppelklick)";
    t.miles = "mi";
    t.kilometres = "km";
    t.danger = "Blitzer";
    t.caption = "Meldungen (#1)";
    t.captionNone = "Meldungen (keine)";
    t.nothingShown = "Keine Daten vorhanden";
    t.captionEmpty = "Meldungen";
    t.filterPrompt = "Suchbegriff...";
    return t;
}

// A fixed "now" handed to every build, so ages, boldness and the heading time stay the same from
// run to run.
const poi::DateTime kNow = sys_days(2015y / July / 16) + hours(10);

// Fixture with one active category row called "Traffic" and a rule that points at it. Messages are
// added with traffic() and turned into a view with build().
class TmcInfo : public ::testing::Test {
protected:
    // Appends a message with code 101 and shown text "road: event". It was last seen at kNow, is
    // 10 minutes old and lies 12.4 km away. Tests change the returned reference before the next
    // build.
    poi::Meldung& traffic(const std::string& event, const std::string& road = "28 Landstrasse") {
        poi::Meldung& m = (*list)[list->append()];
        m.Code = 101;
        m.SpokenName = event;
        m.DisplayText = road + ": " + event;
        m.TableName = road;
        m.MessageTime = kNow - minutes(10);
        m.LastSeen = kNow;
        m.DistanceKm = 12.4;
        return m;
    }
    // Uses the fixture's list, rule, colours and texts, with kNow as the time. The empty default
    // filter lets every message through.
    tmc::TmcInfoView build(const std::string& filter = "") {
        return rules.build(*list, rule, filter, kNow, false, texts(), colours);
    }
    // Held by pointer so tests can clear it and refill it between builds.
    std::unique_ptr<poi::Meldungen> list = std::make_unique<poi::Meldungen>();
    // Must outlive rule, because SetUp stores its address in rule.rows.
    std::vector<poi::CategoryRow> rows = std::vector<poi::CategoryRow>(1);
    poi::ShownRule rule;
    // The colour cases show the mapping: 12 is danger, 13 is severe, 14 is cleared and 15 is
    // plain.
    tmc::TmcInfoColours colours{12, 13, 14, 15};
    tmc::TmcInfoRules rules;

    // Active "1" makes the traffic row shown. Setting it to "0" hides every traffic message, as
    // the empty-caption test does.
    void SetUp() override {
        rows[0].TableName = "Traffic";
        rows[0].Active = "1";
        rule.rows = &rows;
        rule.trafficRow = 0;
    }
};

// One colour case: the event words, the age in minutes and the silent flag, with the colour and
// boldness expected for them.
struct ColourCase {
    const char* name;
    const char* event;
    int minutesAgo;
    bool silent;
    std::uint32_t colour;
    bool bold;
};

class TmcInfoColour : public TmcInfo, public ::testing::WithParamInterface<ColourCase> {};

// Builds one message with the case's age and silent flag, then checks the colour and boldness of
// the single entry.
TEST_P(TmcInfoColour, FollowsTheWordsOfTheEventAndItsAge) {
    const ColourCase& c = GetParam();
    poi::Meldung& m = traffic(c.event);
    m.MessageTime = kNow - minutes(c.minutesAgo);
    m.Silent = c.silent;
    const tmc::TmcInfoView v = build();
    ASSERT_EQ(v.entries.size(), 1u);
    EXPECT_EQ(v.entries[0].colour, c.colour);
    EXPECT_EQ(v.entries[0].bold, c.bold);
}

// Danger wins over severe in "Unfall, Gefahr" (12). In "Staugefahr" the danger word inside the jam
// word still gives severe (13). "aufgehoben" and silent both give cleared (14). An age of 1 minute
// is bold, while 3 minutes is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, TmcInfoColour,
    ::testing::Values(ColourCase{"Plain", "Baustelle", 10, false, 15, false},
                      ColourCase{"JamIsSevere", "Stau", 10, false, 13, false},
                      ColourCase{"DangerOverSevere", "Unfall, Gefahr", 10, false, 12, false},
                      ColourCase{"DangerOfJamIsNoDanger", "Staugefahr", 10, false, 13, false},
                      ColourCase{"JamLiftedIsCleared", "Stau aufgehoben", 10, false, 14, false},
                      ColourCase{"SilentIsCleared", "Stau", 10, true, 14, false},
                      ColourCase{"OneMinuteOldIsBold", "Stau", 1, false, 13, true},
                      ColourCase{"ThreeMinutesOldIsNot", "Stau", 3, false, 13, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines run heading, display text, diversion, then duration, with the picture name carried over.
// Two entries give caption "Meldungen (2)", and current is 1.
TEST_F(TmcInfo, HeadingLinesDiversionAndCaption) {
    poi::Meldung& m = traffic("Unfall");
    m.DiversionText = "Umleitung empfohlen!";
    m.DurationText = "Die Situation wird voraussichtlich 15 Minuten andauern.";
    m.PictureName = "TMC_Unfall";
    m.Latitude = 47.1;
    traffic("Baustelle").DistanceKm = 1.25;
    const tmc::TmcInfoView v = build();
    ASSERT_EQ(v.entries.size(), 2u);
    EXPECT_EQ(v.entries[0].lines,
              (std::vector<std::string>{
                  "10:00 Uhr - 12 km", "28 Landstrasse: Unfall", "Umleitung empfohlen!",
                  "Die Situation wird voraussichtlich 15 Minuten andauern."}));
    EXPECT_EQ(v.entries[0].picture, "TMC_Unfall");
    // 12.4 km shows as "12 km" but 1.25 km shows as "1.2 km", so short distances keep one decimal.
    EXPECT_EQ(v.entries[1].lines[0], "10:00 Uhr - 1.2 km");
    EXPECT_EQ(v.caption, "Meldungen (2)");
    EXPECT_EQ(v.current, 1);
}

// An empty list gets captionEmpty. A list whose messages are all hidden by the inactive row gets
// captionNone and no entries.
TEST_F(TmcInfo, EmptyListAndNothingShownHaveTheirCaptions) {
    EXPECT_EQ(build().caption, "Meldungen");
    traffic("Stau");
    rows[0].Active = "0";
    const tmc::TmcInfoView v = build();
    EXPECT_TRUE(v.entries.empty());
    EXPECT_EQ(v.caption, "Meldungen (keine)");
}

// "zoll STAU" needs both words, in any case. Only the third message has both, so its index is 3.
// The prompt text as filter keeps all three.
TEST_F(TmcInfo, WordFilterNeedsEveryWordInAnyCase) {
    traffic("Stau", "28 Landstrasse");
    traffic("Unfall", "16 Zollstrasse");
    traffic("Stau", "16 Zollstrasse");
    const tmc::TmcInfoView v = build("zoll STAU");
    ASSERT_EQ(v.entries.size(), 1u);
    EXPECT_EQ(v.entries[0].index, 3);
    EXPECT_EQ(build("Suchbegriff...").entries.size(), 3u);
}

TEST_F(TmcInfo, ALongTextIsBrokenAfterTheCommaFromTwoFifthsOn) {
    // 90 characters, ", " after character 36.
    const std::string text = std::string(36, 'a') + ", " + std::string(52, 'b');
    ASSERT_EQ(text.size(), 90u);
    // The comma stays and the following space becomes CR LF. Two fifths of 90 is 36, the position
    // where the comma stands.
    EXPECT_EQ(tmc::breakDisplayText(text), std::string(36, 'a') + ",\r\n" + std::string(52, 'b'));
    EXPECT_EQ(tmc::breakDisplayText("kurz, knapp"), "kurz, knapp");
}

// After 50 rebuilds each current road still appears only once, behind the leading empty item.
TEST_F(TmcInfo, FilterListKeepsFifteenTextsAndTheCurrentRoadsOnce) {
    traffic("Stau", "28 Landstrasse");
    traffic("Unfall", "28 Landstrasse");
    traffic("Stau", "16 Zollstrasse");
    for (int round = 0; round < 50; ++round) build();
    EXPECT_EQ(rules.filterItems(),
              (std::vector<std::string>{"", "28 Landstrasse", "16 Zollstrasse"}));
    // Forty words go in, then the prompt text, which is not kept, then "Wort 30" again, which
    // moves to the front. That leaves the empty item, 15 words newest first ("Wort 30", "Wort 39",
    // ...) and the 2 roads.
    for (int i = 0; i < 40; ++i) rules.addFilter("Wort " + std::to_string(i), "Suchbegriff...");
    rules.addFilter("Suchbegriff...", "Suchbegriff...");
    rules.addFilter("Wort 30", "Suchbegriff...");
    const auto items = rules.filterItems();
    ASSERT_EQ(items.size(), 1u + 15u + 2u);
    EXPECT_EQ(items[1], "Wort 30");
    EXPECT_EQ(items[2], "Wort 39");
    // Roads that are gone leave the list with the next rebuild.
    list->clear();
    traffic("Stau", "Malbunstrasse");
    build();
    // After the list is replaced only "Malbunstrasse" remains as a road, giving 1 + 15 + 1 items.
    EXPECT_EQ(rules.filterItems().back(), "Malbunstrasse");
    EXPECT_EQ(rules.filterItems().size(), 1u + 15u + 1u);
}

// entryPoint copies the coordinates. mapText is the display text with each CR LF pair replaced by
// the single byte 0xB5. name is the first line without its outer spaces. Latitude and longitude
// both 0 give no point.
TEST(TmcInfoEntryPoint, GivesThePointTheTextForTheMapAndTheFirstLineAsName) {
    poi::Meldung m;
    m.Latitude = 47.166;
    m.Longitude = 9.5093;
    m.DisplayText = " 16 Zollstrasse Schaan -> Buchs \r\nKreuzung Schaan: Unfall\r\nUmleitung";
    const auto p = tmc::entryPoint(m);
    ASSERT_TRUE(p.has_value());
    EXPECT_DOUBLE_EQ(p->lonDeg, 9.5093);
    EXPECT_DOUBLE_EQ(p->latDeg, 47.166);
    EXPECT_EQ(p->mapText,
              " 16 Zollstrasse Schaan -> Buchs \xB5Kreuzung Schaan: Unfall\xB5Umleitung");
    EXPECT_EQ(p->name, "16 Zollstrasse Schaan -> Buchs");
    m.Latitude = 0;
    m.Longitude = 0;
    EXPECT_FALSE(tmc::entryPoint(m).has_value());
}

// The format menu of the message tree with scripted dialogs: what each entry changes, what is
// stored under TMCWindow\TMCAnzeige and what a new window reads back.
class ScriptedDialogs : public gps::FormatDialogs {
public:
    // Font the dialog returns. Empty stands for a cancelled dialog.
    std::optional<gps::FontChoice> font;
    std::optional<std::uint32_t> colour;
    // Records the colour the dialog was opened with, so a test can check where the colour choice
    // starts.
    std::uint32_t offeredColour = 0;
    std::optional<gps::FontChoice> chooseFont(const gps::FontChoice&) override { return font; }
    std::optional<std::uint32_t> chooseColour(std::uint32_t current) override {
        offeredColour = current;
        return colour;
    }
};

// entry is the menu entry passed to choose (1 font, 2 text colour, 3 background, 4 transparent).
// stored is the text expected under value afterwards.
struct FormatCase {
    const char* name;
    int entry;
    bool answered;
    const char* value; // the registry value that changes
    const char* stored;
};

class TreeFormatMenu : public ::testing::TestWithParam<FormatCase> {
protected:
    // The text colour is reset to "0" so each case starts alike. The scripted colour 0x123456 is
    // stored as its decimal 1193046.
    void SetUp() override {
        core::settings().setFarbe(farben::kMessageText, "0");
        dialogs.font = gps::FontChoice{"DejaVu Serif", 14, true, true, false, true};
        dialogs.colour = 0x123456;
    }
    // Reads one value under the tree-format program key, with "" when it was never written.
    std::string stored(const char* value) const {
        return platform::RegistryReadText(platform::RegistryRoot::HKEY_CURRENT_USER,
                                          platform::programKey(tmc::TreeFormat::kKey), value, "");
    }
    test::ProcessRecords records;
    test::TempDir dir;
    // Declared after dir, so the temporary folder exists when its registry file path is built.
    // Members are initialised in declaration order.
    test::ScopedEnv registry{"ORTAVIS_REGISTRY", dir.file("registry.ini").c_str()};
    ScriptedDialogs dialogs;
};

// Picks the entry and checks the stored value. For an answered dialog, a fresh TreeFormat then
// loads the same font, size, background and style.
TEST_P(TreeFormatMenu, ChangesTheTreeAndKeepsItForTheNextWindow) {
    const FormatCase& c = GetParam();
    if (!c.answered) {
        dialogs.font.reset();
        dialogs.colour.reset();
    }
    tmc::TreeFormat format;
    format.load("Sans", 9);
    EXPECT_EQ(format.choose(c.entry, dialogs), c.answered);
    EXPECT_EQ(stored(c.value), c.stored);
    if (!c.answered) return;

    // Cleared first so that the assertion below can only pass if load puts the stored colour back
    // into the settings.
    core::settings().setFarbe(farben::kMessageText, "0");
    tmc::TreeFormat again;
    again.load("Sans", 9);
    EXPECT_EQ(again.look().fontName, format.look().fontName);
    EXPECT_EQ(again.look().fontSize, format.look().fontSize);
    EXPECT_EQ(again.look().backColor, format.look().backColor);
    EXPECT_EQ(again.look().backStyle, format.look().backStyle);
    // A stored text colour is Farben 15 again.
    EXPECT_EQ(core::settings().farbe(farben::kMessageText), format.look().foreColor);
}

// Font and size come from the dialog's font choice. Both colour entries store 1193046, which is
// 0x123456. The transparent toggle stores BackStyle "0". A cancelled dialog leaves the value
// unwritten, so it reads "".
INSTANTIATE_TEST_SUITE_P(
    Entries, TreeFormatMenu,
    ::testing::Values(FormatCase{"FontIsStored", 1, true, "FontName", "DejaVu Serif"},
                      FormatCase{"FontSizeIsStored", 1, true, "FontSize", "14"},
                      FormatCase{"TextColourIsStored", 2, true, "ForeColor", "1193046"},
                      FormatCase{"BackgroundIsStored", 3, true, "BackColor", "1193046"},
                      FormatCase{"TransparentIsStored", 4, true, "BackStyle", "0"},
                      FormatCase{"CancelledFontStoresNothing", 1, false, "FontName", ""},
                      FormatCase{"CancelledColourStoresNothing", 2, false, "ForeColor", ""}),
    test::NameMember());

// With an empty language table the built-in captions are used. While opaque, background returns
// 16777215 (0xFFFFFF) whatever it is given. Once transparent, it returns the given colour and
// entry 3 is refused. Entry 4 switches back.
TEST_F(TreeFormatMenu, TextColourIsFarbenFifteenAndTransparentGreysOutTheBackground) {
    core::settings().setFarbe(farben::kMessageText, "255");
    tmc::TreeFormat format;
    format.load("Sans", 9);
    core::LanguageTable none;
    auto entries = format.entries(none);
    EXPECT_EQ(entries[0].caption, "Schriftart...");
    EXPECT_EQ(entries[3].caption, "Transparent");
    EXPECT_TRUE(entries[2].enabled);
    EXPECT_FALSE(entries[3].checked);
    EXPECT_EQ(format.background(0xAAAAAA), 16777215u);

    ASSERT_TRUE(format.choose(2, dialogs));
    EXPECT_EQ(dialogs.offeredColour, 255u); // the dialog starts at Farben 15
    EXPECT_EQ(core::settings().farbe(farben::kMessageText), 0x123456u);

    ASSERT_TRUE(format.choose(4, dialogs));
    entries = format.entries(none);
    EXPECT_FALSE(entries[2].enabled);
    EXPECT_TRUE(entries[3].checked);
    EXPECT_EQ(format.background(0xAAAAAA), 0xAAAAAAu);
    EXPECT_FALSE(format.choose(3, dialogs)); // no background while transparent
    ASSERT_TRUE(format.choose(4, dialogs));
    EXPECT_EQ(format.background(0xAAAAAA), 16777215u);
}

// The station picture: the station's own by PI code or name, else the receiver's state.
struct StationCase {
    const char* name;
    tmc::StationView station;
    const char* picture; // file name in the folder, "" none
};

// Fills "pics" with the four state pictures, one own picture by PI code, one by name and a state
// picture in a subfolder. It also puts "secret.bmp" outside the folder, so escaping names can be
// caught.
class StationPicture : public ::testing::TestWithParam<StationCase> {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.file("pics/sub"));
        for (const char* f : {"Radio_Aus.bmp", "Radio_Suche.bmp", "Radio_RDS.bmp", "Radio_TMC.bmp",
                              "D3C3.png", "Radio Li.bmp", "sub/Radio_TMC.bmp"})
            std::ofstream(dir.file(std::string("pics/") + f)) << "x";
        std::ofstream(dir.file("secret.bmp")) << "x";
    }
    test::TempDir dir;
};

// The expected result is the full path inside pics, or "" when the case names no picture.
TEST_P(StationPicture, IsTheStationsOwnOrTheReceiversState) {
    const StationCase& c = GetParam();
    const std::string file = tmc::stationPicture(c.station, dir.file("pics"));
    EXPECT_EQ(file, *c.picture ? dir.file(std::string("pics/") + c.picture) : std::string());
}

// An own picture by PI code wins, even with the ".png" extension. A name is trimmed, so " Radio Li
// " finds "Radio Li.bmp". The placeholder name finds nothing. Names with ".." or a folder part
// fall back to the state picture.
INSTANTIATE_TEST_SUITE_P(
    Cases, StationPicture,
    ::testing::Values(
        StationCase{"NoReceiver", {false, 0, 0, false, "", "________"}, "Radio_Aus.bmp"},
        StationCase{"NothingTuned", {true, 0, 0, false, "", "________"}, "Radio_Aus.bmp"},
        StationCase{"Searching", {true, 1023, -1, false, "D3C3", "________"}, "Radio_Suche.bmp"},
        StationCase{
            "StationWithoutTmc", {true, 1023, 1, false, "1234", "Radio X"}, "Radio_RDS.bmp"},
        StationCase{"StationWithTmc", {true, 1023, 1, true, "1234", "________"}, "Radio_TMC.bmp"},
        StationCase{"OwnPictureByPi", {true, 1023, 1, true, "D3C3", "Radio Li"}, "D3C3.png"},
        StationCase{
            "OwnPictureByName", {true, 1023, 2, false, "1234", " Radio Li "}, "Radio Li.bmp"},
        // A name from the air never leaves the folder.
        StationCase{
            "NameCannotClimbOut", {true, 1023, 1, true, "1234", "../secret"}, "Radio_TMC.bmp"},
        StationCase{"NameCannotEnterAFolder",
                    {true, 1023, 1, false, "1234", "sub/Radio_TMC"},
                    "Radio_RDS.bmp"}),
    test::NameMember());

// An empty folder gives "" even for a station whose own picture would match.
TEST(StationPictureFolder, WithoutPicturesThereIsNone) {
    test::TempDir empty;
    EXPECT_EQ(tmc::stationPicture({true, 1023, 1, true, "D3C3", "Radio Li"}, empty.path()), "");
}

} // namespace
