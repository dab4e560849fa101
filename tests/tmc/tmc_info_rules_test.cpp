// What the message window shows, without the window: entries, texts, colours, caption, and the
// filter list.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "poi/meldung.h"
#include "tmc/tmc_info_rules.h"

using namespace ortavis;
using namespace std::chrono;

namespace {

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

const poi::DateTime kNow = sys_days(2015y / July / 16) + hours(10);

class TmcInfo : public ::testing::Test {
protected:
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
    tmc::TmcInfoView build(const std::string& filter = "") {
        return rules.build(*list, rule, filter, kNow, false, texts(), colours);
    }
    std::unique_ptr<poi::Meldungen> list = std::make_unique<poi::Meldungen>();
    std::vector<poi::CategoryRow> rows = std::vector<poi::CategoryRow>(1);
    poi::ShownRule rule;
    tmc::TmcInfoColours colours{12, 13, 14, 15};
    tmc::TmcInfoRules rules;

    void SetUp() override {
        rows[0].TableName = "Traffic";
        rows[0].Active = "1";
        rule.rows = &rows;
        rule.trafficRow = 0;
    }
};

struct ColourCase {
    const char* name;
    const char* event;
    int minutesAgo;
    bool silent;
    std::uint32_t colour;
    bool bold;
};

class TmcInfoColour : public TmcInfo, public ::testing::WithParamInterface<ColourCase> {};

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
    EXPECT_EQ(v.entries[1].lines[0], "10:00 Uhr - 1.2 km");
    EXPECT_EQ(v.caption, "Meldungen (2)");
    EXPECT_EQ(v.current, 1);
}

TEST_F(TmcInfo, EmptyListAndNothingShownHaveTheirCaptions) {
    EXPECT_EQ(build().caption, "Meldungen");
    traffic("Stau");
    rows[0].Active = "0";
    const tmc::TmcInfoView v = build();
    EXPECT_TRUE(v.entries.empty());
    EXPECT_EQ(v.caption, "Meldungen (keine)");
}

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
    EXPECT_EQ(tmc::breakDisplayText(text), std::string(36, 'a') + ",\r\n" + std::string(52, 'b'));
    EXPECT_EQ(tmc::breakDisplayText("kurz, knapp"), "kurz, knapp");
}

TEST_F(TmcInfo, FilterListKeepsFifteenTextsAndTheCurrentRoadsOnce) {
    traffic("Stau", "28 Landstrasse");
    traffic("Unfall", "28 Landstrasse");
    traffic("Stau", "16 Zollstrasse");
    for (int round = 0; round < 50; ++round) build();
    EXPECT_EQ(rules.filterItems(),
              (std::vector<std::string>{"", "28 Landstrasse", "16 Zollstrasse"}));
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
    EXPECT_EQ(rules.filterItems().back(), "Malbunstrasse");
    EXPECT_EQ(rules.filterItems().size(), 1u + 15u + 1u);
}

} // namespace
