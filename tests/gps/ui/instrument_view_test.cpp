#include "core/settings_index.h"
#include "gps/instruments.h"
#include "gps/ui/instrument_view.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "base/app_state.h"
#include "core/language.h"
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
        core::app().graphicsMode = core::GraphicsMode::Fast;
        instruments() = Instruments{};
        core::loadSettingsDefaults(settings());
        settings().setFarbe(ortavis::farben::kCompassNeedle, "255");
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
    EXPECT_EQ(settings().wert(ortavis::werte::kScaleOffset), "138");
    EXPECT_TRUE(instruments().tacho.midScale);
    clearInstrumentEditMode();
}

// --- Profiles ---------------------------------------------------------------------------------

// The profile as a new instrument draws it from the same buffers, with nothing kept from an
// earlier picture.
QImage freshProfile(int w, int h, const InstrumentLook& l) {
    Profiles fresh;
    const Profiles& kept = instruments().hoehe;
    fresh.altitude = kept.altitude;
    fresh.speed = kept.speed;
    fresh.columns = kept.columns;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    map::cGraphics g;
    g.CreateFromDevice(&image);
    g.SetQuality(core::app().graphicsMode);
    fresh.draw(g, w, h, l);
    g.Dispose();
    return image;
}

// A profile area with an opaque back, so that what the widget shows is its picture alone.
InstrumentLook profileLook() {
    InstrumentLook l = defaultInstrumentLook(InstrumentKind::Anzeige_Hoehe);
    l.fontName = "DejaVu Sans";
    l.foreColor = 0xFFFFFF;
    l.transparentBack = false;
    l.backColor = 0x302820;
    return l;
}

