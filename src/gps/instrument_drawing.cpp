// Drawing of the five instruments on a cGraphics. The design values are twips (15 per pixel),
// so every instrument works out its geometry in twips and converts at the last moment.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include <QFontMetricsF>

#include "base/app_state.h"
#include "base/clock.h"
#include "base/qt_text.h"
#include "base/text.h"
#include "core/language.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "gps/instruments.h"

namespace ortavis::gps {

namespace {

using core::app;
using core::settings;
using map::cFont;
using map::cGraphics;

// Every twip value is divided by this only when it is handed to cGraphics, so with 15 twips per
// pixel 1500 twips becomes 100 pixels.
constexpr double kT = kTwipsPerPixel;
// Colours are packed with red in the low byte, green in the next and blue in the third, so 65535
// is full red plus full green, which gives yellow.
constexpr std::uint32_t kRed = 255, kGreen = 65280, kYellow = 65535, kBlue = 16711680;
constexpr std::uint32_t kCyan = 16776960, kWhite = 16777215;
// Red at half intensity, with no green or blue.
constexpr std::uint32_t kDarkRed = 128;

double px(double twips) {
    return twips / kT;
}

// Whole numbers the way the dials always rounded them: halves to the even neighbour.
int cint(double v) {
    // std::nearbyint follows the current rounding mode, which by default rounds 2.5 to 2 and 3.5
    // to 4.
    return static_cast<int>(std::nearbyint(v));
}

// A pen width in pixels; widths below one pixel draw one pixel wide.
double penWidth(double w) {
    // The fraction is dropped first, so 2.7 draws 2 pixels wide, while 0.4, zero and negative
    // widths all draw 1 pixel wide.
    return std::max(1.0, std::floor(w));
}

// A colour from the settings; the given one when the entry is not a number.
std::uint32_t farbe(int i, std::uint32_t fallback) {
    // The colour is taken from the settings only when its text parses as a decimal number. An
    // empty or non-numeric entry falls back to the built-in colour.
    return core::parseDecimal(settings().farbeText(i)) ? settings().farbe(i) : fallback;
}

cFont lookFont(const InstrumentLook& look, double sizeDelta = 0, bool bold = false) {
    // The size is held at 1 or more, so a negative delta such as the sky plot's -2 never gives an
    // empty font. Bold comes from the argument or from the look.
    return cFont(look.fontName, std::max(1.0, look.fontSize + sizeDelta), bold || look.fontBold);
}

// Measured text size in twips.
QSizeF textSize(const cFont& font, const std::string& text) {
    // The width comes from the bounding box of this text, but the height is the font's line
    // height, so every text in one font measures equally tall. Both are multiplied by kT to give
    // twips.
    const QRectF r = QFontMetricsF(font.font()).boundingRect(core::toQt(text));
    return {r.width() * kT, QFontMetricsF(font.font()).height() * kT};
}

// The area's background: the skin's picture stretched, else the back colour (or nothing).
void paintBackground(cGraphics& g, int w, int h, const InstrumentLook& look) {
    // A skin picture wins over the back colour. With no picture and a transparent back, nothing is
    // painted here.
    if (!look.background.isNull())
        g.DrawImageRectI(look.background, 0, 0, w, h);
    else if (!look.transparentBack)
        g.DrawBox(look.backColor, 0, 0, w, h);
}

// Text centred (horizontally and vertically) on a point given in twips.
void drawCentred(cGraphics& g, const std::string& text, std::uint32_t color, const cFont& font,
                 double xTw, double yTw) {
    // The box reaches one text width to each side of x, and half a text height above and below y.
    // Centring the text in that box therefore centres it on the point.
    const QSizeF size = textSize(font, text);
    g.DrawString(text, color, font, 2, 1, px(xTw - size.width()), px(yTw - size.height() / 2),
                 px(2 * size.width()), px(size.height()));
}

// The round instruments: a point at inset d from the edge for angle a (radians, clockwise,
// -pi/2 straight up); each axis uses its own half size, so a non-square area gives an ellipse.
struct Dial {
    // Half the area's width in twips. It is both the centre's x and the horizontal radius.
    double cx;
    double cy;
    // Each axis scales by its own half size minus the inset. In a 200-pixel-wide area cx is 1500
    // twips, so inset 50 at angle 0 gives x = 1500 + 1450 = 2950 twips, about 196.7 pixels.
    QPointF at(double inset, double angle) const {
        return {px(cx + (cx - inset) * std::cos(angle)), px(cy + (cy - inset) * std::sin(angle))};
    }
    QPointF centre() const { return {px(cx), px(cy)}; }
};

// Only the exact form keeps half twips. With w = 101, the area is 1515 twips, so cx is 757.5 when
// exact and 757 otherwise.
Dial dialOf(int w, int h, bool exact = false) {
    const double wt = w * kT, ht = h * kT;
    return exact ? Dial{wt / 2, ht / 2} : Dial{std::floor(wt / 2), std::floor(ht / 2)};
}

std::string keyOf(int w, int h, const InstrumentLook& look) {
    // Covers everything a static layer depends on: size, graphics mode, font, both colours,
    // transparency and the background picture's cacheKey. A change to any of them gives a
    // different key.
    return std::to_string(w) + "x" + std::to_string(h) + "|" +
           std::to_string(static_cast<int>(app().graphicsMode)) + "|" + look.fontName + "|" +
           std::to_string(look.fontSize) + "|" + std::to_string(look.fontBold) + "|" +
           std::to_string(look.foreColor) + "|" + std::to_string(look.backColor) + "|" +
           std::to_string(look.transparentBack) + "|" + std::to_string(look.background.cacheKey());
}

std::string wholeNumber(double v) {
    // std::lround rounds halves away from zero, so 12.5 becomes 13, unlike cint.
    return std::to_string(static_cast<long long>(std::lround(v)));
}

} // namespace

// --- Speedometer ------------------------------------------------------------------------------

void Speedometer::draw(cGraphics& g, int w, int h, const InstrumentLook& look) {
    const SpeedometerScale sc = scale;
    // A zero k would divide by zero in every angle, so 50 is used instead. With k = 50, 20 speed
    // units span 0.4 radians.
    const double k = sc.k != 0 ? sc.k : 50;
    const double range = settings().wertNumber(werte::kSpeedometerMax, 200);
    const double f = look.fontSize * 15;
    const Dial dial = dialOf(w, h, midScale);
    const bool needleOnly = settings().checkOn(check::kSpeedometerNeedleOnly);
    // Turns a speed into radians. The skin's s shifts where zero sits: with s = -150 and k = 50,
    // speed 0 lies at -3 radians and speed 200 at 1 radian.
    auto angle = [&](double v) { return (sc.s + v) / k; };

    // The scale values, range and both switches are added to keyOf, so a new skin scale, range or
    // mode gives a new key for the layer.
    const std::string key = keyOf(w, h, look) + "|" + std::to_string(sc.k) + "," +
                            std::to_string(sc.s) + "," + std::to_string(sc.L) + "," +
                            std::to_string(sc.M) + "," + std::to_string(range) + "," +
                            std::to_string(needleOnly) + "," + std::to_string(midScale);
    // The background, marks and labels belong to this layer. The speed marks, needle and hub are
    // drawn over it on every call.
    const QImage& scaleLayer = m_static.get(key, g, w, h, [&](cGraphics& s) {
        s.SetQuality(app().graphicsMode);
        paintBackground(s, w, h, look);
        // With the needle-only check, the layer holds only the background.
        if (needleOnly) return;
        const cFont font = lookFont(look);
        const double outer = f + sc.L;
        // Marks every 20 speed units; a skin's range of any size draws at most a thousand.
        const auto marks = [](double span) {
            // The small epsilon keeps a span such as 199.9999 counting as 10 intervals. A negative
            // span gives -1, and the loop then draws nothing.
            return static_cast<int>(std::clamp(std::floor(span / 20 + 1e-9), -1.0, 1000.0));
        };
        // A range of 200 gives n = 10, so 11 major marks are drawn at 0, 20, …, 200.
        for (int m = 0, n = marks(range); m <= n; ++m) {
            const double i = sc.s + 20.0 * m;
            // Here i is the angle numerator s + speed. Each mark runs between inset M and inset f
            // + L measured from the rim.
            const QPointF a = dial.at(sc.M, i / k), b = dial.at(outer, i / k);
            s.DrawLineI(look.foreColor, 2, a.x(), a.y(), b.x(), b.y());
            const std::string label = wholeNumber(i - sc.s);
            const QSizeF size = textSize(font, label);
            // The label sits at inset 2f + L and moves left by its width times i / (s + range -
            // 30). With s = 0 and range = 200, the label 100 moves left by 100/170 of its width.
            const double x = dial.cx + (dial.cx - 2 * f - sc.L) * std::cos(i / k) -
                             size.width() * i / (sc.s + range - 30);
            const double y =
                dial.cy + (dial.cy - 2 * f - sc.L) * std::sin(i / k) - size.height() / 2;
            s.DrawString(label, look.foreColor, font, 0, 0, px(x), px(y));
        }
        // The minor marks lie halfway between the major ones. A range of 200 gives n = 9, so there
        // are 10 thin marks at 10, 30, …, 190.
        for (int m = 0, n = marks(range - 20); m <= n; ++m) {
            const double i = sc.s + 10 + 20.0 * m;
            const QPointF a = dial.at(sc.M, i / k), b = dial.at(outer, i / k);
            s.DrawLineI(look.foreColor, 1, a.x(), a.y(), b.x(), b.y());
        }
        if (midScale) return; // the adjustment picture shows no limit marks
        // For font size 11, (11 - 3) / 2 = 4, and one less gives a 3-pixel pen.
        const double limitWidth = penWidth(cint((look.fontSize - 3) / 2) - 1);
        // The three fixed speed limits 30, 50 and 130 are marked in dark red.
        for (double v : {30.0, 50.0, 130.0}) {
            const QPointF a = dial.at(sc.M, angle(v)), b = dial.at(outer, angle(v));
            s.DrawLineI(kDarkRed, limitWidth, a.x(), a.y(), b.x(), b.y());
        }
    });
    g.DrawImageI(scaleLayer, 0, 0);

    // Average and maximum change while driving, so they stay out of the cached layer. They are
    // drawn 100 twips deeper and one pixel thinner than the limit marks.
    if (settings().checkOn(check::kSpeedMarks) && !midScale) {
        const double markWidth = penWidth(cint((look.fontSize - 3) / 2) - 2);
        const double outer = f + sc.L + 100;
        const QPointF a = dial.at(sc.M, angle(statistics.average));
        const QPointF b = dial.at(outer, angle(statistics.average));
        g.DrawLineI(kBlue, markWidth, a.x(), a.y(), b.x(), b.y());
        const QPointF c = dial.at(sc.M, angle(statistics.maximum));
        const QPointF d = dial.at(outer, angle(statistics.maximum));
        g.DrawLineI(kRed, markWidth, c.x(), c.y(), d.x(), d.y());
    }

    // The adjustment picture points the needle at half the range, so the scale can be lined up
    // against it.
    const double v = midScale ? range / 2 : speed;
    // The setting gives the tip's inset from the rim, so a larger value shortens the needle. For
    // font size 10, f = 150, and the default 720 sets the tip about 568 twips in.
    const QPointF tip =
        dial.at(f * settings().wertNumber(werte::kNeedleLength, 720) / 190, angle(v));
    const QPointF centre = dial.centre();
    // For font size 11, (11 - 3) / 2 = 4, so the needle is 4 pixels wide.
    g.DrawLineI(farbe(farben::kSpeedometerNeedle, kWhite), penWidth(cint((look.fontSize - 3) / 2)),
                centre.x(), centre.y(), tip.x(), tip.y());
    // A negative hub setting can push the size below zero. It is held at 0, and then no hub is
    // drawn.
    const double hub = std::max(0.0, f / 2 + settings().wertNumber(werte::kSpeedometerHub, 50));
    if (hub > 0)
        g.DrawSolidCircle(centre.x(), centre.y(), 2 * px(hub),
                          farbe(farben::kSpeedometerHub, kWhite));
}

// --- Compass ----------------------------------------------------------------------------------

namespace {

constexpr double kDeg = std::numbers::pi / 180;

void drawRose(cGraphics& g, const Dial& dial, double startDeg, const InstrumentLook& look) {
    // t is the inset of the inner ends of the ticks, w is the pen width of the thin ticks, and f
    // is the label inset, all derived from the size.
    const double t = dial.cx / 7, w = dial.cx / 1000, f = look.fontSize * 22;
    const double h = f / 3 + settings().wertNumber(werte::kCompassHub, 20);
    const bool degrees = settings().option(options::kCompassDegrees);
    // Index a / 45 picks a name, one for each 45 degrees starting upward.
    static const char* const kNames[] = {"N", "NO", "O", "SO", "S", "SW", "W", "NW"};
    const cFont regular = lookFont(look), bold = lookFont(look, 0, true);
    // Draws 24 ticks, one every 15 degrees. Ticks off the 45-degree points stay thin and
    // unlabelled, the 45-degree ones are two pixels wider and labelled, and the 90-degree ones
    // also get a spoke and a bold label.
    for (int a = 0; a < 360; a += 15) {
        // Since -90 degrees points straight up, a startDeg of -90 puts a = 0 at the top.
        const double rad = (startDeg + a) * kDeg;
        const QPointF p = dial.at(50, rad), q = dial.at(t, rad);
        if (a % 45 != 0) {
            g.DrawLineI(look.foreColor, penWidth(w), p.x(), p.y(), q.x(), q.y());
            continue;
        }
        if (a % 90 == 0) {
            // The spoke runs from a radius around the hub out to the letters.
            const double r = 150 + h;
            const QPointF inner(px(dial.cx + r * std::cos(rad)), px(dial.cy + r * std::sin(rad)));
            const QPointF outer = dial.at(2 * f + t, rad);
            g.DrawLineI(look.foreColor, 1, inner.x(), inner.y(), outer.x(), outer.y());
        }
        g.DrawLineI(look.foreColor, penWidth(w + 2), p.x(), p.y(), q.x(), q.y());
        // Degree numbers are wider than letters, so they sit 10 percent of f further in.
        const double inset = degrees ? t + 1.1 * f : t + f;
        const double xTw = dial.cx + (dial.cx - inset) * std::cos(rad);
        const double yTw = dial.cy + (dial.cy - inset) * std::sin(rad);
        const std::string label = degrees ? std::to_string(a) : kNames[a / 45];
        drawCentred(g, label, look.foreColor, a % 90 == 0 ? bold : regular, xTw, yTw);
    }
}

} // namespace

void Compass::draw(cGraphics& g, int w, int h, const InstrumentLook& look) {
    const Dial dial = dialOf(w, h);
    // When this check is on, the rose turns with the course and the needle stays pointing up.
    // Otherwise the rose is fixed and the needle turns.
    const bool headingUp = settings().checkOn(check::kCompassNorthUp);
    const bool roseFromPicture = settings().checkOn(check::kCompassNeedleOnly);
    const bool shown = settings().checkOn(check::kCompass);
    const std::string key = keyOf(w, h, look) + "|" + std::to_string(shown) +
                            std::to_string(roseFromPicture) + std::to_string(headingUp) +
                            std::to_string(settings().option(options::kCompassDegrees)) + "|" +
                            settings().wert(werte::kCompassHub);
    // Only a fixed rose can go into the cached layer. A turning rose changes with every course.
    const QImage& layer = m_static.get(key, g, w, h, [&](cGraphics& s) {
        s.SetQuality(app().graphicsMode);
        paintBackground(s, w, h, look);
        if (shown && !roseFromPicture && !headingUp) drawRose(s, dial, -90, look);
    });
    g.DrawImageI(layer, 0, 0);
    // A hidden compass shows its background only.
    if (!shown) return;
    // For course 90, startDeg is 180, so the "N" label is drawn at the left.
    if (headingUp && !roseFromPicture) drawRose(g, dial, 360 - course - 90, look);

    const double t = dial.cx / 7, f = look.fontSize * 22;
    const double hub = f / 3 + settings().wertNumber(werte::kCompassHub, 20);
    const double needle = (headingUp ? -90 : course - 90) * kDeg;
    const std::uint32_t color = farbe(farben::kCompassNeedle, kWhite);
    // For font size 10, f = 220 and the hub is 73.3 + 20 = 93.3 twips, which gives a pen 1 + 3 = 4
    // pixels wide.
    const double width = 1 + std::floor(hub / 28);
    const QPointF tip =
        dial.at(t + f + settings().wertNumber(werte::kCompassNeedleLength, 180), needle);
    const QPointF c = dial.centre();
    g.DrawLineI(color, width, c.x(), c.y(), tip.x(), tip.y());
    // The four bases lie on a line through the centre at right angles to the needle, at half and
    // full hub distance on each side. Joining each to the tip draws the arrowhead.
    for (double r : {hub / 2, -hub / 2, hub, -hub}) {
        const QPointF base(px(dial.cx + std::sin(needle) * r), px(dial.cy - std::cos(needle) * r));
        g.DrawLineI(color, width, base.x(), base.y(), tip.x(), tip.y());
    }
    if (hub > 0) g.DrawSolidCircle(c.x(), c.y(), 2 * px(hub), color);
}

// --- Sky plot ---------------------------------------------------------------------------------

namespace {

// The grid in the grid colour and the red centre dot.
void drawGrid(cGraphics& s, const Dial& dial, double r, double e, bool fullGrid,
              std::uint32_t gridColor) {
    // Widths under one pixel, which every dial under 1800 twips across would give, draw one pixel
    // wide.
    const double width = penWidth(std::floor(dial.cx / 1800));
    const QPointF c = dial.centre();
    if (fullGrid) {
        // Twelve spokes at 30-degree steps, measured clockwise from up, run out to the outer ring
        // at r - e.
        for (int a = 0; a < 360; a += 30) {
            const QPointF end(px(dial.cx + (r - e) * std::sin(a * kDeg)),
                              px(dial.cy - (r - e) * std::cos(a * kDeg)));
            s.DrawLineI(gridColor, width, c.x(), c.y(), end.x(), end.y());
        }
        // Six rings are drawn, at elevations 75, 60, …, 0. The outermost, at i = 90, stands for
        // the horizon.
        for (int i = 15; i <= 90; i += 15)
            s.DrawCircle(c.x(), c.y(), width, 2 * px(i * r / 90 - e), gridColor);
    } else {
        s.DrawCircle(c.x(), c.y(), width, 2 * px(r / 2 - e), gridColor);
        s.DrawCircle(c.x(), c.y(), width, 2 * px(r - e), gridColor);
    }
    s.DrawSolidCircle(c.x(), c.y(), 2 * px(e), kRed);
}

// A satellite's colour by its signal-to-noise ratio.
std::uint32_t signalColour(int snr) {
    std::uint32_t red = 0, green = 0;
    // Strong signals show green only: 40 gives (40 - 15) × 7.2 = 180. Values 26 to 35 show yellow:
    // 30 gives 216 in red and green. Values of 25 or less other than 0 show red: 20 gives 216, and
    // -10 gives black.
    if (snr > 35)
        green = static_cast<std::uint32_t>(std::clamp((snr - 15) * 7.2, 0.0, 255.0));
    else if (snr > 25)
        red = green = static_cast<std::uint32_t>(std::clamp(snr * 7.2, 0.0, 255.0));
    else if (snr == 0)
        red = green = 170;
    else
        red = static_cast<std::uint32_t>(std::clamp((snr + 10) * 7.2, 0.0, 255.0));
    std::uint32_t color = red | (green << 8);
    // An SNR of 0 gets 170 in all three channels, which gives grey.
    if (snr == 0) color |= 170u << 16;
    return color;
}

} // namespace

void SkyPlot::draw(cGraphics& g, int w, int h, const InstrumentLook& look) {
    const Dial dial = dialOf(w, h);
    // The plot radius is 90 percent of the smaller half size. e is the radius of the centre dot,
    // and every ring and spoke is pulled in by it.
    const double r = 0.9 * std::min(dial.cx, dial.cy), e = dial.cx / 50;
    const bool fullGrid = settings().checkOn(check::kSatelliteFullGrid);
    const std::uint32_t gridColor = farbe(farben::kSatelliteGrid, kWhite);
    const bool labels = settings().checkOn(check::kSatelliteLabels);
    const bool snrLabels = settings().option(options::kSatelliteQualityText);
    const std::uint32_t labelColor = farbe(farben::kSatelliteText, kWhite);
    // The grid's own key leaves out the satellites, so a new sky reuses the cached grid.
    const std::string gridKey =
        keyOf(w, h, look) + "|" + std::to_string(fullGrid) + "|" + std::to_string(gridColor);
    // The satellites change with some sky data only, but the dashboard repaints after every
    // sentence: the whole picture is kept for the satellites it shows.
    std::string key = gridKey + "|" + std::to_string(labels) + std::to_string(snrLabels) + "|" +
                      std::to_string(labelColor);
    // Index 0 is unused. Each visible satellite adds its number, elevation, azimuth and SNR to the
    // key.
    for (int n = 1; n < static_cast<int>(satellites.size()); ++n) {
        const SatelliteEntry& sat = satellites[static_cast<std::size_t>(n)];
        if (sat.visible == 0) continue;
        key += "|" + std::to_string(n) + "," + std::to_string(sat.elevation) + "," +
               std::to_string(sat.azimuth) + "," + std::to_string(sat.snr);
    }
    const QImage& picture = m_picture.get(key, g, w, h, [&](cGraphics& p) {
        p.SetQuality(app().graphicsMode);
        p.DrawImageI(m_grid.get(gridKey, p, w, h,
                                [&](cGraphics& s) {
                                    s.SetQuality(app().graphicsMode);
                                    paintBackground(s, w, h, look);
                                    drawGrid(s, dial, r, e, fullGrid, gridColor);
                                }),
                     0, 0);
        const double f = look.fontSize * 18;
        const cFont font = lookFont(look);
        const cFont small = lookFont(look, -2);
        bool any = false;
        for (int n = 1; n < static_cast<int>(satellites.size()); ++n) {
            const SatelliteEntry& sat = satellites[static_cast<std::size_t>(n)];
            if (sat.visible == 0) continue;
            any = true;
            const int snr = sat.snr;
            // Elevation 90 maps to the centre and elevation 0 to the outer ring, so elevation 45
            // lands halfway out.
            const double rho = (90 - sat.elevation) * (r - e) / 90;
            // Azimuth 0 is up and 90 is to the right, matching the spokes of the grid.
            const double x = dial.cx + rho * std::sin(sat.azimuth * kDeg);
            const double y = dial.cy - rho * std::cos(sat.azimuth * kDeg);
            p.DrawSolidCircle(px(x), px(y), 2 * px(f), signalColour(snr));
            if (labels) {
                const std::string text =
                    snrLabels ? std::to_string(snr)
                              : std::to_string(sat.elevation) + "/" + std::to_string(sat.azimuth);
                const QSizeF size = textSize(small, text);
                // The label goes 20 twips below the disc, in a box two label widths wide centred
                // on x.
                p.DrawString(text, labelColor, small, 2, 0, px(x - size.width()), px(y + f + 20),
                             px(2 * size.width()), px(size.height()));
            }
            drawCentred(p, std::to_string(n), look.foreColor, font, x, y);
        }
        // When no visible satellite is left, a notice is written across the full width just above
        // the centre.
        if (!any) {
            const std::string text = "No GSV-Signal";
            const QSizeF size = textSize(font, text);
            p.DrawString(text, look.foreColor, font, 2, 0, 0, px(dial.cy - size.height()), w,
                         px(size.height()));
        }
    });
    g.DrawImageI(picture, 0, 0);
}

// --- Reception bar ----------------------------------------------------------------------------

void ReceptionBar::draw(cGraphics& g, int w, int h, const InstrumentLook& look) {
    paintBackground(g, w, h, look);
    const double H = h * kT;
    const double top = topTwips(H);
    std::uint32_t color = kYellow;
    // A zero HDOP means no value and shows red, as does one above 4. A value between 0 and 2 shows
    // green, and 2 to 4 shows yellow.
    if (hdop > 4 || hdop == 0)
        color = kRed;
    else if (hdop > 0 && hdop < 2)
        color = kGreen;
    g.DrawBox(color, 0, px(top), w, px(H - top));
    if (settings().option(options::kSatellitesAsBars)) {
        // Satellite i's bar is 30 twips thick, with its lower edge at H - i·H/13, counted up from
        // the bottom.
        for (int i = 1; i <= satellitesUsed; ++i) {
            const double y1 = H - i * H / 13;
            const double y2 = H - 30 - i * H / 13;
            g.DrawBox(look.foreColor, 0, px(std::min(y1, y2)), w,
                      std::max(1.0, px(std::abs(y1 - y2))));
        }
    }
    if (settings().option(options::kSatellitesAsDigits)) {
        const cFont font = lookFont(look);
        const std::string text = std::to_string(satellitesUsed);
        const QSizeF size = textSize(font, text);
        // The count is placed so that its bottom edge lies at 90 percent of the height.
        g.DrawString(text, look.foreColor, font, 2, 0, 0, px(H * 9 / 10 - size.height()), w,
                     px(size.height()));
    }
}

// --- Profiles ---------------------------------------------------------------------------------

const std::vector<ProfileOutline::PixelColumn>& ProfileOutline::update(const ProfileBuffer& b,
                                                                       double u) {
    // Columns that moved (or another buffer) or another spacing: everything again. Otherwise
    // the last pixel column may take newer columns, so it is made again with them.
    if (b.moved != m_moved || u != m_u)
        m_columns.clear();
    else if (!m_columns.empty())
        m_columns.pop_back();
    // m_moved and m_u record what the kept pixel columns were built for. The next call compares
    // against them.
    m_moved = b.moved;
    m_u = u;
    // Data column c ends at (c + 1)·u twips. With u = 1, columns 0 to 13 give pixel 0 and column
    // 14 gives pixel 1.
    auto pixelOf = [u](int column) { return std::floor((column + 1) * u / kT); };
    // Work resumes after the last kept pixel column, or at 0 when everything was cleared.
    int i = m_columns.empty() ? 0 : m_columns.back().end;
    while (i < b.valid) {
        // The first column of the next pixel column, worked out and then checked against the
        // rounding of the column-by-column test.
        const double x = pixelOf(i);
        // This is the first column whose pixel exceeds x, from (c + 1)·u / kT ≥ x + 1. For x = 0
        // and u = 1 it gives 14.
        const double guess = std::ceil((x + 1) * kT / u) - 1;
        // The guess is clamped so each step takes at least one column and never passes the valid
        // count. The two loops then correct any floating-point error.
        int j = static_cast<int>(std::clamp(guess, i + 1.0, static_cast<double>(b.valid)));
        while (j > i + 1 && pixelOf(j - 1) != x) --j;
        while (j < b.valid && pixelOf(j) == x) ++j;
        j = std::min(j, b.valid);
        const auto first = b.values.begin() + i, last = b.values.begin() + j;
        // Non-empty, since j is always greater than i.
        const auto [lo, hi] = std::minmax_element(first, last);
        m_columns.push_back({i, j, *first, *(last - 1), *lo, *hi});
        i = j;
    }
    return m_columns;
}

namespace {

using PixelColumns = std::vector<ProfileOutline::PixelColumn>;

struct ProfileRange {
    int highest;
    int lowest;
    double scale; // twips per unit
};

ProfileRange rangeOf(const PixelColumns& columns, double areaHeightTw, double labelHeightTw,
                     bool altitude) {
    // columns must not be empty, because front() is read before the loop. plot only gets here with
    // at least one valid column.
    int highest = columns.front().highest, lowest = columns.front().lowest;
    for (const auto& c : columns) {
        highest = std::max<int>(highest, c.highest);
        lowest = std::min<int>(lowest, c.lowest);
    }
    // The base is never below 0, so negative values plot under the baseline.
    lowest = std::max(0, lowest);
    const double range = highest - lowest;
    // q scales the steps to the height left after a label. For 2500 twips and no label, q = 1: a
    // range of 80 gets 25 twips per unit and 300 gets 5. An altitude range of 700 gets 3, and a
    // range of 2500 or more stays at 1, or 0.25 for altitude.
    const double q = (areaHeightTw - labelHeightTw) / 2500;
    double scale = altitude ? 0.25 : 1;
    if (range < 100 * q)
        scale = 25;
    else if (range < 240 * q)
        scale = 10;
    else if (range < 490 * q)
        scale = 5;
    else if (altitude && range < 830 * q)
        scale = 3;
    else if (range < 2500 * q)
        scale = 1;
    return {highest, lowest, scale};
}

// The plot's outline in pixels. Several columns share a pixel column (one column per twip), so
// each pixel column keeps the columns' highest and lowest value: the same picture with a
// fifteenth of the points.
std::vector<QPointF> profilePolygon(const PixelColumns& columns, const ProfileRange& r, double u,
                                    double heightTw) {
    std::vector<QPointF> pts;
    pts.reserve(4 * columns.size() + 2);
    // The lowest value sits 25 twips above the bottom edge.
    auto yOf = [&](int v) { return px(heightTw - 25 - r.scale * (v - r.lowest)); };
    // Each pixel column gives up to four points: the exact start, then the highest and lowest at
    // 0.3 and 0.6 of the pixel when more than two columns share it, then the exact end. The
    // reserve also leaves room for the fill's two corners.
    for (const auto& c : columns) {
        const double x = std::floor((c.begin + 1) * u / kT);
        pts.emplace_back((c.begin + 1) * u / kT, yOf(c.first));
        if (c.end - c.begin > 2) {
            pts.emplace_back(x + 0.3, yOf(c.highest));
            pts.emplace_back(x + 0.6, yOf(c.lowest));
        }
        if (c.end - c.begin > 1) pts.emplace_back(c.end * u / kT, yOf(c.last));
    }
    return pts;
}

// A line of one pixel straight across or down the area. In the smooth modes the rectangle that
// the line covers gives the same picture within a few levels of smoothing for an eighth of the
// work of a smooth line, and every sample draws five of them.
void drawRule(cGraphics& g, std::uint32_t color, double x1, double y1, double x2, double y2) {
    if (!g.antialiased())
        g.DrawLineI(color, 1, x1, y1, x2, y2);
    else if (y1 == y2)
        g.DrawBox(color, std::min(x1, x2), y1 - 0.5, std::abs(x2 - x1), 1);
    else
        g.DrawBox(color, x1 - 0.5, std::min(y1, y2), 1, std::abs(y2 - y1));
}

// Everything the plots are drawn from besides the buffers, size and look.
std::string profileSettingsKey() {
    const auto& s = settings();
    std::string key;
    // Each check and the by-amount option add a '1' or '0'. The colour texts, line widths and
    // language texts 8 and 9, which hold the speed units, follow.
    for (int i : {check::kAltitudeProfile, check::kAltitudeProfileMax, check::kSpeedProfile,
                  check::kSpeedProfileMax, check::kProfileTextInLineColour, check::kFillProfile,
                  check::kMiles})
        key += s.checkOn(i) ? '1' : '0';
    key += s.option(options::kProfileByAmount) ? '1' : '0';
    return key + "|" + s.farbeText(farben::kAltitudeProfile) + "|" +
           s.farbeText(farben::kSpeedProfile) + "|" + s.wert(werte::kAltitudeLineWidth) + "|" +
           s.wert(werte::kSpeedLineWidth) + "|" + core::language().text(8) + "|" +
           core::language().text(9);
}

} // namespace

void Profiles::draw(cGraphics& g, int w, int h, const InstrumentLook& look) {
    // The buffers' change counters and the column count are part of the key, so new samples redraw
    // the plots. The measurement text stays outside the cache.
    const std::string key = keyOf(w, h, look) + "|" + profileSettingsKey() + "|" +
                            std::to_string(altitude.changed) + "," + std::to_string(speed.changed) +
                            "," + std::to_string(columns);
    const QImage& plots = m_plots.get(key, g, w, h, [&](cGraphics& s) {
        s.SetQuality(app().graphicsMode);
        drawPlots(s, w, h, look);
    });
    g.DrawImageI(plots, 0, 0);

    // A fresh measurement result in large letters.
    const Instruments& all = instruments();
    if (all.measurementShown()) {
        // A delta equal to the font size doubles the size, in bold.
        const cFont big = lookFont(look, look.fontSize, true);
        g.DrawString(all.shownMeasurement, look.foreColor, big, 2, 1, 0, 0, w, h);
    }
}

void Profiles::drawPlots(cGraphics& g, int w, int h, const InstrumentLook& look) {
    paintBackground(g, w, h, look);
    const double W = w * kT, H = h * kT;
    const cFont font = lookFont(look);
    // textSize takes the height from the font line height, so this height serves every label.
    const double textHeight = textSize(font, "199 m").height();
    // With 100 columns, write position 49 gives 100 > 100, which is false, so labels go to the
    // right. Position 50 gives 102 > 100, so they move to the left edge.
    const bool rightHalf = (altitude.writePos + 1) * 2 > columns;
    // Far away, so that the collision test for the speed label fails when no altitude label was
    // drawn.
    double altitudeLabelY = -1e9;

    auto plot = [&](const ProfileBuffer& b, ProfileOutline& outline, bool isAltitude) {
        if (b.valid < 1) return;
        const bool labels =
            settings().checkOn(isAltitude ? check::kAltitudeProfileMax : check::kSpeedProfileMax);
        // By amount, the valid columns fill the width at W / valid twips each. Otherwise each
        // column takes one twip.
        const double u = settings().option(options::kProfileByAmount) ? W / b.valid : 1;
        const PixelColumns& columns = outline.update(b, u);
        const ProfileRange r = rangeOf(columns, H, labels ? textHeight : 0, isAltitude);
        std::vector<QPointF> pts = profilePolygon(columns, r, u, H);
        const std::uint32_t color = isAltitude ? farbe(farben::kAltitudeProfile, 32768)
                                               : farbe(farben::kSpeedProfile, kWhite);
        // The filled altitude plot is drawn with a 1-pixel pen. Line plots take their width from
        // the settings.
        const bool solid = isAltitude && settings().checkOn(check::kFillProfile);
        const double width =
            solid ? 1
                  : penWidth(settings().wertNumber(
                        isAltitude ? werte::kAltitudeLineWidth : werte::kSpeedLineWidth, 2));
        if (solid) {
            // The fill closes 100 twips below the area, so its bottom edge lies outside the
            // picture.
            const double bottom = px(H + 100);
            const QPointF left = pts.front(), right = pts.back();
            pts.emplace_back(right.x(), bottom);
            pts.emplace_back(left.x(), bottom);
            g.DrawPolygon(color, 1, pts, static_cast<int>(pts.size()));
            // The two corners are removed again, so the outline that follows does not run down the
            // sides.
            pts.resize(pts.size() - 2);
        }
        if (pts.size() >= 2)
            g.DrawLinesLeftToRight(color, width, pts, static_cast<int>(pts.size()));

        // The green or red rule marks the highest value, and the blue or white one marks the
        // baseline 25 twips above the bottom.
        const double yHigh = px(H - 25 - r.scale * (r.highest - r.lowest));
        drawRule(g, isAltitude ? kGreen : kRed, 0, yHigh, w, yHigh);
        drawRule(g, isAltitude ? kBlue : kWhite, 0, px(H - 25), w, px(H - 25));
        if (!labels) return;
        std::string text;
        if (isAltitude) {
            text = std::to_string(r.highest) + " m";
        } else {
            // The unit text comes from language text 8 or 9. An empty entry falls back to "mph" or
            // "km/h".
            std::string unit = core::language().text(settings().checkOn(check::kMiles) ? 8 : 9);
            if (unit.empty()) unit = settings().checkOn(check::kMiles) ? "mph" : "km/h";
            text = std::to_string(r.highest) + " " + unit + " ";
        }
        // The label sits just above the top rule.
        double yText = yHigh * kT - textHeight;
        if (!isAltitude && std::abs(yText - altitudeLabelY) < textHeight) {
            // Below the altitude label, or above it when there is no room below.
            yText = altitudeLabelY + textHeight;
            if (yText > H - textHeight) yText = altitudeLabelY - textHeight;
        }
        // Keeps the label inside the area even on very short areas.
        yText = std::clamp(yText, 0.0, std::max(0.0, H - textHeight));
        if (isAltitude) altitudeLabelY = yText;
        const std::uint32_t textColor =
            settings().checkOn(check::kProfileTextInLineColour) ? color : look.foreColor;
        if (rightHalf) {
            g.DrawString(text, textColor, font, 0, 0, px(20), px(yText));
        } else {
            const double textWidth = textSize(font, text).width();
            g.DrawString(text, textColor, font, 0, 0, px(W - 150 - textWidth), px(yText));
        }
    };
    if (settings().checkOn(check::kAltitudeProfile)) plot(altitude, m_altitudeOutline, true);
    if (settings().checkOn(check::kSpeedProfile)) plot(speed, m_speedOutline, false);

    // The cyan cursor follows the altitude buffer when it holds data, else the speed buffer. It
    // stands at (writePos + 1)·u twips.
    const ProfileBuffer& current = altitude.valid > 0 ? altitude : speed;
    if (current.valid > 0) {
        const double u = settings().option(options::kProfileByAmount) ? W / current.valid : 1;
        const double x = px((current.writePos + 1) * u);
        drawRule(g, kCyan, x, 0, x, h);
    }
}

} // namespace ortavis::gps
