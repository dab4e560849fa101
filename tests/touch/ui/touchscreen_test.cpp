/*
 * Drives the touch menu end to end on a real widget tree. TouchWindowTest builds an 800x480 main
 * window with the dashboard and its shipped skin, a TouchMenuController and a simulated touch
 * device. It also sets the settings, menu model, language cells, clock and application directory
 * so that taps produce predictable pages. Tests tap dashboard controls or menu cells through
 * tap(), then inspect touchMenuState(), the menu window's buttons, pixels, mask and position, the
 * settings and registry, and DebugLog.Txt in the temporary directory. The manual clock and
 * autoexitTick() step the countdown and fade without waiting, and QPointer confirms deletions once
 * posted deletions are flushed.
 */
#include <memory>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include "base/app_state.h"
#include "base/clock.h"
#include "core/language.h"
#include "core/menu_commands.h"
#include "core/menu_model.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "gps/ui/dashboard.h"
#include "platform/registry.h"
#include "support/case_names.h"
#include "support/process_records.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "touch/touch_appearance.h"
#include "touch/ui/touchscreen.h"

using namespace ortavis;
using namespace ortavis::touch;

namespace {

// A main window of 800x480 with the dashboard, the touch menu over it, and a touch screen.
class TouchWindowTest : public ::testing::Test {
protected:
    // Declared before every other member, so it is built first and torn down last.
    test::ProcessRecords m_records; // every process-wide record comes back after the test
    // Order matters here. The directory, clock, settings and menus are set before any widget
    // exists, and the controller is made only after the window is shown and skinned, because it is
    // given that window.
    void SetUp() override {
        // The real directory is saved for TearDown. Pointing appDir at the temporary directory is
        // what makes the tests find DebugLog.Txt there and the menu read Touchmenu.ini from there.
        m_appDir = core::app().appDir;
        core::app().appDir = m_dir.path();
        core::app().embedded = false;
        core::app().graphicsMode = core::GraphicsMode::Best;
        // The manual clock replaces the real one, so waits inside the fade advance tickMs()
        // instead of sleeping.
        core::setClock(&m_clock);
        core::loadSettingsDefaults(core::settings());
        // Checks 201 and 212 are the switches the open cases vary as touchOn and menuOn.
        core::settings().setCheck(201, true);
        core::settings().setCheck(212, true);
        core::settings().setCheck(150, false); // as the start sequence leaves it
        // The menu model is process-wide. Its current value is copied out here, replaced by the
        // built-in menus, and put back in TearDown.
        m_menus = core::menuModel();
        core::menuModel() = core::builtInMenus();
        // Disables several entries of Menu, so the pages contain buttons that refuse taps.
        for (int i : {2, 4, 5, 7, 8, 9, 10, 13}) core::menuModel().setEnabled("Menu", i, false);
        // Fixed captions for the buttons and texts the pages draw.
        core::language().buttons[4] = "Schlie\xdf"
                                      "en";
        core::language().setCell(core::LanguageTable::Text, 81, "Hauptmen\xfc");
        core::language().setCell(core::LanguageTable::Text, 80, "Tag / Nacht");
        // Clears any page state left by an earlier test before the window exists.
        touchMenuState() = {};
        m_main = std::make_unique<QMainWindow>();
        m_dashboard = new gps::Dashboard(m_main.get());
        m_main->setCentralWidget(m_dashboard);
        m_main->menuBar()->addAction("Info"); // the reduced menu bar stays on screen
        m_main->resize(800, 480);
        m_main->show();
        // The dashboard controls the tests tap come from this skin, so a failed load stops the
        // test here.
        ASSERT_TRUE(m_dashboard->applySkin(SHIPPED_DATA_DIR "/Design/Ortavis.vmd"));
        m_controller = std::make_unique<TouchMenuController>(m_main.get());
        // The test owns the simulated touch screen; deleting it takes it off Qt's device list.
        m_device.reset(QTest::createTouchDevice());
    }
    // Tears down in reverse order of SetUp: the controller, then the main window it was given,
    // then the menu model, clock, directory and page state are restored.
    void TearDown() override {
        m_controller.reset();
        m_main.reset();
        core::menuModel() = m_menus;
        core::setClock(nullptr);
        core::app().appDir = m_appDir;
        touchMenuState() = {};
    }

    // Null until a page has been opened, so tests check it before use.
    Touchscreen* menu() const { return m_controller->window(); }

    // Sends a one-finger press and release at the same point, in widget coordinates and by default
    // at the widget's centre. It then processes events so that handlers and any page change have
    // run before the caller checks.
    void tap(QWidget* w, QPoint at = {}) {
        if (at.isNull()) at = w->rect().center();
        QTest::touchEvent(w, m_device.get()).press(0, at, w);
        QTest::touchEvent(w, m_device.get()).release(0, at, w);
        QApplication::processEvents();
    }

