/*
 * Checks the GPS dashboard window and the skin files that lay it out. A skin is INI text whose
 * sections give each control's font, colours and position in twips. readSkinLayout turns that text
 * into ControlAppearance entries, and ProportionalLayout maps them onto window pixels, scaling
 * positions and fonts by the window size against the design size. Dashboard applies a skin to its
 * controls, and refresh copies the shared dashboardLabels() model into the labels, so the tests
 * set the model first and refresh before reading. Tests that change shared state hold a
 * test::ProcessRecords for their whole run.
 */
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>

#include <QFontMetrics>
#include <QLabel>
#include <gtest/gtest.h>

#include "base/ini_file.h"
#include "gps/dashboard_labels.h"
#include "gps/gps_test_state.h"
#include "gps/ui/dashboard.h"
#include "ortavis_paths.h"
#include "support/case_names.h"
#include "support/process_records.h"
#include "tmc/tmc_stations.h"

using namespace ortavis;
using namespace ortavis::gps;

namespace {

// Ends in a slash so skin file names can be appended directly.
const std::string kSkinDir = std::string(ORTAVIS_SOURCE_DATA_DIR) + "/Design/";

// The longest texts the German language file and a long drive give each label.
const std::map<std::string, std::string>& longestTexts() {
    // Built once on the first call; std::map visits these entries in key order.
    static const std::map<std::string, std::string> texts = {
        {"GPS_Status", "Warte auf GPS..."},
        {"GPS_FIX", "Fix seit 23:59:59 (nach 9:59 min)"},
        {"Kilometer", "9999.999 / 999999.9 km"},
        {"Geschwindigkeit", " 188 km/h"},
        {"Uhrzeit", "23:59:59"},
        {"Geschwindigkeit2", "188"},
        {"Buffer", "Puffer: 20%"},
        {"GPS_Satelliten", "Satelliten: 12 (sichtbar 24, benutzt 12)"},
        {"GPS_Empfang", "Empfang HDOP: 0.9 - sehr gut"},
        {"GPS_DGPS", "DGPS aktiv, Alter 12 s, Station 0120"},
        {"GPS_Hoehe", "H\xf6he: 2345.6 m"},
        {"Hoehenwerte", "H\xf6he max. 2345 m / min. 430 m / \xd8 1234 m"},
        {"GPS_Bgrad", "48\xb0"
                      "30'07.38\" Nord"},
        {"GPS_Lgrad", "179\xb0"
                      "12'20.70\" West"},
        {"RDS_Info", "\xd6"
                     "3 - A1 Westautobahn: zwischen Linz und Wels 5 km Stau"},
    };
    return texts;
}

// The parameter is a skin file name and a window width and height in pixels.
class DashboardLayout
    : public ::testing::TestWithParam<std::tuple<const char*, std::pair<int, int>>> {
protected:
    test::ProcessRecords m_saved;
};

} // namespace

// Every control of the shipped skins lies inside the window, no two overlap (but the speed
// figure on its speedometer), and the longest texts fit their labels, at the usual car screens.
TEST_P(DashboardLayout, NothingClippedOrOverlapping) {
    const auto [skin, size] = GetParam();
    for (const auto& [name, text] : longestTexts()) {
        // The model is filled before the Dashboard exists, so the refresh below shows every label
        // visible with its longest text.
        dashboardLabels()[name].text = text;
        dashboardLabels()[name].visible = true;
    }
    Dashboard d;
    // The size is set before the skin, so the controls are placed for this window.
    d.resize(size.first, size.second);
    ASSERT_TRUE(d.applySkin(kSkinDir + skin));
    d.show();
    d.refresh();

    std::map<std::string, QRect> shown;
    // Every label and instrument name must have both a widget and a skin entry. Only placed
    // controls enter shown and are checked against the window.
    for (const auto& names : {dashboardLabelNames(), dashboardInstrumentNames()}) {
        for (const std::string& name : names) {
            QWidget* w = d.control(name);
            ASSERT_NE(w, nullptr) << name;
            const ControlAppearance* c = d.skin().find(name);
            ASSERT_NE(c, nullptr) << name;
            if (!c->placed) continue;
            shown[name] = w->geometry();
            EXPECT_TRUE(d.rect().contains(w->geometry())) << name << " leaves the window";
        }
    }
    for (const auto& [name, text] : longestTexts()) {
        QLabel* l = d.label(name);
        // Unplaced labels and word-wrapping labels are skipped, since a wrapped text's width is
        // not the advance of a single line.
        if (!shown.count(name) || l->wordWrap()) continue;
        QFontMetrics fm(l->font());
        EXPECT_LE(fm.horizontalAdvance(l->text()), l->width()) << name << " too narrow";
        EXPECT_LE(fm.height(), l->height()) << name << " too low";
    }
    // b starts after a, so each unordered pair of placed controls is compared once.
    for (auto a = shown.begin(); a != shown.end(); ++a) {
        for (auto b = std::next(a); b != shown.end(); ++b) {
            const bool speedOnDial =
                (a->first == "Geschwindigkeit2" && b->first == "Anzeige_Tacho") ||
                (b->first == "Geschwindigkeit2" && a->first == "Anzeige_Tacho");
            if (speedOnDial) continue;
            EXPECT_FALSE(a->second.intersects(b->second)) << a->first << " overlaps " << b->first;
        }
    }
    // Besides not colliding with it, the speed figure must lie wholly inside the speedometer. If
    // the speedometer were unplaced, operator[] would give an empty rectangle and this check would
    // fail.
    if (shown.count("Geschwindigkeit2")) {
        EXPECT_TRUE(shown["Anzeige_Tacho"].contains(shown["Geschwindigkeit2"]));
    }
}

