/*
 * Tests the settings dialog FEinst by driving it through Qt with real clicks and keys. The fixture
 * builds an application folder in a temporary directory from the shipped language file and program
 * INI, and points the registry and config locations there through environment variables. It also
 * installs scripted prompts and loads the language and the default settings into the global
 * tables. Each test opens an 800 x 480 dialog and checks widget geometry and visibility, the
 * settings tables, the files written and the prompt texts shown. TearDown restores the global
 * state so that no test sees another's changes.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include "base/app_state.h"
#include "base/atomic_file.h"
#include "base/debug_log.h"
#include "base/qt_text.h"
#include "core/language.h"
#include "core/language_file.h"
#include "core/menu_model.h"
#include "core/prompts.h"
#include "core/settings_index.h"
#include "core/settings_store.h"
#include "dialogs/ui/feinst.h"
#include "gps/formats.h"
#include "ortavis_paths.h"
#include "platform/registry.h"
#include "platform/secret_store.h"
#include "support/case_names.h"
#include "support/scoped_env.h"
#include "support/shipped_data.h"
#include "support/temp_dir.h"

using namespace ortavis::core;
namespace dlg = ortavis::dialogs;
using ortavis::dialogs::FEinst;
using ortavis::test::ScopedEnv;
using ortavis::test::TempDir;

namespace {

using ortavis::test::shippedData;

// An AppDir with the shipped language file (German or English as Standard.lng) and program INI,
// the registry and the secrets in a folder of the test, and a dialog of 800 x 480.
class SettingsWindow : public ::testing::Test {
protected:
    // Declared first because members are built in declaration order, so the ScopedEnv lines below
    // can already use its paths.
    TempDir dir;
    ScopedEnv registry{"ORTAVIS_REGISTRY", dir.file("registry.ini").c_str()};
    ScopedEnv config{"XDG_CONFIG_HOME", dir.file("config").c_str()};
    ScriptedPrompts script;
    // Copied when the fixture is constructed, before SetUp changes the globals, so TearDown can
    // put back exactly what was there.
    AppState savedApp = app();
    LanguageTable savedLanguage = language();

    void SetUp() override { useLanguage("Standard.lng"); }
    void TearDown() override {
        // Cleared first because the global prompt pointer refers to the member script, which is
        // destroyed right after TearDown.
        setPrompts(nullptr);
        app() = savedApp;
        language() = savedLanguage;
        settings() = SettingsTables{};
    }
    void useLanguage(const std::string& file) {
        // Any language is written under the name Standard.lng so that standardLanguageFile() finds
        // it; a second call overwrites the German file.
        dir.write("Data/Language/Standard.lng", shippedData("Data/Language/" + file));
        dir.write("Ortavis.ini", shippedData("Ortavis.ini"));
        app().appDir = dir.path();
        app().programName = "Ortavis";
        app().debugMode = true;
        app().startupRunning = false;
        setPrompts(&script);
        OpenLanguage(standardLanguageFile(), language(), menuModel());
        // Defaults are loaded after the language is opened, and both happen before open(), so the
        // dialog shows these tables.
        loadSettingsDefaults(settings());
    }
    std::unique_ptr<FEinst> open() {
        auto d = std::make_unique<FEinst>(nullptr);
        // Closing through Button_4 or ok() only hides the dialog; with delete-on-close Qt would
        // free it while the unique_ptr still owns it.
        d->setAttribute(Qt::WA_DeleteOnClose, false);
        d->placeWithin(QRect(0, 0, 800, 480), QRect(0, 0, 800, 480));
        d->show();
        // Lets show and layout events run so that sizes and positions are final before anything is
        // measured.
        QApplication::processEvents();
        return d;
    }
    // Returns nullptr when no child has that name and type, which the tests catch with ASSERT_NE.
    template <typename W> W* find(FEinst& d, const QString& name) { return d.findChild<W*>(name); }
};

// The editing controls and captions of one page that the user can see.
std::vector<QWidget*> visibleControls(QScrollArea* page) {
    std::vector<QWidget*> out;
    // findChildren searches recursively, so controls nested in group widgets count as well; being
    // visible relative to the content widget ignores whether this page is the current tab.
    for (QWidget* w : page->widget()->findChildren<QWidget*>()) {
        const QString n = w->objectName();
        const bool control = n.startsWith("Check_") || n.startsWith("Options_") ||
                             n.startsWith("Wert_") || n.startsWith("Label_") ||
                             n.startsWith("Farb") || n.startsWith("Button_") ||
                             n.startsWith("SSound_");
        if (control && w->isVisibleTo(page->widget())) out.push_back(w);
    }
    return out;
}

int textWidthNeeded(QWidget* w) {
    // A button's size hint includes its check or radio indicator, so a box is narrower than this
    // only if its caption is cut; other widget kinds, such as line edits, need 0 and always pass.
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->sizeHint().width();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text().isEmpty() ? 0 : l->fontMetrics().horizontalAdvance(l->text());
    return 0;
}

struct TabCase {
    // Labels the instance in the test name; language is a file under Data/Language and expert sets
    // Check 239.
    const char* name;
    const char* language;
    bool expert;
};

class SettingsPage : public SettingsWindow, public ::testing::WithParamInterface<TabCase> {};

TEST_P(SettingsPage, EveryControlFitsAt800x480WithoutOverlapAndShowsItsText) {
    // Standard.lng is already loaded by SetUp, so only other languages reload.
    if (std::string(GetParam().language) != "Standard.lng") useLanguage(GetParam().language);
    // Check 239 is expert mode, which shows one more tab (7 instead of 6, see the end of the
    // test).
    settings().setCheck(239, GetParam().expert);
    auto d = open();
    ASSERT_EQ(d->size(), QSize(800, 480));
    const QRect inside = d->rect();
    // The help text, scroll bar and bottom buttons must lie wholly inside the 800 x 480 rectangle.
    for (const char* fixed : {"THilfe", "VScroll", "Button_0", "Button_4", "Button_5"}) {
        auto* w = find<QWidget>(*d, fixed);
        ASSERT_NE(w, nullptr) << fixed;
        EXPECT_TRUE(w->isVisible()) << fixed;
        EXPECT_TRUE(inside.contains(QRect(w->mapTo(d.get(), QPoint(0, 0)), w->size()))) << fixed;
    }
    EXPECT_TRUE(d->tabs()->usesScrollButtons());
    int tabsShown = 0;
    for (int tab = 0; tab < d->tabs()->count(); ++tab) {
        // Hidden tabs are neither measured nor counted.
        if (!d->tabs()->isTabVisible(tab)) continue;
        ++tabsShown;
        d->tabs()->setCurrentIndex(tab);
        QApplication::processEvents();
        QScrollArea* page = d->page(tab);
        const auto controls = visibleControls(page);
        EXPECT_FALSE(controls.empty()) << "tab " << tab;
        std::vector<std::pair<QRect, QString>> placed;
        for (QWidget* w : controls) {
            // Margins of 0 scroll just far enough for the control to fit; the next check requires
            // it to fit wholly inside the viewport.
            page->ensureWidgetVisible(w, 0, 0);
            QApplication::processEvents();
            const QRect r(w->mapTo(d.get(), QPoint(0, 0)), w->size());
            EXPECT_TRUE(inside.contains(r)) << w->objectName().toStdString() << " on tab " << tab;
            EXPECT_TRUE(QRect(QPoint(0, 0), page->viewport()->size())
                            .contains(QRect(w->mapTo(page->viewport(), QPoint(0, 0)), w->size())))
                << w->objectName().toStdString() << " not scrolled into view";
            EXPECT_GE(w->width(), textWidthNeeded(w))
                << w->objectName().toStdString() << " cuts its text";
            // Overlap is compared in content coordinates, because scrolling moves controls
            // relative to the viewport between iterations.
            const QRect inContent(w->mapTo(page->widget(), QPoint(0, 0)), w->size());
            for (const auto& [other, name] : placed)
                EXPECT_FALSE(other.intersects(inContent))
                    << w->objectName().toStdString() << " overlaps " << name.toStdString();
            placed.push_back({inContent, w->objectName()});
        }
    }
    // Counts only the visible tabs: 7 in expert mode, otherwise 6.
    EXPECT_EQ(tabsShown, GetParam().expert ? 7 : 6);
}

// English runs only in expert mode; the two German cases cover both tab counts.
INSTANTIATE_TEST_SUITE_P(Table, SettingsPage,
                         ::testing::Values(TabCase{"German", "Standard.lng", false},
                                           TabCase{"GermanExpert", "Standard.lng", true},
                                           TabCase{"EnglishExpert", "English.lng", true}),
                         ortavis::test::NameMember{});

TEST_F(SettingsWindow, EnglishHidesTheGermanOnlyBoxes) {
    useLanguage("English.lng");
    settings().setCheck(239, true);
    settings().setCheck(254, true);
    auto d = open();
    for (const char* name : {"Check_228", "Check_255", "Check_256", "Wert_255", "Check_150"}) {
        auto* w = find<QWidget>(*d, name);
        ASSERT_NE(w, nullptr) << name;
        // Checked relative to the dialog, so a box on a page that is not current still counts as
        // shown unless its own rule hides it.
        EXPECT_FALSE(w->isVisibleTo(d.get())) << name;
    }
    EXPECT_EQ(find<QCheckBox>(*d, "Check_60")->text(), "Show speedometer");
    EXPECT_EQ(find<QPushButton>(*d, "Button_4")->text(), "Close");
}

TEST_F(SettingsWindow, ClickingABoxRunsItsRule) {
    // With touch operation off, Check_212 starts disabled; the click must enable it.
    settings().setCheck(201, false);
    auto d = open();
    auto* touch = find<QCheckBox>(*d, "Check_201");
    auto* menu = find<QCheckBox>(*d, "Check_212");
    EXPECT_FALSE(menu->isEnabled());
    d->tabs()->setCurrentIndex(0);
    d->page(0)->ensureWidgetVisible(touch);
    // Clicks 8 px from the left edge at mid-height, which lands on the check indicator.
    QTest::mouseClick(touch, Qt::LeftButton, {}, QPoint(8, touch->height() / 2));
    EXPECT_TRUE(touch->isChecked());
    EXPECT_TRUE(menu->isEnabled());
    auto* expert = find<QCheckBox>(*d, "Check_239");
    EXPECT_TRUE(expert->font().bold());
    // Switching expert mode on makes tab 6 visible and takes the bold off the box's font.
    QTest::mouseClick(expert, Qt::LeftButton, {}, QPoint(8, expert->height() / 2));
    EXPECT_TRUE(d->tabs()->isTabVisible(6));
    EXPECT_FALSE(expert->font().bold());
}

TEST_F(SettingsWindow, RefusedValueSavesNothingAndShowsItsBox) {
    // Something stored earlier, so the file exists and must stay byte for byte.
    settings().setCheck(60, false);
    // Creates registry.ini so there is a file whose bytes must survive the refused OK.
    ASSERT_TRUE(storeUserChanges({{SettingsTable::Check, 60}}));
    const std::string before = dir.read("registry.ini");
    auto d = open();
    d->tabs()->setCurrentIndex(0);
    auto* maxSpeed = find<QLineEdit>(*d, "Wert_10");
    auto* offline = find<QCheckBox>(*d, "Check_155");
    // An unrelated change made before the refusal, to show that a refused OK takes nothing at all.
    offline->click();
    maxSpeed->setFocus();
    maxSpeed->selectAll();
    // "5" is below the range 60 to 400, so OK refuses, the dialog stays open and the box's tab (2)
    // becomes current with focus on the box.
    QTest::keyClicks(maxSpeed, "5");
    QTest::mouseClick(find<QPushButton>(*d, "Button_0"), Qt::LeftButton);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(dir.read("registry.ini"), before);
    EXPECT_FALSE(settings().checkOn(155)) << "nothing taken into the tables either";
    EXPECT_EQ(d->tabs()->currentIndex(), 2);
    EXPECT_TRUE(maxSpeed->hasFocus());
    EXPECT_FALSE(maxSpeed->styleSheet().isEmpty()) << "the box is marked";
    ASSERT_FALSE(script.shown().empty());
    EXPECT_EQ(script.shown().back().text,
              "\x84Maximaler Tachowert\x93: 5 liegt nicht zwischen 60 und 400.");

    // Put right, OK saves and closes.
    maxSpeed->selectAll();
    // 250 lies inside 60 to 400, so this OK stores both the value and the earlier Check 155.
    QTest::keyClicks(maxSpeed, "250");
    QTest::mouseClick(find<QPushButton>(*d, "Button_0"), Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(settings().wert(10), "250");
    EXPECT_TRUE(settings().checkOn(155));
    EXPECT_EQ(
        ortavis::platform::RegistryReadText(ortavis::platform::RegistryRoot::HKEY_CURRENT_USER,
                                            ortavis::platform::programKey("Werte"), "10"),
        "250");
}

TEST_F(SettingsWindow, EveryShippedRangeIsEnforced) {
    auto ini = cachedIniFile(programIniPath());
    const WertLimits limits = readWertLimits(ini.get());
    // Guards against an INI read that yields few or no ranges, which would let the loop pass
    // without testing anything.
    ASSERT_GE(limits.range.size(), 40u);
    auto d = open();
    for (const auto& [index, range] : limits.range) {
        // Ranges for values that the dialog does not lay out are skipped.
        if (!ortavis::dialogs::layoutEntry(dlg::ControlKind::Wert, index)) continue;
        SCOPED_TRACE("Werte " + std::to_string(index));
        ASSERT_LT(range.first, range.second);
        const std::string original = d->model().wert(index);
        // One below the lower bound must be refused and reported for this same index.
        d->model().setWert(index, ortavis::gps::plainNumber(range.first - 1));
        settings().setCheck(239, true);
        d->model().setCheck(239, true);
        auto refusal = d->model().check(language());
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->index, index);
        // The upper bound itself is accepted, so ranges include their top value; for example 400
        // passes for Werte 10.
        d->model().setWert(index, ortavis::gps::plainNumber(range.second));
        EXPECT_FALSE(d->model().check(language()).has_value());
        // Restored so that the next index's check does not report this value instead.
        d->model().setWert(index, original);
    }
}

TEST_F(SettingsWindow, ThePasswordIsMaskedAndReachesNoFileButTheSecretStore) {
    const std::string password = "Geheim-4711";
    auto d = open();
    auto* box = find<QLineEdit>(*d, "Wert_257");
    EXPECT_EQ(box->echoMode(), QLineEdit::Password);
    box->setFocus();
    // Typed into a password box, so the text is masked on screen.
    QTest::keyClicks(box, QString::fromStdString(password));
    find<QLineEdit>(*d, "Wert_256")->setFocus();
    QTest::keyClicks(find<QLineEdit>(*d, "Wert_256"), "anna");
    // Button_5 applies without closing; the password goes to the secret store under "tracking".
    QTest::mouseClick(find<QPushButton>(*d, "Button_5"), Qt::LeftButton);
    EXPECT_TRUE(d->isVisible()) << "\xdc"
                                   "bernehmen stays open";
    EXPECT_EQ(ortavis::platform::readSecret("tracking").value, password);
    ASSERT_TRUE(ortavis::platform::exportRegistryTree(dir.file("Settings.reg")));
    // The password may appear in none of the registry file, the exported tree or the debug log.
    for (const char* file : {"registry.ini", "Settings.reg", "DebugLog.Txt"}) {
        const std::string text = dir.read(file);
        EXPECT_EQ(text.find(password), std::string::npos) << file;
    }
    // The user name does reach registry.ini, so the file was in fact written.
    EXPECT_NE(dir.read("registry.ini").find("anna"), std::string::npos);
}

TEST_F(SettingsWindow, ColourAndFileChoicesGoThroughThePrompts) {
    auto d = open();
    d->tabs()->setCurrentIndex(2);
    // Answer of the scripted colour prompt: 0x0000FF, which the swatch shows as QColor(255, 0, 0),
    // so the lowest byte is red.
    script.answerColour(0x0000FF);
    auto* needle = find<QLabel>(*d, "Farbtext_5");
    d->page(2)->ensureWidgetVisible(needle);
    QTest::mouseClick(needle, Qt::LeftButton);
    EXPECT_EQ(d->model().farbe(5), 0x0000FFu);
    const QImage pixels = find<QLabel>(*d, "Farb_5")->grab().toImage();
    EXPECT_EQ(pixels.pixelColor(pixels.width() / 2, pixels.height() / 2), QColor(255, 0, 0));

    script.answerChoice(dir.file("gone.wav"));
    find<QPushButton>(*d, "SSound_222")->click();
    EXPECT_EQ(find<QLineEdit>(*d, "Wert_222")->text().toStdString(), dir.file("gone.wav"));
    // The file prompt must offer the sound filter.
    EXPECT_NE(script.shown().back().text.find("Soundfile (*.wav)"), std::string::npos);
    // The file is gone by OK: saved anyway, with a checkpoint.
    EXPECT_TRUE(d->ok());
    EXPECT_EQ(settings().wert(222), dir.file("gone.wav"));
    EXPECT_NE(dir.read("DebugLog.Txt").find("file of Werte 222 not found"), std::string::npos);
}

TEST_F(SettingsWindow, CloseKeepsTheTablesAndRemembersTheTab) {
    auto d = open();
    d->tabs()->setCurrentIndex(3);
    find<QCheckBox>(*d, "Check_204")->click();
    QTest::mouseClick(find<QPushButton>(*d, "Button_4"), Qt::LeftButton);
    // Close discards the click on Check 204 and never creates registry.ini, yet the current tab is
    // kept in the static lastTab().
    EXPECT_FALSE(settings().checkOn(204));
    EXPECT_EQ(FEinst::lastTab(), 3);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("registry.ini"))));
}

// With touch operation on, every box a finger hits is at least 40 px high (and the pages follow a
// finger, see FingerSizing); without it the controls keep their own heights.
TEST_F(SettingsWindow, TouchOperationGivesControlsAFingersHeight) {
    for (const bool touch : {false, true}) {
        settings().setCheck(ortavis::check::kTouchscreen, touch);
        // A new dialog per pass; the previous one is freed when d leaves scope at the end of the
        // iteration.
        auto d = open();
        const QCheckBox* box = find<QCheckBox>(*d, "Check_204");
        EXPECT_EQ(box->minimumHeight() >= 40, touch);
    }
}

} // namespace
