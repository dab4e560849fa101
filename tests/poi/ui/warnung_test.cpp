/*
 * Tests the Warnung mini display and the WarnOverlay warning windows under Qt. Entries go into the
 * global meldungen() list and Warnung::Anzeigen takes a slot index; render() gives the window's
 * image, from which the tests read the arrow's direction, the warning colour, the sign picture and
 * the distance text. The focus tests need X11 and otherwise hand over to test::rerunOnXvfb; they
 * check that showing, updating and dragging never take the focus from another window, and that a
 * drag saves the window's position in the settings. The overlay tests check its layer colour and
 * alpha, the picture's layout and caption, and closing on the rig's manual clock.
 */
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include "base/app_state.h"
#include "core/language.h"
#include "core/settings.h"
#include "poi/meldung.h"
#include "poi/poi_rig.h"
#include "poi/ui/warn_overlay.h"
#include "poi/ui/warnung.h"
#include "poi/ui/x11_rerun.h"

using namespace ortavis;
using namespace ortavis::poi;

namespace {

// Where the arrow's pixels lie in the arrow area, relative to its centre: the head holds most
// of them, so the centre of mass leans towards where the arrow points.
QPointF arrowLean(const QImage& image, const QRect& area, QRgb background) {
    // Averages the offsets of the arrow's pixels from the centre of area; (0, 0) comes back when
    // no pixel qualifies, which fails every case that expects a lean.
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Only the RGB bits are compared, so an alpha byte does not stop a background pixel
            // from being skipped.
            if ((c.rgb() & 0xFFFFFF) == (background & 0xFFFFFF)) continue;
            if (c.red() < 150 || c.green() > 120) continue; // red of the arrow only
            sx += x - area.center().x();
            sy += y - area.center().y();
            ++n;
        }
    return n ? QPointF(sx / n, sy / n) : QPointF();
}

// Runs the event loop a fixed number of times without waiting, for work that needs no round trip
// to the window system.
void processEventsFor(int rounds) {
    for (int i = 0; i < rounds; ++i) QApplication::processEvents();
}

// An entry at the given signed angle.
int entryAt(double signedAngle, std::int16_t code = -2) {
    // Each call appends a new slot at 47.1 N, 9.5 E, 1.5 km away; RelAngle is the size of the
    // signed angle, so -90 gives 90.
    Meldungen& list = meldungen();
    const int i = list.append();
    list[i].Code = code;
    list[i].Latitude = 47.1;
    list[i].Longitude = 9.5;
    list[i].DistanceKm = 1.5;
    list[i].SignedAngle = static_cast<float>(signedAngle);
    list[i].RelAngle = static_cast<std::int16_t>(std::fabs(signedAngle));
    list[i].DisplayText = "Tankstellen - Shell";
    list[i].PictureName = "Tankstellen";
    return i;
}

} // namespace

struct ArrowCase {
    const char* name;
    double angle;
    int graphicsMode;
    // Screen y grows downwards, so an arrow pointing ahead leans to negative y.
    double dx, dy; // sign of the expected lean
};

class MiniDisplayArrow : public ::testing::TestWithParam<ArrowCase> {};

TEST_P(MiniDisplayArrow, PointsTowardsTheEntry) {
    const ArrowCase& c = GetParam();
    test::PoiRig rig;
    // graphicsMode lives in the shared core::app(), so the test sets it back to 7 at its end.
    core::app().graphicsMode = c.graphicsMode;
    Warnung w;
    w.Anzeigen(entryAt(c.angle));
    const QImage image = w.render();
    const QRect area(w.appearance().direction.left, w.appearance().direction.top,
                     w.appearance().direction.width, w.appearance().direction.height);
    const QPointF lean = arrowLean(image, area, qRgb(0, 0, 0));
    // The lean must point the expected way, and stay near the centre on the other axis.
    auto check = [](double lean, double expected) {
        // With an expected sign, lean × sign must exceed 3 pixels; a zero expectation allows less
        // than 2 pixels either way.
        if (expected != 0) {
            EXPECT_GT(lean * expected, 3) << lean;
        } else {
            EXPECT_LT(std::fabs(lean), 2) << lean;
        }
    };
    check(lean.x(), c.dx);
    check(lean.y(), c.dy);
    core::app().graphicsMode = 7;
}