// Two skins times three screen sizes give six cases, each named from the skin's case name followed
// by a size such as _800x480.
INSTANTIATE_TEST_SUITE_P(Skins, DashboardLayout,
                         ::testing::Combine(::testing::Values("Ortavis.vmd", "Ortavis_Nacht.vmd"),
                                            ::testing::Values(std::make_pair(800, 480),
                                                              std::make_pair(1024, 600),
                                                              std::make_pair(1280, 800))),
                         [](const auto& info) {
                             const auto& size = std::get<1>(info.param);
                             return test::caseName(std::get<0>(info.param)) + "_" +
                                    std::to_string(size.first) + "x" + std::to_string(size.second);
                         });

TEST(Dashboard, ShowsTheModelsTextColourAndVisibility) {
    test::ProcessRecords saved;
    Dashboard d;
    d.resize(800, 480);
    ASSERT_TRUE(d.applySkin(kSkinDir + "Ortavis.vmd"));
    d.show();
    auto& empfang = dashboardLabels()["GPS_Empfang"];
    empfang.text = "Empfang HDOP: 4.1 - schlecht";
    empfang.hasForeColor = true;
    empfang.foreColor = 255; // red
    dashboardLabels()["RDS_Info"].text = "<b>markup</b> \xd6"
                                         "3";
    // A hidden model entry hides its label, while the untouched clock label stays visible.
    dashboardLabels()["Buffer"].visible = false;
    d.refresh();
    EXPECT_EQ(d.label("GPS_Empfang")->text(), "Empfang HDOP: 4.1 - schlecht");
    // ForeColor 255 fills the low byte, and the label shows it as QColor(255, 0, 0).
    EXPECT_EQ(d.label("GPS_Empfang")->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    // Received text is shown as it is, never as markup, and converted from Windows-1252.
    EXPECT_EQ(d.label("RDS_Info")->textFormat(), Qt::PlainText);
    EXPECT_EQ(d.label("RDS_Info")->text(), QString::fromUtf8("<b>markup</b> Ö3"));
    EXPECT_FALSE(d.label("Buffer")->isVisible());
    EXPECT_TRUE(d.label("Uhrzeit")->isVisible());
}

TEST(Dashboard, SkinScalesWithTheWindow) {
    test::ProcessRecords saved;
    Dashboard d;
    d.resize(800, 480);
    ASSERT_TRUE(d.applySkin(kSkinDir + "Ortavis.vmd"));
    d.show();
    const QRect small = d.control("Anzeige_Tacho")->geometry();
    const double smallFont = d.label("Uhrzeit")->font().pointSizeF();
    // Doubling both sides of 800 x 480 must exactly double the speedometer's width and left edge
    // and the clock's font size, so placement and fonts scale linearly with the window.
    d.resize(1600, 960);
    const QRect large = d.control("Anzeige_Tacho")->geometry();
    EXPECT_EQ(large.width(), 2 * small.width());
    EXPECT_EQ(large.left(), 2 * small.left());
    EXPECT_DOUBLE_EQ(d.label("Uhrzeit")->font().pointSizeF(), 2 * smallFont);
}

// The RDS line's own menu entries command the TMC receiver's station search.
TEST(Dashboard, RdsLineEntriesCommandTheStationSearch) {
    test::ProcessRecords saved;
    // Starts from empty stations with only slot 1 in state 1.
    tmc::tmcStations() = tmc::TmcStations{};
    tmc::tmcStations().stationSlots[1].state = 1;
    Dashboard d;
    d.resize(800, 480);
    ASSERT_TRUE(d.applySkin(kSkinDir + "Ortavis.vmd"));
    // A right press on the RDS line opens the format menu for that control; the entries run below
    // belong to that menu.
    d.formatMenu().press("RDS_Info", PointerButton::Right, 0, 0, true);
    // Traced: entry 7 turns state 1 into 2. Entry 8 first brings a held station back to 1, and a
    // second time turns it to -1. Entry 9 then sets slot 2's frequency to 875.
    d.runFormatEntry(7);
    EXPECT_EQ(tmc::tmcStations().stationSlots[1].state, 2) << "held";
    d.runFormatEntry(8);
    EXPECT_EQ(tmc::tmcStations().stationSlots[1].state, 1) << "a held station is let go first";
    d.runFormatEntry(8);
    EXPECT_EQ(tmc::tmcStations().stationSlots[1].state, -1) << "searching";
    d.runFormatEntry(9);
    EXPECT_EQ(tmc::tmcStations().stationSlots[2].frequency, 875) << "all slots active";
}

TEST(Dashboard, MissingSkinChangesNothing) {
    Dashboard d;
    // No skin has been applied, so this is the geometry the constructor gives.
    const QRect before = d.control("Uhrzeit")->geometry();
    // A failed load returns false and leaves every control where it was.
    EXPECT_FALSE(d.applySkin("/nonexistent/skin.vmd"));
    EXPECT_EQ(d.control("Uhrzeit")->geometry(), before);
}

// --- Skin appearance sections -----------------------------------------------------------------

TEST(SkinLayout, ReadsAppearanceAndScalesByTheSkinsTwipsPerPixel) {
    // At 12 twips per pixel, the design window of 9600 x 5760 twips is 800 x 480 pixels. The
    // quotes and spaces around the clock's font name are dropped, and BackStyle=1 makes the clock
    // opaque. The Kilometer section has unreadable values and no position.
    const std::string text = "[programm]\r\nTwipsPixelX=12\r\nTwipsPixelY=12\r\n"
                             "[GPSWindow]\r\nWinWidth=9600\r\nWinHeight=5760\r\n"
                             "[Uhrzeit]\r\nFontName = \"DejaVu Serif\"\r\nFontSize=20\r\n"
                             "FontBold=True\r\nForeColor=255\r\nBackStyle=1\r\n"
                             "PosLeft=1200\r\nPosTop=600\r\nWinWidth=2400\r\nWinHeight=1200\r\n"
                             "[Kilometer]\r\nFontSize=abc\r\nForeColor=-5\r\n";
    SkinLayout skin = readSkinLayout(skinValues(std::make_shared<core::IniFile>(text)));
    const ControlAppearance* c = skin.find("Uhrzeit");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->fontName, "DejaVu Serif");
    EXPECT_TRUE(c->bold);
    EXPECT_FALSE(c->transparent);
    EXPECT_EQ(c->foreColor, 255u);
    EXPECT_TRUE(c->placed);
    // Unreadable values keep the defaults; a control without a position stays unplaced.
    const ControlAppearance* k = skin.find("Kilometer");
    EXPECT_DOUBLE_EQ(k->fontSize, 9);
    EXPECT_EQ(k->foreColor, 0u);
    EXPECT_FALSE(k->placed);

    // The skin was made on a display of 12 twips per pixel: 800 x 480 pixels.
    ProportionalLayout layout(skin, 800, 480);
    // The window matches the design, so the scale is 1: 1200 / 12 = 100, 600 / 12 = 50, 2400 / 12
    // = 200 and 1200 / 12 = 100, and the 20 point font stays 20.
    PixelRect r = layout.place(*c);
    EXPECT_EQ(r.x, 100);
    EXPECT_EQ(r.y, 50);
    EXPECT_EQ(r.width, 200);
    EXPECT_EQ(r.height, 100);
    EXPECT_DOUBLE_EQ(layout.fontPoints(*c), 20);
}

