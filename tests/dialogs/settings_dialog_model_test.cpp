/*
 * Tests the settings dialog model against the shipped language file, the limits in Ortavis.ini and
 * the default tables. The tests cover captions, layout completeness, the check box dependency
 * rules, visibility by expert mode and language, the acceptance question, number stepping and the
 * scroll bar, the OK check, value collection and file choices. Each test first changes the
 * fixture's tables or language, then calls load(), so the model starts from those states. It then
 * drives the model through setCheck, setWert, focusWert and similar calls, and reads the result
 * back through view(), check(), wert() or values().
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/atomic_file.h"
#include "base/ini_file.h"
#include "core/language.h"
#include "core/settings_store.h"
#include "dialogs/settings_dialog_model.h"
#include "ortavis_paths.h"
#include "support/case_names.h"
#include "support/shipped_data.h"

using namespace ortavis::dialogs;
using ortavis::core::IniFile;
using ortavis::core::LanguageTable;
using ortavis::core::SettingsTables;
using ortavis::core::WertLimits;

namespace {

// Opens the file found under the shipped data folder at the given relative path, so the tests read
// the same files the program ships with.
IniFile shippedFile(const std::string& relative) {
    return IniFile(ortavis::test::shippedData(relative));
}

// The shipped language file, limits and defaults, German unless a test says otherwise.
class DialogModel : public ::testing::Test {
protected:
    SettingsTables tables;
    LanguageTable language;
    IniFile lng = shippedFile("Data/Language/Standard.lng");
    IniFile programIni = shippedFile("Ortavis.ini");
    // Members are initialised in declaration order, so programIni must stay declared above limits:
    // readWertLimits reads it through this pointer.
    WertLimits limits = ortavis::core::readWertLimits(&programIni);
    SettingsDialogModel model;

    // Fills the tables with the program defaults, then sets message templates 40 to 42, which the
    // OK check fills in. For example, template 40 with caption "Maximaler Tachowert", value 5 and
    // range 60 to 400 yields the SpeedometerBelowRange message below.
    DialogModel() {
        ortavis::core::loadSettingsDefaults(tables);
        language.setCell(LanguageTable::Messages, 40,
                         "\x84#1\x93: #2 liegt nicht zwischen #3 und #4.");
        language.setCell(LanguageTable::Messages, 41, "\x84#1\x93: \x84#2\x93 ist keine Zahl.");
        language.setCell(LanguageTable::Messages, 42,
                         "\x84#1\x93: h\xf6"
                         "chstens #2 Zeichen.");
    }
    // Passes the language file by pointer. SpeechStylesFollowTheLanguageFile later passes nullptr
    // instead, so captions fall back to their defaults.
    void load() { model.load(tables, language, &lng, limits); }
};

// Inserting each (kind, index) pair into a set catches duplicates, because insert reports false
// for a pair already present. A caption equal to defaultCaption means Standard.lng supplied none.
TEST_F(DialogModel, EveryControlHasItsCaptionFromTheLanguageFile) {
    load();
    std::set<std::pair<int, int>> seen;
    for (const LayoutEntry& e : settingsLayout()) {
        EXPECT_TRUE(seen.insert({static_cast<int>(e.kind), e.index}).second)
            << "twice in the layout: " << defaultCaption(e.kind, e.index);
        EXPECT_NE(model.view(e.kind, e.index).caption, defaultCaption(e.kind, e.index))
            << "no caption in Standard.lng for " << defaultCaption(e.kind, e.index);
    }
    EXPECT_EQ(model.view(ControlKind::Wert, 10).caption, "Maximaler Tachowert");
    EXPECT_EQ(model.view(ControlKind::Options, 17).caption, "Grad\xb0Min'Sek\"");
    EXPECT_EQ(model.view(ControlKind::Options, 213).caption, "bei \"Start\"");
    EXPECT_EQ(model.dialogCaption(), "Allgemein");
}

// Every Check, Options and Farb default needs a layout entry. The listed Check and Wert indices
// must also be marked expert, which hides them outside expert mode.
TEST_F(DialogModel, LayoutHoldsEveryEntryWithADefaultAndTheHiddenOnesAsExpert) {
    using ortavis::core::checkDefaults;
    for (const auto& d : checkDefaults())
        EXPECT_NE(layoutEntry(ControlKind::Check, d.index), nullptr) << "Check " << d.index;
    for (const auto& d : ortavis::core::optionsDefaults())
        EXPECT_NE(layoutEntry(ControlKind::Options, d.index), nullptr) << "Options " << d.index;
    for (const auto& d : ortavis::core::farbenDefaults())
        EXPECT_NE(layoutEntry(ControlKind::Farb, d.index), nullptr) << "Farben " << d.index;
    for (int hidden : {250, 253, 254, 255, 256, 257})
        EXPECT_TRUE(layoutEntry(ControlKind::Check, hidden)->expert) << "Check " << hidden;
    for (int hidden : {13, 14, 15, 16, 29, 30, 220, 242, 255})
        EXPECT_TRUE(layoutEntry(ControlKind::Wert, hidden)->expert) << "Werte " << hidden;
}

// ---- dependency rules -----------------------------------------------------------------------

struct RuleCase {
    // Also serves as the test name through NameMember.
    const char* name;
    int box;          // the check box clicked
    bool checked;     // its new state
    ControlKind kind; // the control that follows
    // Index of the dependent control within its kind.
    int index;
    // Expected enabled state after the click.
    bool enabled;
};

class DependencyRule : public DialogModel, public ::testing::WithParamInterface<RuleCase> {};

// Check 254 is switched on before loading, the state the mode cases call forwarding allowed, so
// rules that depend on it do not mask the one under test.
TEST_P(DependencyRule, EnablesTheControlsThatDependOnTheBox) {
    const RuleCase& c = GetParam();
    tables.setCheck(254, true);
    load();
    // Setting the opposite state first makes the second call a real change, whatever default the
    // box was loaded with.
    model.setCheck(c.box, !c.checked);
    model.setCheck(c.box, c.checked);
    EXPECT_EQ(model.view(c.kind, c.index).enabled, c.enabled);
}

// For example, AutoUploadOn turns Check 156 on and expects Wert 260 enabled.
// PortSearchOnManualPortOff turns Check 200 on and expects Wert 210 disabled.
INSTANTIATE_TEST_SUITE_P(
    Table, DependencyRule,
    ::testing::Values(
        RuleCase{"AltitudeProfileOff", 0, false, ControlKind::Check, 1, false},
        RuleCase{"AltitudeProfileOn", 0, true, ControlKind::Check, 1, true},
        RuleCase{"SpeedometerOff", 60, false, ControlKind::Check, 61, false},
        RuleCase{"InfoWindowOffRawData", 40, false, ControlKind::Check, 39, false},
        RuleCase{"CompassOffSecond", 65, false, ControlKind::Check, 67, false},
        RuleCase{"UpperBarsOnSecond", 101, true, ControlKind::Check, 103, true},
        RuleCase{"SatelliteExtraOff", 72, false, ControlKind::Options, 31, false},
        RuleCase{"AutoUploadOn", 156, true, ControlKind::Wert, 260, true},
        RuleCase{"AutoUploadOff", 156, false, ControlKind::Wert, 260, false},
        RuleCase{"PortSearchOnManualPortOff", 200, true, ControlKind::Wert, 210, false},
        RuleCase{"PortSearchOffSpeedOn", 200, false, ControlKind::Wert, 211, true},
        RuleCase{"TouchOffMenuOff", 201, false, ControlKind::Check, 212, false},
        RuleCase{"TouchOnMenuOn", 201, true, ControlKind::Check, 212, true},
        RuleCase{"AccelerationOffVehicles", 230, false, ControlKind::Options, 216, false},
        RuleCase{"RdsModuleOffPort", 247, false, ControlKind::Wert, 249, false},
        RuleCase{"RdsModuleOnOwnPort", 247, true, ControlKind::Check, 248, true},
        RuleCase{"AnnouncementsOff", 245, false, ControlKind::Check, 246, false}),
    ortavis::test::NameMember{});

// Unchecking the RDS module (Check 247) does more than disable Check 248: it also clears it.
TEST_F(DialogModel, UncheckingTheRdsModuleClearsItsOwnPort) {
    tables.setCheck(247, true);
    tables.setCheck(248, true);
    load();
    model.setCheck(247, false);
    EXPECT_FALSE(model.check(248));
}

// Check 236 alone decides both the test button and whether the scroll bar is bound to Wert 242. A
// bound of -1 means no box is bound.
TEST_F(DialogModel, ExtraDimmingShowsTheTestButtonAndBindsTheScrollBar) {
    tables.setCheck(236, false);
    load();
    EXPECT_FALSE(model.dimmingTestVisible());
    EXPECT_EQ(model.scrollBar().bound, -1);
    model.setCheck(236, true);
    EXPECT_TRUE(model.dimmingTestVisible());
    EXPECT_EQ(model.scrollBar().bound, 242);
    model.setCheck(236, false);
    EXPECT_FALSE(model.dimmingTestVisible());
    EXPECT_EQ(model.scrollBar().bound, -1);
}

// ---- expert mode and language ---------------------------------------------------------------

struct ModeCase {
    const char* name;
    bool expert;
    bool german;
    // Fed into Check 254 before loading.
    bool forwardingOk; // Check 254
};

class ExpertMode : public DialogModel, public ::testing::WithParamInterface<ModeCase> {};

// Check 239 is the expert switch. Checks 215, 216, 255 and 256 start on, so the test can see which
// of them the opening turns off or hides.
TEST_P(ExpertMode, ShowsOnlyWhatTheModeAndLanguageAllow) {
    const ModeCase& c = GetParam();
    tables.setCheck(239, c.expert);
    tables.setCheck(254, c.forwardingOk);
    tables.setCheck(215, true);
    tables.setCheck(216, true);
    tables.setCheck(255, true);
    tables.setCheck(256, true);
    if (!c.german) language.languageName = "english";
    load();
    EXPECT_EQ(model.tabVisible(kExpertTab), c.expert);
    EXPECT_EQ(model.view(ControlKind::Check, 239).bold, !c.expert);
    for (const LayoutEntry& e : settingsLayout()) {
        // Check 255, Check 256 and Wert 255 are skipped here because their visibility also depends
        // on the language and on Check 254; they are checked one by one below.
        if (!e.expert || (e.kind == ControlKind::Check && (e.index == 255 || e.index == 256)) ||
            (e.kind == ControlKind::Wert && e.index == 255))
            continue;
        EXPECT_EQ(model.view(e.kind, e.index).visible, c.expert) << defaultCaption(e.kind, e.index);
    }
    EXPECT_FALSE(model.view(ControlKind::Check, 215).visible);
    EXPECT_FALSE(model.view(ControlKind::Check, 216).visible);
    EXPECT_FALSE(model.frameVisible(kHiddenFrame));
    EXPECT_FALSE(model.view(ControlKind::Check, 150).visible);
    // Check 228 is shown only while the language is German, whatever the mode.
    EXPECT_EQ(model.view(ControlKind::Check, 228).visible, c.german);
    EXPECT_EQ(model.view(ControlKind::Check, 255).visible, c.expert && c.german);
    EXPECT_EQ(model.view(ControlKind::Wert, 255).visible, c.expert && c.german);
    EXPECT_EQ(model.view(ControlKind::Check, 256).visible, c.expert && c.german && c.forwardingOk);
    EXPECT_EQ(model.view(ControlKind::Wert, 256).visible, true) << "the tracking user stays";

    // The entries the opening switched off stay off also after "Schliessen".
    model.applyOpeningResets(tables);
    EXPECT_FALSE(tables.checkOn(215));
    EXPECT_FALSE(tables.checkOn(216));
    EXPECT_EQ(tables.checkOn(256), c.german && c.forwardingOk);
    EXPECT_EQ(tables.checkOn(255), c.german);
}

// Five combinations; an English case without forwarding is not listed.
INSTANTIATE_TEST_SUITE_P(Table, ExpertMode,
                         ::testing::Values(ModeCase{"GermanExpert", true, true, true},
                                           ModeCase{"GermanPlain", false, true, true},
                                           ModeCase{"GermanExpertNoForwarding", true, true, false},
                                           ModeCase{"EnglishExpert", true, false, true},
                                           ModeCase{"EnglishPlain", false, false, true}),
                         ortavis::test::NameMember{});

// setCheck on 239 changes tab and box visibility at once, without a fresh load().
TEST_F(DialogModel, SwitchingTheExpertModeOnShowsTabSixAtOnce) {
    load();
    ASSERT_FALSE(model.tabVisible(kExpertTab));
    model.setCheck(239, true);
    EXPECT_TRUE(model.tabVisible(kExpertTab));
    EXPECT_TRUE(model.view(ControlKind::Wert, 13).visible);
    model.setCheck(239, false);
    EXPECT_FALSE(model.view(ControlKind::Wert, 13).visible);
}

// Options 203 and 204 take their captions from the language file's speech styles. 205 and 206 stay
// hidden, while 208 shows because a style above 1 exists. Reloading without a language file drops
// every Options_ section, so captions fall back to names such as "Check 60" and the style options
// hide.
TEST_F(DialogModel, SpeechStylesFollowTheLanguageFile) {
    load();
    EXPECT_EQ(model.view(ControlKind::Options, 203).caption, "Standard");
    EXPECT_EQ(model.view(ControlKind::Options, 204).caption, "Kurz");
    EXPECT_FALSE(model.view(ControlKind::Options, 205).visible);
    EXPECT_FALSE(model.view(ControlKind::Options, 206).visible);
    EXPECT_TRUE(model.view(ControlKind::Options, 208).visible) << "a style above 1 exists";
    model.load(tables, language, nullptr, limits);
    EXPECT_EQ(model.view(ControlKind::Check, 60).caption, "Check 60") << "no Options_ sections";
    EXPECT_FALSE(model.view(ControlKind::Options, 203).visible);
    EXPECT_FALSE(model.view(ControlKind::Options, 208).visible);
}

// ---- acceptance -----------------------------------------------------------------------------

TEST_F(DialogModel, TrafficDownloadNeedsTheAcceptanceOnce) {
    // Check 239 shows the expert boxes, and Check 201 starts off so the test can confirm that a
    // declined question does not turn touch operation on.
    tables.setCheck(254, true);
    tables.setCheck(239, true);
    tables.setCheck(201, false);
    int asked = 0;
    bool accept = false;
    load();
    // The question is a callback: the counter records how often the model asks, and accept
    // supplies the answer.
    model.setAcceptanceQuestion([&] {
        ++asked;
        return accept;
    });
    // Declined: 255 and 256 both stay off. Accepting on 256 then sets 256 and 257, and later
    // clicks on 255 do not ask again. Check 257 stays on while either 255 or 256 is on, and Wert
    // 255's enabled state follows Check 255.
    model.setCheck(255, true);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(model.check(255)) << "declined";
    EXPECT_FALSE(model.check(256));
    EXPECT_FALSE(model.check(201)) << "declining leaves touch operation alone";
    accept = true;
    model.setCheck(256, true);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(model.check(256));
    EXPECT_TRUE(model.check(257));
    model.setCheck(255, true);
    EXPECT_EQ(asked, 2) << "accepted once is enough";
    EXPECT_TRUE(model.view(ControlKind::Wert, 255).enabled);
    model.setCheck(255, false);
    EXPECT_TRUE(model.check(257)) << "256 is still on";
    model.setCheck(256, false);
    EXPECT_FALSE(model.check(257));
    EXPECT_FALSE(model.view(ControlKind::Wert, 255).enabled);
}

// ---- number entry ---------------------------------------------------------------------------

TEST_F(DialogModel, ScrollBarRunsFromTheMaximumAtTheTop) {
    // The bar for Wert 10 runs from 400 at the top down to 60, starting at the value 200. One
    // wheel step adds the large step of 17, giving 217. Twenty more steps would pass 400, so the
    // value stops at 400; scrollTo(60) then sets the bottom.
    load();
    model.focusWert(10);
    const auto& bar = model.scrollBar();
    EXPECT_EQ(bar.bound, 10);
    EXPECT_TRUE(bar.enabled);
    EXPECT_DOUBLE_EQ(bar.min, 400);
    EXPECT_DOUBLE_EQ(bar.max, 60);
    EXPECT_DOUBLE_EQ(bar.largeStep, 17);
    EXPECT_DOUBLE_EQ(bar.position, 200);
    model.wheel(+1);
    EXPECT_EQ(model.wert(10), "217");
    for (int i = 0; i < 20; ++i) model.wheel(+1);
    EXPECT_EQ(model.wert(10), "400") << "kept within the range";
    model.scrollTo(60);
    EXPECT_EQ(model.wert(10), "60");
}

// One stepping case: the box, its starting text, the step and the text expected afterwards.
struct StepCase {
    const char* name;
    int index;
    std::string text;
    int delta;
    std::string expected;
};

class NumberStep : public DialogModel, public ::testing::WithParamInterface<StepCase> {};

// stepWert adds the delta and keeps the decimal separator the text already uses. It ignores the
// range, so 400 becomes 401, and it leaves text that is not a number unchanged.
TEST_P(NumberStep, UpAndDownChangeTheNumberByOne) {
    load();
    model.setWert(GetParam().index, GetParam().text);
    model.stepWert(GetParam().index, GetParam().delta);
    EXPECT_EQ(model.wert(GetParam().index), GetParam().expected);
}

// For example, "87,5" plus 1 gives "88,5" with its comma, and "87.25" minus 1 gives "86.25" with
// its point.
INSTANTIATE_TEST_SUITE_P(Table, NumberStep,
                         ::testing::Values(StepCase{"Whole", 10, "200", +1, "201"},
                                           StepCase{"Comma", 245, "87,5", +1, "88,5"},
                                           StepCase{"Point", 245, "87.25", -1, "86.25"},
                                           StepCase{"BeyondTheRangeStill", 10, "400", +1, "401"},
                                           StepCase{"NoRangeStill", 13, "50", -1, "49"},
                                           StepCase{"NotANumber", 211, "4800,n,8,1", +1,
                                                    "4800,n,8,1"}),
                         ortavis::test::NameMember{});

// ---- OK -------------------------------------------------------------------------------------

struct RefuseCase {
    const char* name;
    int index;
    std::string text;
    // State of Check 239 before loading.
    bool expert;
    std::string message; // empty: taken
};

class OkCheck : public DialogModel, public ::testing::WithParamInterface<RefuseCase> {};

// check(language) returns the first refused box, or nothing. The refusal names the box, the tab
// holding it in the layout, and the message built from templates 40 to 42.
TEST_P(OkCheck, RefusesTheFirstBoxTheTableCannotTake) {
    const RefuseCase& c = GetParam();
    tables.setCheck(239, c.expert);
    load();
    model.setWert(c.index, c.text);
    auto refusal = model.check(language);
    if (c.message.empty()) {
        EXPECT_FALSE(refusal.has_value()) << refusal->message;
        return;
    }
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->index, c.index);
    EXPECT_EQ(refusal->tab, layoutEntry(ControlKind::Wert, c.index)->tab);
    EXPECT_EQ(refusal->message, c.message);
}

// Wert 13 holding "abc" is accepted while expert mode is off and refused once it is on, so hidden
// boxes escape the check. A comma frequency and "X" as time zone are accepted. The tab character
// in the baud text is refused with template 42 and a limit of 1023.
INSTANTIATE_TEST_SUITE_P(
    Table, OkCheck,
    ::testing::Values(RefuseCase{"SpeedometerBelowRange", 10, "5", false,
                                 "\x84Maximaler Tachowert\x93: 5 liegt nicht zwischen 60 und 400."},
                      RefuseCase{"CountdownLetters", 213, "abc", false,
                                 "\x84Sek. bis Men\xfc ausgeblendet wird\x93: \x84"
                                 "abc\x93 ist keine Zahl."},
                      RefuseCase{"UploadLinesZero", 260, "0", false,
                                 "\x84Werten\x93: 0 liegt nicht zwischen 1 und 3600."},
                      RefuseCase{"TimeZoneX", 214, "X", false, ""},
                      RefuseCase{"FrequencyComma", 245, "101,3", false, ""},
                      RefuseCase{"ControlCharacter", 211, "4800\tn", false,
                                 "\x84"
                                 "Baudrate\x93: h\xf6"
                                 "chstens 1023 Zeichen."},
                      RefuseCase{"HiddenBoxNotChecked", 13, "abc", false, ""},
                      RefuseCase{"ExpertBoxChecked", 13, "abc", true,
                                 "\x84VFak\x93: \x84"
                                 "abc\x93 ist keine Zahl."}),
    ortavis::test::NameMember{});

// Selecting 200 clears 201 and 202 of its group, while 225 stays set because 226 belongs to
// another group. values() holds one werte entry per Wert entry in the layout.
TEST_F(DialogModel, ValuesCarryEveryControlAndTheOptionGroupsStayExclusive) {
    load();
    model.selectOption(200);
    model.selectOption(221);
    model.selectOption(226);
    const auto v = model.values();
    EXPECT_TRUE(v.options.at(200));
    EXPECT_FALSE(v.options.at(201));
    EXPECT_FALSE(v.options.at(202));
    EXPECT_TRUE(v.options.at(221));
    EXPECT_TRUE(v.options.at(226));
    EXPECT_TRUE(v.options.at(225)) << "another program's group is untouched";
    EXPECT_EQ(v.werte.size(),
              static_cast<std::size_t>(
                  std::count_if(settingsLayout().begin(), settingsLayout().end(),
                                [](const LayoutEntry& e) { return e.kind == ControlKind::Wert; })));
}

// Button 24 opens a folder choice titled "Garmin Folder". Taking a path writes it to Wert 120 and
// checks 118, while an empty path counts as cancelled and changes nothing. Button 23 offers a
// choice only while a program box has focus, and presets the text before the first space.
TEST_F(DialogModel, FileChoicesGoToTheirBoxes) {
    load();
    auto garmin = model.fileChoice(24, "/app");
    ASSERT_TRUE(garmin);
    EXPECT_EQ(garmin->kind, FileChoice::Kind::Folder);
    EXPECT_EQ(garmin->title, "Garmin Folder");
    tables.setCheck(118, false);
    model.setCheck(118, false);
    model.takeChoice(*garmin, "/maps/garmin");
    EXPECT_EQ(model.wert(120), "/maps/garmin");
    EXPECT_TRUE(model.check(118));
    model.takeChoice(*garmin, "");
    EXPECT_EQ(model.wert(120), "/maps/garmin") << "cancelled";

    EXPECT_FALSE(model.fileChoice(23, "/app")) << "no program box bound";
    model.setWert(252, "/usr/bin/navit /fullscreen");
    model.focusWert(252);
    auto program = model.fileChoice(23, "/app");
    ASSERT_TRUE(program);
    EXPECT_EQ(program->preset, "/usr/bin/navit");
    EXPECT_EQ(model.fileChoice(22, "/app")->folder, "/app/Design");
    EXPECT_EQ(model.fileChoice(22, "/app")->filter, "Skin (*.vmd *.VMD)");
    EXPECT_EQ(model.fileChoice(20, "/app")->filter, "Picture (*.jpg *.png *.bmp *.gif)");
    EXPECT_EQ(model.soundChoice(223)->filter, "Soundfile (*.wav)");
}

// Check 80 is enabled only while the file named in Wert 50 exists, as the setFileExists predicate
// reports. When the file is gone it is also unchecked. missingFiles, given a predicate that finds
// nothing, reports only Wert 50 here.
TEST_F(DialogModel, NightSkinBoxDecidesWhetherItCanLoadByItself) {
    tables.setCheck(80, true);
    load();
    model.setFileExists([](const std::string& name) { return name == "Nacht.vmd"; });
    model.setWert(50, "Nacht.vmd");
    EXPECT_TRUE(model.view(ControlKind::Check, 80).enabled);
    EXPECT_TRUE(model.check(80));
    model.setWert(50, "Weg.vmd");
    EXPECT_FALSE(model.view(ControlKind::Check, 80).enabled);
    EXPECT_FALSE(model.check(80));
    EXPECT_EQ(model.missingFiles([](const std::string&) { return false; }), (std::vector<int>{50}));
}

} // namespace