    // What the program logged in the temporary application directory.
    std::string debugLog() const { return m_dir.read("DebugLog.Txt"); }

    test::TempDir m_dir;
    // Initialised from m_dir, which must stay declared above it because members are built in
    // declaration order.
    test::ScopedEnv m_registry{"ORTAVIS_REGISTRY", (m_dir.path() + "/registry.ini").c_str()};
    core::ManualClock m_clock;
    std::string m_appDir;
    core::MenuModel m_menus;
    std::unique_ptr<QMainWindow> m_main;
    gps::Dashboard* m_dashboard = nullptr;
    std::unique_ptr<TouchMenuController> m_controller;
    std::unique_ptr<QPointingDevice> m_device;
};

// A dashboard control to tap and the switches in force, with the left page expected afterwards.
// The right page is expected to be 200 whenever the menu opens.
struct OpenCase {
    const char* name;
    const char* control;
    bool touchOn, menuOn;
    int leftPage;            // -1: the touch menu stays closed
    bool quickStart = false; // Check 150
};

// Instruments open page 0 and text labels page 190. With quick start on, a tap in the upper half
// starts the quick start screen instead of the menu, but labels still open their page.
const OpenCase kOpens[] = {
    {"InstrumentOpensTheMenuBar", "Anzeige_Tacho", true, true, 0},
    {"CompassOpensTheMenuBar", "Anzeige_Kompass", true, true, 0},
    {"LabelOpensTheLabelPage", "Uhrzeit", true, true, 190},
    {"RdsLineOpensTheLabelPage", "RDS_Info", true, true, 190},
    {"WithoutTouchOperationNothingOpens", "Anzeige_Tacho", false, true, -1},
    {"WithoutTheTouchMenuNothingOpens", "Anzeige_Tacho", true, false, -1},
    {"QuickStartScreenInsteadInTheUpperHalf", "Anzeige_Tacho", true, true, -1, true},
    {"QuickStartDoesNotTouchTheLabels", "Uhrzeit", true, true, 190, true},
};

class TouchOpens : public TouchWindowTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(TouchOpens, TapOnTheDashboardOpensThePage) {
    const OpenCase& c = GetParam();
    core::settings().setCheck(201, c.touchOn);
    core::settings().setCheck(212, c.menuOn);
    core::settings().setCheck(150, c.quickStart);
    QWidget* control = m_dashboard->control(c.control);
    ASSERT_TRUE(control);
    control->show();
    control->raise(); // the big speed figure lies on the speedometer
    // The top edge of the control; the quick start screen needs the upper half of the window.
    const QPoint at(control->width() / 2, 2);
    // The quick start cases only mean something if the tap point really lies in the upper half,
    // which is checked in main-window coordinates.
    if (c.quickStart) {
        ASSERT_LT(control->mapTo(m_main.get(), at).y(), m_main->height() / 2);
    }
    tap(control, at);
    // In the closed cases the log tells the quick start screen apart: StarteMenu appears exactly
    // when quick start was on.
    if (c.leftPage < 0) {
        // menu() may be null when nothing ever opened, so it is checked before isVisible.
        EXPECT_FALSE(menu() && menu()->isVisible());
        EXPECT_EQ(debugLog().find("StarteMenu") != std::string::npos, c.quickStart);
        return;
    }
    ASSERT_TRUE(menu());
    EXPECT_TRUE(menu()->isVisible());
    EXPECT_EQ(touchMenuState().leftPage, c.leftPage);
    EXPECT_EQ(touchMenuState().rightPage, 200);
}

INSTANTIATE_TEST_SUITE_P(Touch, TouchOpens, ::testing::ValuesIn(kOpens),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TouchWindowTest, TapAnywhereInTheCellRunsTheEntry) {
    // Opens the menu directly through the command layer instead of by tapping.
    core::openTouchMenu(0, -1);
    ASSERT_TRUE(menu());
    TouchLabel* info = menu()->button(15);
    ASSERT_TRUE(info);
    // The cell reaches far beyond the caption's text: a finger at its right end still hits.
    EXPECT_GT(info->width(), 300);
    // A tap three pixels inside the bottom right corner, far from the caption text, must still run
    // button 15's entry, which switches the right page to 170.
    tap(info, QPoint(info->width() - 3, info->height() - 3));
    EXPECT_EQ(touchMenuState().rightPage, 170);
    // Button 176 belongs to the new right page, so its presence shows the page was rebuilt.
    ASSERT_TRUE(menu()->button(176));
    EXPECT_FALSE(menu()->button(2)->isEnabled());
    // A tap on a disabled entry does nothing.
    tap(menu()->button(2));
    EXPECT_EQ(touchMenuState().rightPage, 170);
}

TEST_F(TouchWindowTest, LabelPageRunsTheLabelMenuOnTheDashboard) {
    QWidget* clock = m_dashboard->control("Uhrzeit");
    clock->show();
    ASSERT_TRUE(m_dashboard->skin().find("Uhrzeit"));
    // The flag is read before the tap, so the test works whatever the skin stores.
    const bool before = m_dashboard->skin().find("Uhrzeit")->transparent;
    tap(clock);
    ASSERT_TRUE(menu() && menu()->button(195));
    tap(menu()->button(195)); // "Transparent"
    EXPECT_NE(m_dashboard->skin().find("Uhrzeit")->transparent, before);
    // The rebuilt page shows the new state: the check mark follows the background.
    ASSERT_TRUE(menu()->button(195));
    // After the toggle, entry 5 of MTMaus is checked exactly when the label is transparent, and
    // button 194 is enabled exactly when it is not.
    EXPECT_EQ(core::menuModel().element("MTMaus", 5)->checked, !before);
    EXPECT_EQ(menu()->button(194)->isEnabled(), before);
}

TEST_F(TouchWindowTest, CommandOfAMissingWindowHidesTheMenuAndLeavesACheckpoint) {
    core::openTouchMenu(0, -1);
    // QPointer turns null once the window is deleted, which is how the deletion is observed below.
    QPointer<Touchscreen> window = menu();
    ASSERT_TRUE(window->button(208));
    // Button 208 runs an entry of MKarte whose window does not exist here. The menu hides and the
    // log records that no command was found.
    tap(window->button(208));
    EXPECT_FALSE(window->isVisible());
    EXPECT_NE(debugLog().find("No command for MKarte 2"), std::string::npos);
    // A tick on the hidden window leads to its deletion. Flushing DeferredDelete events carries
    // that out now instead of at the next event loop turn.
    window->autoexitTick();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
    EXPECT_EQ(touchMenuState().leftPage, kPageClosed);
}

TEST_F(TouchWindowTest, HighlightedEntryAndCountdownLineByPixel) {
    // Wert 213 set to 8 gives the countdown eight ticks: the closing test shows the window
    // surviving eight ticks and going on the ninth.
    core::settings().setWert(213, "8");
    // Marks an entry checked before opening. The page is expected to draw button 207's caption in
    // yellow.
    core::menuModel().setChecked("MPOI", 2, true);
    core::openTouchMenu(0, -1);
    Touchscreen* w = menu();
    ASSERT_TRUE(w->button(207));
    // grab() renders the window into an image, so colours can be compared pixel by pixel.
    QImage shot = w->grab().toImage();
    // Some pixel of the mini display's caption is yellow, none of "Info" is.
    auto hasColour = [&](const QRect& r, QColor c) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (shot.pixelColor(x, y) == c) return true;
        return false;
    };
    EXPECT_TRUE(hasColour(w->button(207)->geometry(), QColor(255, 255, 0)));
    EXPECT_FALSE(hasColour(w->button(15)->geometry(), QColor(255, 255, 0)));
    EXPECT_TRUE(hasColour(w->button(15)->geometry(), QColor(255, 255, 255)));