// The raw text written into both twips keys, and the value the reader must produce from it.
struct TwipsCase {
    const char* twips;
    double read;
};
class SkinTwipsPerPixel : public ::testing::TestWithParam<TwipsCase> {};

// Only what a display can have counts; the rest is the usual 15, so a hostile skin cannot blow
// fonts up to infinite sizes (1e308 twips per pixel and a design 150 twips wide did).
TEST_P(SkinTwipsPerPixel, OutsideWhatADisplayHasCountsAsFifteen) {
    // The design is only 150 twips wide and the clock font is 400 points, so an extreme
    // twips-per-pixel value would give a huge scale.
    const std::string text = std::string("[Programm]\r\nTwipsPixelX=") + GetParam().twips +
                             "\r\nTwipsPixelY=" + GetParam().twips +
                             "\r\n[GPSWindow]\r\nWinWidth=150\r\nWinHeight=150\r\n"
                             "[Uhrzeit]\r\nFontSize=400\r\n";
    const SkinLayout skin = readSkinLayout(skinValues(std::make_shared<core::IniFile>(text)));
    // Values from 1 to 1440 are kept, while 0, negatives, 0.5, 1441 and 1e308 all read as 15.
    EXPECT_DOUBLE_EQ(skin.twipsPixelX, GetParam().read);
    EXPECT_DOUBLE_EQ(skin.twipsPixelY, GetParam().read);
    const double points = ProportionalLayout(skin, 1280, 800).fontPoints(*skin.find("Uhrzeit"));
    EXPECT_TRUE(std::isfinite(points)) << points;
}