INSTANTIATE_TEST_SUITE_P(
    Angles, MiniDisplayArrow,
    ::testing::Values(ArrowCase{"AheadFast", 0, 10, 0, -1}, ArrowCase{"LeftFast", 90, 10, -1, 0},
                      ArrowCase{"RightFast", -90, 10, 1, 0}, ArrowCase{"BehindFast", 180, 10, 0, 1},
                      ArrowCase{"AheadDrawn", 0, 7, 0, -1}, ArrowCase{"LeftDrawn", 90, 7, -1, 0},
                      ArrowCase{"RightDrawn", -90, 7, 1, 0},
                      ArrowCase{"BehindDrawn", 180, 7, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MiniDisplayWindow, DangerPointOnTheWarningColourAndPictureDrawn) {
    test::PoiRig rig;
    rig.placeVehicle(47.0, 9.5, 96, 0);
    Warnung w;
    const int i = entryAt(0, -1);
    meldungen()[i].PictureName = "BlAmpel50";
    QImage sign(32, 32, QImage::Format_RGB32);
    // A 16 × 16 blue square lies in the middle; the border in the mask colour lets the window's
    // colour show through.
    sign.fill(qRgb(252, 202, 156)); // the list's mask colour: transparent
    for (int y = 8; y < 24; ++y)
        for (int x = 8; x < 24; ++x) sign.setPixel(x, y, qRgb(0, 0, 255));
    sign.save(QString::fromStdString(rig.dir.file("POI/BlAmpel50.bmp")), "BMP");
    w.Anzeigen(i);
    const QImage image = w.render();
    // The bottom row at mid-width shows the warning colour for an entry with code -1.
    EXPECT_EQ(image.pixelColor(w.width() / 2, w.height() - 2), QColor(255, 128, 0));
    const QRect symbol(w.appearance().symbol.left, w.appearance().symbol.top,
                       w.appearance().symbol.width, w.appearance().symbol.height);
    EXPECT_EQ(image.pixelColor(symbol.center()), QColor(0, 0, 255));
    // Two pixels in from the symbol's corner lie in the masked border, so the warning colour shows
    // there.
    EXPECT_EQ(image.pixelColor(symbol.topLeft() + QPoint(2, 2)), QColor(255, 128, 0));
    EXPECT_EQ(w.view().distanceText, "1.5 km (54s)");
}

TEST(MiniDisplayWindow, NothingToShowHidesWithOption152AndTheNextEntryRestores) {
    test::PoiRig rig;
    core::language().setCell(core::LanguageTable::Messages, 103, "Keine Daten vorhanden");
    // Option 152 is selected out of 150 to 152; the test later switches to 151 to compare.
    core::settings().selectOption(152, 150, 152);
    Warnung w;
    w.show();
    w.Anzeigen(entryAt(0));
    EXPECT_TRUE(w.isVisible());
    // Slot 255 gives the nothing-to-show case: with option 152 the window hides and keeps the
    // Messages text 103 as infoText.
    w.Anzeigen(255);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.view().infoText, "Keine Daten vorhanden");
    // A real entry shows the window again at its normal height.
    w.Anzeigen(1);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.height(), w.normalHeight());

    core::settings().selectOption(151, 150, 152);
    // With option 151 the same call keeps the window visible, shrunk to 18 pixels.
    w.Anzeigen(255);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.height(), 18);
}

// Waits (bounded) until the window system has made w the active window.
bool becomesActive(QWidget* w) {
    // At most 500 rounds of 10 ms, about 5 s, before giving up.
    for (int i = 0; i < 500 && QApplication::activeWindow() != w; ++i) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return QApplication::activeWindow() == w;
}

// Lets the X server and Qt exchange what a show or a move sends.
void settle() {
    // A fixed wait of about 200 ms rather than a condition, giving the X server time to answer.
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST(MiniDisplayWindow, AnotherWindowKeepsTheFocusThroughShowUpdateAndDrag) {
    // Focus only exists with a real X11 window system; elsewhere the test hands itself to
    // test::rerunOnXvfb and checks its result instead.
    if (!test::onX11()) {
        EXPECT_EQ(test::rerunOnXvfb(), "");
        return;
    }
    test::PoiRig rig;
    QWidget other;
    other.setWindowTitle("navigation");
    other.resize(300, 200);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(becomesActive(&other));

    Warnung w;
    EXPECT_EQ(w.windowTitle(), "POI Warning");
    w.move(400, 300);
    w.show();
    settle();
    // Neither showing the window nor updating it with an entry may take the focus from the other
    // window.
    w.Anzeigen(entryAt(30));
    settle();
    EXPECT_EQ(QApplication::activeWindow(), &other);

    const QPoint start = w.pos();
    // Builds an event at a point local to w with the matching global position; a move carries no
    // button of its own but reports the held buttons.
    auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(local), QPointF(w.mapToGlobal(local)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(&w, &e);
    };
    send(QEvent::MouseButtonPress, {150, 50}, Qt::LeftButton);
    send(QEvent::MouseMove, {190, 80}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {190, 80}, Qt::NoButton);
    settle();
    // The drag of (40, 30) moves the window by the same amount; x and y are saved times 15, so for
    // example an x of 440 is stored as "6600".
    EXPECT_EQ(w.pos(), start + QPoint(40, 30));
    EXPECT_EQ(QApplication::activeWindow(), &other);
    EXPECT_EQ(core::settings().wert(209), std::to_string(w.x() * 15));
    EXPECT_EQ(core::settings().wert(208), std::to_string(w.y() * 15));

    // A click without a drag gives it the focus, so that Up and Down reach it.
    send(QEvent::MouseButtonPress, {150, 50}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {150, 50}, Qt::NoButton);
    EXPECT_TRUE(becomesActive(&w));
}

TEST(WarnOverlayWindows, AnotherWindowKeepsTheFocus) {
    if (!test::onX11()) {
        EXPECT_EQ(test::rerunOnXvfb(), "");
        return;
    }
    test::PoiRig rig;
    QWidget other;
    other.resize(300, 200);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(becomesActive(&other));
    WarnOverlay overlay;
    // No file exists under this name, and the picture window is still shown with its caption.
    overlay.WarnShow(rig.dir.file("POI/none.bmp"), "Blitzer");
    settle();
    EXPECT_TRUE(overlay.picture()->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), &other);
    overlay.WarnShow(rig.dir.file("POI/none.bmp"), "Blitzer 2");
    settle();
    EXPECT_EQ(QApplication::activeWindow(), &other);
    // Space closes the overlay, and the focus still stays with the other window.
    overlay.keyPressed(Qt::Key_Space);
    settle();
    EXPECT_FALSE(overlay.shown());
    EXPECT_EQ(QApplication::activeWindow(), &other);
}