    // The countdown line is sampled 3 pixels below the bottom of the Beenden control.
    const QRect close = w->control("Beenden")->geometry();
    const int lineY = close.bottom() + 3;
    // After 4 of 8 ticks, half the countdown, the line is expected yellow at a quarter of the
    // width and black at three quarters.
    for (int i = 0; i < 4; ++i) w->autoexitTick();
    shot = w->grab().toImage();
    EXPECT_EQ(shot.pixelColor(close.left() + close.width() / 4, lineY), QColor(255, 255, 0));
    EXPECT_EQ(shot.pixelColor(close.left() + close.width() * 3 / 4, lineY), QColor(0, 0, 0));
}

TEST_F(TouchWindowTest, ClosesNineTicksAfterOpeningAndFadesOut) {
    core::settings().setWert(213, "8");
    core::openTouchMenu(0, -1);
    QPointer<Touchscreen> w = menu();
    // Ticks 1 to 8 must leave the window open. The tick number is streamed on failure.
    for (int tick = 1; tick <= 8; ++tick) {
        w->autoexitTick();
        ASSERT_TRUE(w && w->isVisible()) << tick;
    }
    // The ninth tick fades out before closing, and the elapsed manual time measures the fade.
    const std::int64_t before = m_clock.tickMs();
    w->autoexitTick();
    // The fade waits 10 ms per step of 10 from the opacity 220 down.
    EXPECT_EQ(m_clock.tickMs() - before, 220);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
    EXPECT_EQ(touchMenuState().leftPage, kPageClosed);
}

