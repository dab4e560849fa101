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

constexpr double kT = kTwipsPerPixel;
constexpr std::uint32_t kRed = 255, kGreen = 65280, kYellow = 65535, kBlue = 16711680;
constexpr std::uint32_t kCyan = 16776960, kWhite = 16777215;
constexpr std::uint32_t kDarkRed = 128;

double px(double twips) {
    return twips / kT;
}

// Whole numbers the way the dials always rounded them: halves to the even neighbour.
int cint(double v) {
    return static_cast<int>(std::nearbyint(v));
}

// A pen width in pixels; widths below one pixel draw one pixel wide.
double penWidth(double w) {
    return std::max(1.0, std::floor(w));
}

// A colour from the settings; the given one when the entry is not a number.
std::uint32_t farbe(int i, std::uint32_t fallback) {
    return core::parseDecimal(settings().farbeText(i)) ? settings().farbe(i) : fallback;
}

cFont lookFont(const InstrumentLook& look, double sizeDelta = 0, bool bold = false) {
    return cFont(look.fontName, std::max(1.0, look.fontSize + sizeDelta), bold || look.fontBold);
}

// Measured text size in twips.
QSizeF textSize(const cFont& font, const std::string& text) {
    const QRectF r = QFontMetricsF(font.font()).boundingRect(core::toQt(text));
    return {r.width() * kT, QFontMetricsF(font.font()).height() * kT};
}

// The area's background: the skin's picture stretched, else the back colour (or nothing).
void paintBackground(cGraphics& g, int w, int h, const InstrumentLook& look) {
    if (!look.background.isNull())
        g.DrawImageRectI(look.background, 0, 0, w, h);
    else if (!look.transparentBack)
        g.DrawBox(look.backColor, 0, 0, w, h);
}

// Text centred (horizontally and vertically) on a point given in twips.
void drawCentred(cGraphics& g, const std::string& text, std::uint32_t color, const cFont& font,
                 double xTw, double yTw) {
    const QSizeF size = textSize(font, text);
    g.DrawString(text, color, font, 2, 1, px(xTw - size.width()), px(yTw - size.height() / 2),
                 px(2 * size.width()), px(size.height()));
}

// The round instruments: a point at inset d from the edge for angle a (radians, clockwise,
// -pi/2 straight up); each axis uses its own half size, so a non-square area gives an ellipse.
struct Dial {
    double cx;
    double cy;
    QPointF at(double inset, double angle) const {
        return {px(cx + (cx - inset) * std::cos(angle)), px(cy + (cy - inset) * std::sin(angle))};
    }
    QPointF centre() const { return {px(cx), px(cy)}; }
};

Dial dialOf(int w, int h, bool exact = false) {
    const double wt = w * kT, ht = h * kT;
    return exact ? Dial{wt / 2, ht / 2} : Dial{std::floor(wt / 2), std::floor(ht / 2)};
}

std::string keyOf(int w, int h, const InstrumentLook& look) {
    return std::to_string(w) + "x" + std::to_string(h) + "|" + std::to_string(app().graphicsMode) +
           "|" + look.fontName + "|" + std::to_string(look.fontSize) + "|" +
           std::to_string(look.fontBold) + "|" + std::to_string(look.foreColor) + "|" +
           std::to_string(look.backColor) + "|" + std::to_string(look.transparentBack) + "|" +
           std::to_string(look.background.cacheKey());
}

std::string wholeNumber(double v) {
    return std::to_string(static_cast<long long>(std::lround(v)));
}

} // namespace

// --- Speedometer ------------------------------------------------------------------------------