// Each case is named from its raw text through test::textName.
INSTANTIATE_TEST_SUITE_P(Skins, SkinTwipsPerPixel,
                         ::testing::Values(TwipsCase{"12", 12}, TwipsCase{"1", 1},
                                           TwipsCase{"1440", 1440}, TwipsCase{"0", 15},
                                           TwipsCase{"-15", 15}, TwipsCase{"0.5", 15},
                                           TwipsCase{"1441", 15}, TwipsCase{"1e308", 15}),
                         [](const auto& info) { return test::textName(info.param.twips); });

// A skin of 1e308 twips per pixel, designed 150 twips wide, scaled its fonts to infinity
// (found by the fuzzer: tests/gps/data/fuzz/skin-twips-1e308.vmd).
TEST(SkinLayout, FuzzedTwipsPerPixelKeepFontsAndControlsOnTheWindow) {
    std::ifstream in(std::string(TEST_DATA_DIR) + "/fuzz/skin-twips-1e308.vmd", std::ios::binary);
    ASSERT_TRUE(in);
    // Reads the whole file in binary mode; the assertion above stops the test if the file cannot
    // be opened.
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const SkinLayout skin = readSkinLayout(skinValues(std::make_shared<core::IniFile>(text)));
    const ControlAppearance* clock = skin.find("Uhrzeit");
    ASSERT_NE(clock, nullptr);
    const ProportionalLayout layout(skin, 1280, 800);
    EXPECT_TRUE(std::isfinite(layout.fontPoints(*clock))) << layout.fontPoints(*clock);
    const PixelRect r = layout.place(*clock);
    // The clock must keep a positive width and end inside the 1280 pixel window.
    EXPECT_GT(r.width, 0);
    EXPECT_LE(r.x + r.width, 1280);
}

TEST(SkinLayout, KeepsControlsOnTheWindow) {
    // Default skin values, with a 3000 twip control that starts near the bottom right corner of
    // the design.
    SkinLayout skin;
    ControlAppearance c;
    c.leftTw = 11990;
    c.topTw = 7190;
    c.widthTw = 3000;
    c.heightTw = 3000;
    PixelRect r = ProportionalLayout(skin, 800, 480).place(c);
    // The expected rectangle is 10 x 10 pixels, with its right and bottom edges at the window's
    // 800 and 480.
    EXPECT_EQ(r.x, 790);
    EXPECT_EQ(r.y, 470);
    EXPECT_EQ(r.x + r.width, 800);
    EXPECT_EQ(r.y + r.height, 480);
}

// The shipped skins: the day skin names the night skin, and no skin of version 2.7 reaches into
// the user's settings from index 100 on.
TEST(SkinFiles, DaySkinNamesTheNightSkinAndStaysBelowIndex100) {
    for (const char* name : {"Ortavis.vmd", "Ortavis_Nacht.vmd"}) {
        // Each shipped skin must load without damage, declare version 2.7 under Programm, and have
        // no key from 100 to 299 in Werte, Farben, Check or Options.
        auto file = core::cachedIniFile(kSkinDir + name);
        ASSERT_TRUE(file) << name;
        EXPECT_FALSE(file->damage().any()) << name << ": " << file->damage().describe();
        SkinValue v = skinValues(file);
        EXPECT_EQ(v("Programm", "Version").value_or(""), "2.7") << name;
        for (const char* section : {"Werte", "Farben", "Check", "Options"})
            for (int i = 100; i < 300; ++i)
                EXPECT_FALSE(v(section, std::to_string(i))) << name << " " << section << " " << i;
        // Werte key 50 holds a path, and only the file name after its last slash or backslash is
        // kept. When there is no separator, find_last_of gives npos and npos + 1 wraps to 0, which
        // keeps the whole text. That file must exist in the skin directory.
        const std::string night = v("Werte", "50").value_or("");
        ASSERT_FALSE(night.empty()) << name;
        std::string nightFile = night.substr(night.find_last_of("\\/") + 1);
        EXPECT_TRUE(std::ifstream(kSkinDir + nightFile).good()) << night;
    }
}