QImage shot(InstrumentView& view) {
    return view.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A profile area of 300 x 100 pixels whose columns follow its width before the first sample.
void placeProfile(InstrumentView& view) {
    view.resize(300, 100);
    view.setLook(profileLook());
    shot(view); // a hidden widget gets its resize with the first picture
    ASSERT_EQ(instruments().hoehe.columns, 300 * 15);
}

// Both profiles with their labels, a wide speed line (drawn in strips in the best mode).
void showBothProfiles() {
    auto& s = settings();
    for (int c : {0, 1, 2, 3}) s.setCheck(c, true);
    s.setWert(1, "3");
}

void drive(int samples, int from = 0) {
    GpsState state;
    for (int i = from; i < from + samples; ++i) {
        state.Speed = static_cast<std::int16_t>(60 + 40 * std::sin(i / 9.0));
        state.Altitude = 400 + 60 * std::sin(i / 23.0);
        instruments().update(state, true);
    }
}

struct SamplingCase {
    const char* name;
    int graphicsMode;
    int option; // 0 by distance, 1 by time, 2 one column spread over the width
    int warmUp; // samples before the pictures are looked at: the last ones fill the buffer
};
class ProfilePictureTest : public InstrumentViewTest,
                           public ::testing::WithParamInterface<SamplingCase> {};

// Every sample shows at once: the widget's picture after each sample is the one a new
// instrument draws from the same buffers, through the growing and the shifting of the buffer.
TEST_P(ProfilePictureTest, FollowsEverySample) {
    const SamplingCase& c = GetParam();
    core::app().graphicsMode = static_cast<core::GraphicsMode>(c.graphicsMode);
    showBothProfiles();
    settings().selectOption(c.option, 0, 2);
    settings().setWert(2, "1");
    InstrumentView view(InstrumentKind::Anzeige_Hoehe);
    placeProfile(view);
    drive(c.warmUp);
    const std::uint64_t started = instruments().hoehe.speed.moved;
    QImage before = shot(view);
    int changed = 0;
    constexpr int kSamples = 120;
    for (int i = c.warmUp; i < c.warmUp + kSamples; ++i) {
        drive(1, i);
        const QImage after = shot(view);
        ASSERT_EQ(after, freshProfile(300, 100, profileLook())) << c.name << " sample " << i;
        changed += after != before;
        before = after;
    }
    EXPECT_GT(changed, kSamples * 3 / 4) << c.name;
    EXPECT_NE(instruments().hoehe.speed.moved, started) << c.name << ": the buffer never shifted";
}

INSTANTIATE_TEST_SUITE_P(Sampling, ProfilePictureTest,
                         ::testing::Values(SamplingCase{"ByDistanceBest", 7, 0, 0},
                                           SamplingCase{"ByDistanceFast", 10, 0, 0},
                                           SamplingCase{"ByTimeNormal", 0, 1, 0},
                                           SamplingCase{"SpreadOverTheWidthBest", 7, 2, 4440}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ChangeCase {
    const char* name;
    std::function<void(InstrumentView&)> change; // between two pictures, without a sample
};
class ProfileRedrawTest : public InstrumentViewTest,
                          public ::testing::WithParamInterface<ChangeCase> {};

// A picture kept from before never shows after a change of what it is drawn from: the size (the
// widget keeps the columns in step), the look, the graphics mode and the profile settings.
TEST_P(ProfileRedrawTest, ShowsTheChangeAtOnce) {
    const ChangeCase& c = GetParam();
    core::app().graphicsMode = core::GraphicsMode::Best;
    showBothProfiles();
    InstrumentView view(InstrumentKind::Anzeige_Hoehe);
    placeProfile(view);
    drive(40); // most of the width: spreading the columns over it shows
    const QImage before = shot(view);
    ASSERT_EQ(before, freshProfile(300, 100, profileLook()));
    c.change(view);
    const QImage after = shot(view);
    EXPECT_NE(after, before) << c.name;
    EXPECT_EQ(after, freshProfile(view.width(), view.height(), view.look())) << c.name;
}

InstrumentLook withFontSize(const InstrumentLook& l, double size) {
    InstrumentLook changed = l;
    changed.fontSize = size;
    return changed;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ProfileRedrawTest,
    ::testing::Values(
        ChangeCase{"Wider", [](InstrumentView& v) { v.resize(360, 100); }},
        ChangeCase{"Narrower", [](InstrumentView& v) { v.resize(220, 100); }},
        ChangeCase{"Taller", [](InstrumentView& v) { v.resize(300, 150); }},
        ChangeCase{"NarrowerThenSample",
                   [](InstrumentView& v) {
                       v.resize(200, 100);
                       drive(1, 40);
                   }},
        ChangeCase{"StartedAgainAndFilledAsFar",
                   [](InstrumentView&) {
                       restartProfiles();
                       drive(40, 500);
                   }},
        ChangeCase{"LargerFont", [](InstrumentView& v) { v.setLook(withFontSize(v.look(), 11)); }},
        ChangeCase{"FastGraphicsMode", [](InstrumentView&) { core::app().graphicsMode = core::GraphicsMode::Fast; }},
        ChangeCase{"WithoutLabels",
                   [](InstrumentView&) {
                       settings().setCheck(1, false);
                       settings().setCheck(3, false);
                   }},
        ChangeCase{"WithoutSpeedProfile", [](InstrumentView&) { settings().setCheck(2, false); }},
        ChangeCase{"AltitudeOutlinedOnly", [](InstrumentView&) { settings().setCheck(5, false); }},
        ChangeCase{"LabelsInProfileColours", [](InstrumentView&) { settings().setCheck(4, true); }},
        ChangeCase{"SpeedLineColour", [](InstrumentView&) { settings().setFarbe(1, "65535"); }},
        ChangeCase{"AltitudeColour", [](InstrumentView&) { settings().setFarbe(0, "255"); }},
        ChangeCase{"SpeedLineWidth", [](InstrumentView&) { settings().setWert(1, "6"); }},
        ChangeCase{"AltitudeLineWidth",
                   [](InstrumentView&) {
                       settings().setCheck(5, false);
                       settings().setWert(0, "4");
                   }},
        ChangeCase{"Miles", [](InstrumentView&) { settings().setCheck(204, true); }},
        ChangeCase{
            "UnitText",
            [](InstrumentView&) { core::language().setCell(core::LanguageTable::Text, 9, "kmh"); }},
        ChangeCase{"SpreadOverTheWidth",
                   [](InstrumentView&) { settings().selectOption(2, 0, 2); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ortavis::gps