void Speedometer::draw(cGraphics& g, int w, int h, const InstrumentLook& look) {
    const SpeedometerScale sc = scale;
    const double k = sc.k != 0 ? sc.k : 50;
    const double range = settings().wertNumber(werte::kSpeedometerMax, 200);
    const double f = look.fontSize * 15;
    const Dial dial = dialOf(w, h, midScale);
    const bool needleOnly = settings().checkOn(check::kSpeedometerNeedleOnly);
    auto angle = [&](double v) { return (sc.s + v) / k; };

    const std::string key = keyOf(w, h, look) + "|" + std::to_string(sc.k) + "," +
                            std::to_string(sc.s) + "," + std::to_string(sc.L) + "," +
                            std::to_string(sc.M) + "," + std::to_string(range) + "," +
                            std::to_string(needleOnly) + "," + std::to_string(midScale);
    const QImage& scaleLayer = m_static.get(key, w, h, [&](cGraphics& s) {
        s.SetQuality(app().graphicsMode);
        paintBackground(s, w, h, look);
        if (needleOnly) return;
        const cFont font = lookFont(look);
        const double outer = f + sc.L;
        // Marks every 20 speed units; a skin's range of any size draws at most a thousand.
        const auto marks = [](double span) {
            return static_cast<int>(std::clamp(std::floor(span / 20 + 1e-9), -1.0, 1000.0));
        };
        for (int m = 0, n = marks(range); m <= n; ++m) {
            const double i = sc.s + 20.0 * m;
            const QPointF a = dial.at(sc.M, i / k), b = dial.at(outer, i / k);
            s.DrawLineI(look.foreColor, 2, a.x(), a.y(), b.x(), b.y());
            const std::string label = wholeNumber(i - sc.s);
            const QSizeF size = textSize(font, label);
            const double x = dial.cx + (dial.cx - 2 * f - sc.L) * std::cos(i / k) -
                             size.width() * i / (sc.s + range - 30);
            const double y =
                dial.cy + (dial.cy - 2 * f - sc.L) * std::sin(i / k) - size.height() / 2;
            s.DrawString(label, look.foreColor, font, 0, 0, px(x), px(y));
        }
        for (int m = 0, n = marks(range - 20); m <= n; ++m) {
            const double i = sc.s + 10 + 20.0 * m;
            const QPointF a = dial.at(sc.M, i / k), b = dial.at(outer, i / k);
            s.DrawLineI(look.foreColor, 1, a.x(), a.y(), b.x(), b.y());
        }
        if (midScale) return; // the adjustment picture shows no limit marks
        const double limitWidth = penWidth(cint((look.fontSize - 3) / 2) - 1);
        for (double v : {30.0, 50.0, 130.0}) {
            const QPointF a = dial.at(sc.M, angle(v)), b = dial.at(outer, angle(v));
            s.DrawLineI(kDarkRed, limitWidth, a.x(), a.y(), b.x(), b.y());
        }
    });
    g.DrawImageI(scaleLayer, 0, 0);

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

    const double v = midScale ? range / 2 : speed;
    const QPointF tip =
        dial.at(f * settings().wertNumber(werte::kNeedleLength, 720) / 190, angle(v));
    const QPointF centre = dial.centre();
    g.DrawLineI(farbe(farben::kSpeedometerNeedle, kWhite), penWidth(cint((look.fontSize - 3) / 2)),
                centre.x(), centre.y(), tip.x(), tip.y());
    const double hub = std::max(0.0, f / 2 + settings().wertNumber(werte::kSpeedometerHub, 50));
    if (hub > 0)
        g.DrawSolidCircle(centre.x(), centre.y(), 2 * px(hub),
                          farbe(farben::kSpeedometerHub, kWhite));
}

// --- Compass ----------------------------------------------------------------------------------