TEST(WarnOverlayWindows, LayerKeyColourCaptionAndCloseOnTheTestClock) {
    test::PoiRig rig;
    // Colours are stored as decimal text with red in the low byte, so 0x0000FF makes the red layer
    // and 0x00FFFF the yellow caption.
    core::settings().setFarbe(150, std::to_string(0x0000FF)); // red layer
    core::settings().setFarbe(151, std::to_string(0x00FFFF)); // yellow caption
    // Value 150 is the display time, the eight seconds that the clock steps at the end test.
    core::settings().setWert(150, "8");
    QImage picture(100, 100, QImage::Format_RGB32);
    // A 20 × 20 green square sits in the middle of a picture filled with the key colour.
    picture.fill(qRgb(156, 202, 252)); // the key colour: the layer shows through
    for (int y = 40; y < 60; ++y)
        for (int x = 40; x < 60; ++x) picture.setPixel(x, y, qRgb(0, 128, 0));
    const std::string file = rig.dir.file("POI/Warnung.bmp");
    picture.save(QString::fromStdString(file), "BMP");

    WarnOverlay overlay;
    overlay.WarnShow(file, "Blitzer max. 50 km/h");
    processEventsFor(10);
    ASSERT_TRUE(overlay.layer()->isVisible());
    const QImage layer = overlay.layer()->grab().toImage();
    const QColor l = layer.pixelColor(layer.width() / 2, layer.height() / 2);
    EXPECT_EQ(l.red(), 255);
    // The layer is full red at alpha 170 of 255, so what lies below shows through.
    EXPECT_EQ(l.alpha(), 170);

    const QImage bild = overlay.picture()->grab().toImage();
    const int w = bild.width(), h = bild.height();
    // The picture is 72 % of the height, centred, from 1.2 h/5 down.
    const int top = static_cast<int>(1.2 * h / 5), side = static_cast<int>(0.72 * h);
    EXPECT_EQ(bild.pixelColor(w / 2, top + side / 2), QColor(0, 128, 0));
    // A quarter of the way in from the picture's corner is key colour, so it shows fully
    // transparent.
    EXPECT_EQ(bild.pixelColor(w / 2 - side / 4, top + side / 4).alpha(), 0);
    bool captionYellow = false;
    // The caption is searched for in the top fifth of the picture window.
    for (int y = 0; y < h / 5 && !captionYellow; ++y)
        for (int x = 0; x < w && !captionYellow; ++x)
            captionYellow = bild.pixelColor(x, y) == QColor(255, 255, 0);
    EXPECT_TRUE(captionYellow);

    // The clock moves only through advanceMs, so each checkClose tests one exact point in time:
    // after 7 s the overlay is still open.
    rig.clock.advanceMs(7000);
    overlay.checkClose();
    EXPECT_TRUE(overlay.shown());
    overlay.WarnShow(file, "zweite Warnung"); // restarts the eight seconds
    EXPECT_EQ(overlay.picture()->caption(), "zweite Warnung");
    rig.clock.advanceMs(7000);
    overlay.checkClose();
    EXPECT_TRUE(overlay.shown());
    // 7 s + 1 s after the restart reaches the eight seconds, so the overlay closes and hides both
    // its windows.
    rig.clock.advanceMs(1000);
    overlay.checkClose();
    EXPECT_FALSE(overlay.shown());
    EXPECT_FALSE(overlay.layer()->isVisible());
    EXPECT_FALSE(overlay.picture()->isVisible());
}
