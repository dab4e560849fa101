#include "gps/instruments.h"
#include "gps/ui/instrument_view.h"

#include <vector>

#include <QCoreApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "base/app_state.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "gps/gps_test_state.h"
#include "support/process_records.h"

namespace ortavis::gps {
namespace {

using core::settings;

constexpr QRgb kRed = 0xFFFF0000u;

// The settings of a fresh installation with red needles, in the fast graphics mode (pure
// colours, so pixels can be compared exactly).
class InstrumentViewTest : public ::testing::Test {
protected:
    InstrumentViewTest() {
        core::app().graphicsMode = 10;
        instruments() = Instruments{};
        core::loadSettingsDefaults(settings());
        settings().setFarbe(8, "255");
        applySpeedometerScale();
    }

    static InstrumentLook look(InstrumentKind kind) {
        InstrumentLook l = defaultInstrumentLook(kind);
        l.fontName = "DejaVu Sans";
        l.foreColor = 0xFFFFFF;
        return l;
    }

    test::ProcessRecords m_saved;
};

TEST_F(InstrumentViewTest, ViewsStartHiddenAndRepaintFromTheState) {
    InstrumentView view(InstrumentKind::Anzeige_Kompass);
    EXPECT_FALSE(view.isVisible());
    EXPECT_EQ(view.objectName(), "Anzeige_Kompass");
    EXPECT_EQ(view.size(), QSize(55, 52));
    ASSERT_EQ(instrumentSurfaces().size(), 1u);
    EXPECT_EQ(instrumentSurfaces()[0], &view);
    view.resize(300, 300);
    view.setLook(look(InstrumentKind::Anzeige_Kompass));
    instruments().kompass.course = 90;
    const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shot.pixel(150 + 60, 150), kRed);
}

TEST_F(InstrumentViewTest, PressOutsideTheEditModeGoesToTheDashboard) {
    InstrumentView view(InstrumentKind::Anzeige_Sats);
    std::vector<InstrumentKind> pressed;
    QObject::connect(
        &view, &InstrumentView::pressed,
        [&](InstrumentKind kind, Qt::MouseButton, QPoint) { pressed.push_back(kind); });
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &press);
    EXPECT_EQ(pressed, std::vector<InstrumentKind>{InstrumentKind::Anzeige_Sats});
    setInstrumentEditMode(true);
    QCoreApplication::sendEvent(&view, &press);
    EXPECT_EQ(pressed.size(), 1u);
}

TEST_F(InstrumentViewTest, DraggingTheSpeedometerInEditModeAdjustsItsScale) {
    QWidget parent;
    parent.resize(600, 400);
    InstrumentView view(InstrumentKind::Anzeige_Tacho, &parent);
    view.setGeometry(10, 10, 200, 200);
    setInstrumentEditMode(true);
    auto send = [&](QEvent::Type type, QPointF at) {
        QMouseEvent e(type, at, view.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &e);
    };
    send(QEvent::MouseButtonPress, {50, 50});
    send(QEvent::MouseMove, {50 + 40, 50 - 27}); // 600 twips right, 405 up
    send(QEvent::MouseButtonRelease, {90, 23});
    EXPECT_EQ(instruments().tacho.scale.s, 135 + 3);
    EXPECT_EQ(instruments().tacho.scale.k, 50 - 2);
    EXPECT_EQ(settings().wert(14), "138");
    EXPECT_TRUE(instruments().tacho.midScale);
    clearInstrumentEditMode();
}

} // namespace
} // namespace ortavis::gps