namespace {

constexpr double kDeg = std::numbers::pi / 180;

void drawRose(cGraphics& g, const Dial& dial, double startDeg, const InstrumentLook& look) {
    const double t = dial.cx / 7, w = dial.cx / 1000, f = look.fontSize * 22;
    const double h = f / 3 + settings().wertNumber(werte::kCompassHub, 20);
    const bool degrees = settings().option(options::kCompassDegrees);
    static const char* const kNames[] = {"N", "NO", "O", "SO", "S", "SW", "W", "NW"};
    const cFont regular = lookFont(look), bold = lookFont(look, 0, true);
    for (int a = 0; a < 360; a += 15) {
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
    const bool headingUp = settings().checkOn(check::kCompassNorthUp);
    const bool roseFromPicture = settings().checkOn(check::kCompassNeedleOnly);
    const bool shown = settings().checkOn(check::kCompass);
    const std::string key = keyOf(w, h, look) + "|" + std::to_string(shown) +
                            std::to_string(roseFromPicture) + std::to_string(headingUp) +
                            std::to_string(settings().option(options::kCompassDegrees)) + "|" +
                            settings().wert(werte::kCompassHub);
    const QImage& layer = m_static.get(key, w, h, [&](cGraphics& s) {
        s.SetQuality(app().graphicsMode);
        paintBackground(s, w, h, look);
        if (shown && !roseFromPicture && !headingUp) drawRose(s, dial, -90, look);
    });
    g.DrawImageI(layer, 0, 0);
    if (!shown) return;
    if (headingUp && !roseFromPicture) drawRose(g, dial, 360 - course - 90, look);

    const double t = dial.cx / 7, f = look.fontSize * 22;
    const double hub = f / 3 + settings().wertNumber(werte::kCompassHub, 20);
    const double needle = (headingUp ? -90 : course - 90) * kDeg;
    const std::uint32_t color = farbe(farben::kCompassNeedle, kWhite);
    const double width = 1 + std::floor(hub / 28);
    const QPointF tip =
        dial.at(t + f + settings().wertNumber(werte::kCompassNeedleLength, 180), needle);
    const QPointF c = dial.centre();
    g.DrawLineI(color, width, c.x(), c.y(), tip.x(), tip.y());
    for (double r : {hub / 2, -hub / 2, hub, -hub}) {
        const QPointF base(px(dial.cx + std::sin(needle) * r), px(dial.cy - std::cos(needle) * r));
        g.DrawLineI(color, width, base.x(), base.y(), tip.x(), tip.y());
    }
    if (hub > 0) g.DrawSolidCircle(c.x(), c.y(), 2 * px(hub), color);
}

// --- Sky plot ---------------------------------------------------------------------------------

void SkyPlot::draw(cGraphics& g, int w, int h, const InstrumentLook& look) {
    const Dial dial = dialOf(w, h);
    const double r = 0.9 * std::min(dial.cx, dial.cy), e = dial.cx / 50;
    const bool fullGrid = settings().checkOn(check::kSatelliteFullGrid);
    const std::uint32_t gridColor = farbe(farben::kSatelliteGrid, kWhite);
    const std::string key =
        keyOf(w, h, look) + "|" + std::to_string(fullGrid) + "|" + std::to_string(gridColor);
    const QImage& layer = m_static.get(key, w, h, [&](cGraphics& s) {
        s.SetQuality(app().graphicsMode);
        paintBackground(s, w, h, look);
        const double width = penWidth(std::floor(dial.cx / 1800));
        const QPointF c = dial.centre();
        if (fullGrid) {
            for (int a = 0; a < 360; a += 30) {
                const QPointF end(px(dial.cx + (r - e) * std::sin(a * kDeg)),
                                  px(dial.cy - (r - e) * std::cos(a * kDeg)));
                s.DrawLineI(gridColor, width, c.x(), c.y(), end.x(), end.y());
            }
            for (int i = 15; i <= 90; i += 15)
                s.DrawCircle(c.x(), c.y(), width, 2 * px(i * r / 90 - e), gridColor);
        } else {
            s.DrawCircle(c.x(), c.y(), width, 2 * px(r / 2 - e), gridColor);
            s.DrawCircle(c.x(), c.y(), width, 2 * px(r - e), gridColor);
        }
        s.DrawSolidCircle(c.x(), c.y(), 2 * px(e), kRed);
    });
    g.DrawImageI(layer, 0, 0);

    const double f = look.fontSize * 18;
    const cFont font = lookFont(look);
    const cFont small = lookFont(look, -2);
    const bool labels = settings().checkOn(check::kSatelliteLabels);
    const std::uint32_t labelColor = farbe(farben::kSatelliteText, kWhite);
    bool any = false;
    for (int n = 1; n < static_cast<int>(satellites.size()); ++n) {
        const SatelliteEntry& sat = satellites[static_cast<std::size_t>(n)];
        if (sat.visible == 0) continue;
        any = true;
        const int snr = sat.snr;
        std::uint32_t red = 0, green = 0;
        if (snr > 35)
            green = static_cast<std::uint32_t>(std::clamp((snr - 15) * 7.2, 0.0, 255.0));
        else if (snr > 25)
            red = green = static_cast<std::uint32_t>(std::clamp(snr * 7.2, 0.0, 255.0));
        else if (snr == 0)
            red = green = 170;
        else
            red = static_cast<std::uint32_t>(std::clamp((snr + 10) * 7.2, 0.0, 255.0));
        std::uint32_t color = red | (green << 8);
        if (snr == 0) color |= 170u << 16;
        const double rho = (90 - sat.elevation) * (r - e) / 90;
        const double x = dial.cx + rho * std::sin(sat.azimuth * kDeg);
        const double y = dial.cy - rho * std::cos(sat.azimuth * kDeg);
        g.DrawSolidCircle(px(x), px(y), 2 * px(f), color);
        if (labels) {
            const std::string text =
                settings().option(options::kSatelliteQualityText)
                    ? std::to_string(snr)
                    : std::to_string(sat.elevation) + "/" + std::to_string(sat.azimuth);
            const QSizeF size = textSize(small, text);
            g.DrawString(text, labelColor, small, 2, 0, px(x - size.width()), px(y + f + 20),
                         px(2 * size.width()), px(size.height()));
        }
        drawCentred(g, std::to_string(n), look.foreColor, font, x, y);
    }
    if (!any) {
        const std::string text = "No GSV-Signal";
        const QSizeF size = textSize(font, text);
        g.DrawString(text, look.foreColor, font, 2, 0, 0, px(dial.cy - size.height()), w,
                     px(size.height()));
    }
}

// --- Reception bar ----------------------------------------------------------------------------

void ReceptionBar::draw(cGraphics& g, int w, int h, const InstrumentLook& look) {
    paintBackground(g, w, h, look);
    const double H = h * kT;
    const double top = topTwips(H);
    std::uint32_t color = kYellow;
    if (hdop > 4 || hdop == 0)
        color = kRed;
    else if (hdop > 0 && hdop < 2)
        color = kGreen;
    g.DrawBox(color, 0, px(top), w, px(H - top));
    if (settings().option(options::kSatellitesAsBars)) {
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
        g.DrawString(text, look.foreColor, font, 2, 0, 0, px(H * 9 / 10 - size.height()), w,
                     px(size.height()));
    }
}

// --- Profiles ---------------------------------------------------------------------------------

namespace {

struct ProfileRange {
    int highest;
    int lowest;
    double scale; // twips per unit
};

ProfileRange rangeOf(const ProfileBuffer& b, double areaHeightTw, double labelHeightTw,
                     bool altitude) {
    const auto first = b.values.begin(), last = b.values.begin() + b.valid;
    const auto [lo, hi] = std::minmax_element(first, last);
    const int highest = *hi, lowest = std::max<int>(0, *lo);
    const double range = highest - lowest;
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
std::vector<QPointF> profilePolygon(const ProfileBuffer& b, const ProfileRange& r, double u,
                                    double heightTw) {
    std::vector<QPointF> pts;
    pts.reserve(static_cast<std::size_t>(2 * b.valid / 15 + 8));
    auto yOf = [&](int v) { return px(heightTw - 25 - r.scale * (v - r.lowest)); };
    int i = 0;
    while (i < b.valid) {
        const double x = std::floor((i + 1) * u / kT);
        int lo = b.values[static_cast<std::size_t>(i)], hi = lo, firstV = lo, lastV = lo;
        int j = i + 1;
        while (j < b.valid && std::floor((j + 1) * u / kT) == x) {
            const int v = b.values[static_cast<std::size_t>(j)];
            lo = std::min(lo, v), hi = std::max(hi, v), lastV = v;
            ++j;
        }
        pts.emplace_back((i + 1) * u / kT, yOf(firstV));
        if (j - i > 2) {
            pts.emplace_back(x + 0.3, yOf(hi));
            pts.emplace_back(x + 0.6, yOf(lo));
        }
        if (j - i > 1) pts.emplace_back(j * u / kT, yOf(lastV));
        i = j;
    }
    return pts;
}

} // namespace

void Profiles::draw(cGraphics& g, int w, int h, const InstrumentLook& look) {
    paintBackground(g, w, h, look);
    const double W = w * kT, H = h * kT;
    const cFont font = lookFont(look);
    const double textHeight = textSize(font, "199 m").height();
    const bool rightHalf = (altitude.writePos + 1) * 2 > columns;
    double altitudeLabelY = -1e9;

    auto plot = [&](const ProfileBuffer& b, bool isAltitude) {
        if (b.valid < 1) return;
        const bool labels =
            settings().checkOn(isAltitude ? check::kAltitudeProfileMax : check::kSpeedProfileMax);
        const ProfileRange r = rangeOf(b, H, labels ? textHeight : 0, isAltitude);
        const double u = settings().option(options::kProfileByAmount) ? W / b.valid : 1;
        std::vector<QPointF> pts = profilePolygon(b, r, u, H);
        const double bottom = px(H + 100);
        pts.emplace_back(pts.back().x(), bottom);
        pts.emplace_back(pts.front().x(), bottom);
        const std::uint32_t color = isAltitude ? farbe(farben::kAltitudeProfile, 32768)
                                               : farbe(farben::kSpeedProfile, kWhite);
        const bool solid = isAltitude && settings().checkOn(check::kFillProfile);
        const double width =
            solid ? 1
                  : penWidth(settings().wertNumber(
                        isAltitude ? werte::kAltitudeLineWidth : werte::kSpeedLineWidth, 2));
        if (solid) g.DrawPolygon(color, 1, pts, static_cast<int>(pts.size()));
        std::vector<QPointF> outline(pts.begin(), pts.end() - 2);
        if (outline.size() >= 2)
            g.DrawLines(color, width, outline, static_cast<int>(outline.size()));

        const double yHigh = px(H - 25 - r.scale * (r.highest - r.lowest));
        g.DrawLineI(isAltitude ? kGreen : kRed, 1, 0, yHigh, w, yHigh);
        g.DrawLineI(isAltitude ? kBlue : kWhite, 1, 0, px(H - 25), w, px(H - 25));
        if (!labels) return;
        std::string text;
        if (isAltitude) {
            text = std::to_string(r.highest) + " m";
        } else {
            std::string unit = core::language().text(settings().checkOn(check::kMiles) ? 8 : 9);
            if (unit.empty()) unit = settings().checkOn(check::kMiles) ? "mph" : "km/h";
            text = std::to_string(r.highest) + " " + unit + " ";
        }
        double yText = yHigh * kT - textHeight;
        if (!isAltitude && std::abs(yText - altitudeLabelY) < textHeight) {
            // Below the altitude label, or above it when there is no room below.
            yText = altitudeLabelY + textHeight;
            if (yText > H - textHeight) yText = altitudeLabelY - textHeight;
        }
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
    if (settings().checkOn(check::kAltitudeProfile)) plot(altitude, true);
    if (settings().checkOn(check::kSpeedProfile)) plot(speed, false);

    const ProfileBuffer& current = altitude.valid > 0 ? altitude : speed;
    if (current.valid > 0) {
        const double u = settings().option(options::kProfileByAmount) ? W / current.valid : 1;
        const double x = px((current.writePos + 1) * u);
        g.DrawLineI(kCyan, 1, x, 0, x, h);
    }

    // A fresh measurement result in large letters.
    const Instruments& all = instruments();
    const double seconds = settings().wertNumber(werte::kMeasurementSeconds, 10);
    if (settings().checkOn(check::kMeasurementsInProfile) && !all.shownMeasurement.empty() &&
        core::clock().tickMs() - all.measurementTick < seconds * 1000) {
        const cFont big = lookFont(look, look.fontSize, true);
        g.DrawString(all.shownMeasurement, look.foreColor, big, 2, 1, 0, 0, w, h);
    }
}

} // namespace ortavis::gps