TEST_F(TouchWindowTest, BarCutsOutItsKeyColourAndStoresWhereItWasDragged) {
    core::openTouchMenu(0, -1);
    Touchscreen* w = menu();
    // T_Minim shrinks the menu to a bar 53 pixels high that shows the program symbol.
    tap(w->control("T_Minim"));
    ASSERT_TRUE(touchMenuState().barMode);
    TouchLabel* symbol = w->control("T_ProgSymbol");
    ASSERT_TRUE(symbol->isVisible());
    EXPECT_EQ(w->height(), 53);
    // The mask keeps the program symbol's drawn pixels and nothing of the key-coloured back.
    const QRegion mask = w->mask();
    EXPECT_FALSE(mask.isEmpty());
    // The top-left corner is key-coloured background, so the mask leaves it out.
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_TRUE(mask.intersects(symbol->geometry()));

    const QPoint start = w->pos();
    // A press at (5,5), a move to (45,35) and a release there make a drag of (40,30). The window
    // must follow by the same amount.
    QTest::mousePress(symbol, Qt::LeftButton, {}, QPoint(5, 5));
    // The move event is built by hand so that it carries the held left button in its button state.
    QMouseEvent move(QEvent::MouseMove, QPointF(45, 35), symbol->mapToGlobal(QPointF(45, 35)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(symbol, &move);
    QTest::mouseRelease(symbol, Qt::LeftButton, {}, QPoint(45, 35));
    EXPECT_EQ(w->pos(), start + QPoint(40, 30));
    // The stored position is fifteen times the pixel coordinates, y in Wert 92 and x in Wert 93.
    EXPECT_EQ(core::settings().wert(92), std::to_string(w->y() * 15));
    EXPECT_EQ(core::settings().wert(93), std::to_string(w->x() * 15));
    // Kept for the next start.
    using platform::programKey;
    using platform::RegistryReadText;
    EXPECT_EQ(
        RegistryReadText(platform::RegistryRoot::HKEY_CURRENT_USER, programKey("Werte"), "92"),
        std::to_string(w->y() * 15));
    EXPECT_EQ(
        RegistryReadText(platform::RegistryRoot::HKEY_CURRENT_USER, programKey("Werte"), "93"),
        std::to_string(w->x() * 15));

    // A tap on the symbol without a drag brings the full menu back.
    tap(symbol);
    EXPECT_FALSE(touchMenuState().barMode);
    // An empty mask means the whole window takes input again.
    EXPECT_TRUE(w->mask().isEmpty());
    EXPECT_TRUE(w->button(15));
}

TEST_F(TouchWindowTest, DoubleTapReachesALabelAsADoubleClick) {
    QLabel* rds = m_dashboard->label("RDS_Info");
    rds->show();
    // Counts double-click events reaching the label. The filter returns false, so every event
    // passes on.
    struct Counter : QObject {
        int doubles = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::MouseButtonDblClick) ++doubles;
            return false;
        }
    } counter;
    rds->installEventFilter(&counter);
    // Touch operation is off, so the first tap does not open the touch menu over the label.
    core::settings().setCheck(201, false);
    // Two taps in quick succession at the same point must arrive as exactly one double click.
    tap(rds);
    tap(rds);
    EXPECT_EQ(counter.doubles, 1);
}

TEST_F(TouchWindowTest, FreeButtonStartsItsProgramAndOthersOnlyLeaveACheckpoint) {
    const std::string marker = m_dir.file("started");
    // The script only creates a marker file, so the test can see that the program really ran.
    m_dir.write("start.sh", "#!/bin/sh\ntouch '" + marker + "'\n");
    // owner_all makes the script executable for its owner.
    std::filesystem::permissions(m_dir.file("start.sh"), std::filesystem::perms::owner_all);
    // Touchmenu.ini in the application directory configures the free buttons. T_Extra1 starts the
    // script, T_Extra2 sends keys to a named program, and T_Extra3 gets no section.
    m_dir.write("Touchmenu.ini", "[T_Extra1]\nFunction=START\nProgram=" + m_dir.file("start.sh") +
                                     "\n[T_Extra2]\nFunction=SENDKEYS\nKeyorValue=abc\n"
                                     "Program=Navit\nGoBack=1\n");
    core::openTouchMenu(0, -1);
    Touchscreen* w = menu();
    ASSERT_TRUE(w->control("T_Extra1")->isVisible());
    // A button without a section stays hidden.
    EXPECT_FALSE(w->control("T_Extra3")->isVisible());
    tap(w->control("T_Extra1"));
    tap(w->control("T_Extra2"));
    // The key sending is only recorded in the debug log as not sent.
    EXPECT_NE(debugLog().find("not sent"), std::string::npos);
    // The started program runs on its own; the limit only ends a hung test.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(marker); }, 10000));
}

} // namespace
