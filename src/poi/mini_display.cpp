/*
 * Prepares what the small warning window draws. readMiniAppearance layers the colour file of the
 * background picture and the program INI over the MiniAppearance defaults. miniView turns one list
 * entry, or none, plus that appearance into texts and colours, with distanceText formatting the
 * distance and the time to reach it. arrowLines computes the drawn direction arrow, and
 * emptyHeight sizes the window when nothing is shown. No state is shared between calls.
 */
#include "poi/mini_display.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "base/ini_file.h"
#include "gps/formats.h"

namespace ortavis::poi {

namespace {

constexpr double kMilesPerKm = 0.621;
constexpr double kPi = 3.14159265358979323846;

// The number at the start of a text, as the appearance file writes it ("&H" hexadecimal too);
// no number: the fallback.
std::int64_t leadingNumber(const std::string& text, std::int64_t fallback) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    // A hex value such as "&HFF" gives 255; the fallback is used when no hex digit follows the
    // prefix.
    if (text.compare(i, 2, "&H") == 0 || text.compare(i, 2, "&h") == 0) {
        char* end = nullptr;
        const long long v = std::strtoll(text.c_str() + i + 2, &end, 16);
        return end == text.c_str() + i + 2 ? fallback : v;
    }
    char* end = nullptr;
    const double v = std::strtod(text.c_str() + i, &end);
    if (end == text.c_str() + i || !std::isfinite(v)) return fallback;
    // Decimals are cut toward zero, so "12.7" gives 12. An empty value or text without a number
    // gives the fallback.
    return static_cast<std::int64_t>(v);
}

} // namespace

MiniAppearance readMiniAppearance(const std::string& programIni, const std::string& colorsIni,
                                  const std::string& backgroundPicture,
                                  const std::function<void(const std::string&)>& valueError) {
    MiniAppearance a;
    const std::string section = "MiniPoiWindow";
    auto text = [&](const std::string& file, const std::string& sec, const char* key) {
        return core::IniRead(file, sec, key, "");
    };
    auto number = [&](const char* key, std::int64_t current) {
        return leadingNumber(text(programIni, section, key), current);
    };
    auto colour = [&](const std::string& file, const std::string& sec, const char* key,
                      std::int64_t current) {
        const std::string t = text(file, sec, key);
        if (t.empty()) return current;
        // Text without the &H prefix goes to gps::ReadNumber, and an empty value keeps the current
        // colour.
        if (t.rfind("&H", 0) == 0 || t.rfind("&h", 0) == 0) return leadingNumber(t, current);
        return static_cast<std::int64_t>(gps::ReadNumber(t));
    };

    // A missing value reads as 1, so the exit button shows unless another number is set.
    a.exitVisible = number("ExitVisible", 1) == 1;
    a.shadow = text(programIni, section, "Shadow");
    if (!backgroundPicture.empty()) {
        a.backgroundPicture = backgroundPicture;
        // The colour file's section is the picture's file name without its folder; either slash
        // kind ends the folder.
        const std::size_t slash = backgroundPicture.find_last_of("/\\");
        const std::string name =
            slash == std::string::npos ? backgroundPicture : backgroundPicture.substr(slash + 1);
        a.textColor = colour(colorsIni, name, "1_Dist_Color", 0xFFFF);
        a.textWarnColor = colour(colorsIni, name, "1_Warn_Color", 0xFFFF);
        a.infoColor = colour(colorsIni, name, "2_Text_Color", 0xFFFFFF);
        a.infoWarnColor = colour(colorsIni, name, "2_Warn_Color", 0xFFFFFF);
    }
    // Without Active=1, only the colour-file colours, ExitVisible and Shadow apply, and places,
    // fonts and the INI colours keep their defaults.
    if (number("Active", 0) != 1) return a;

    a.warnColor = number("WarnColor", a.warnColor);
    a.backColor = number("BackColor", a.backColor);
    auto rect = [&](PixelRect& r, const std::string& prefix) {
        r.left = static_cast<int>(number((prefix + "Left").c_str(), r.left));
        r.top = static_cast<int>(number((prefix + "Top").c_str(), r.top));
        r.width = static_cast<int>(number((prefix + "Width").c_str(), r.width));
        r.height = static_cast<int>(number((prefix + "Height").c_str(), r.height));
    };
    rect(a.window, "Window");
    rect(a.text, "Text");
    if (auto f = text(programIni, section, "TextFont"); !f.empty()) a.textFont = f;
    // number returns whole numbers, so the default size is rounded for the fallback and 15.5 in
    // the file reads as 15.
    a.textFontSize = static_cast<double>(number("TextFontSize", std::llround(a.textFontSize)));
    // Unlike the other colours, a missing TextFontColor falls back to 255 and not to a value read
    // from the colour file.
    a.textColor = colour(programIni, section, "TextFontColor", 255);
    a.textWarnColor = colour(programIni, section, "TextWarnColor", a.textWarnColor);
    rect(a.info, "Info");
    if (auto f = text(programIni, section, "InfoFont"); !f.empty()) a.infoFont = f;
    a.infoFontSize = static_cast<double>(number("InfoFontSize", std::llround(a.infoFontSize)));
    a.infoColor = colour(programIni, section, "InfoFontColor", a.infoColor);
    a.infoWarnColor = colour(programIni, section, "InfoWarnColor", a.infoWarnColor);
    rect(a.symbol, "Symbol");
    rect(a.direction, "Direction");
    if (auto p = text(programIni, section, "DirectionPicture"); !p.empty()) a.directionPicture = p;

    const struct {
        std::int64_t* value;
        const char* name;
    } checks[] = {{&a.textWarnColor, "TextWarnColor"},
                  {&a.infoWarnColor, "TextInfoColor"},
                  {&a.textColor, "TextFontColor"},
                  {&a.infoColor, "InfoFontColor"}};
    // This check runs after both sources, so a negative colour from either file is reported and
    // then stored as 0.
    for (const auto& c : checks) {
        if (*c.value >= 0) continue;
        if (valueError)
            valueError(std::string("Please change ") + c.name +
                       " - value in INI-File. Current: " + std::to_string(*c.value));
        *c.value = 0;
    }
    return a;
}

std::string distanceText(double distanceKm, double speed, bool miles) {
    // With miles the distance is shown in miles, while the speed in mph goes back to km/h, so the
    // time below is km over km/h.
    const double d = miles ? distanceKm * kMilesPerKm : distanceKm;
    const double kmh = miles ? speed / kMilesPerKm : speed;
    // Above 2 units the value is rounded to a whole number, for example 2.6 gives 3; otherwise it
    // is shown with one decimal.
    std::string text =
        d > 2 ? gps::formatNumber(std::nearbyint(d), "0") : gps::formatNumber(d, "0.0");
    text += miles ? " mi" : " km";
    // Seconds at speed+4, finite at standstill; for example, 1.5 km at 96 km/h gives 5400/100 = 54
    // s. Up to 90 s it is shown in seconds, below 5400 s in minutes, and longer as "(-)".
    const double t = distanceKm * 3600 / (kmh + 4);
    if (t <= 90)
        text += " (" + std::to_string(static_cast<long long>(std::nearbyint(t))) + "s)";
    else if (t < 5400)
        text += " (" + std::to_string(static_cast<long long>(std::nearbyint(t / 60))) + "min)";
    else
        text += " (-)";
    return text;
}

MiniView miniView(const Meldung* m, const MiniAppearance& a, double speed, bool miles,
                  const std::string& nothingText) {
    MiniView v;
    // The normal colours are set first, so a null entry shows nothingText and "-" in them.
    v.background = a.backColor;
    v.distanceColor = a.textColor;
    v.infoColor = a.infoColor;
    if (!m) {
        v.infoText = nothingText;
        v.distanceText = "-";
        return v;
    }
    v.nothing = false;
    v.danger = m->isDanger();
    // Danger entries swap all three colours for the warning set.
    if (v.danger) {
        v.background = a.warnColor;
        v.distanceColor = a.textWarnColor;
        v.infoColor = a.infoWarnColor;
    }
    v.infoText = m->DisplayText;
    v.distanceText = distanceText(m->DistanceKm, speed, miles);
    v.pictureName = m->PictureName;
    v.signedAngle = m->SignedAngle;
    return v;
}

std::array<std::array<double, 4>, 3> arrowLines(double width, double height, double signedAngle) {
    const double cx = width / 2, cy = height / 2;
    // The shaft ends 3 px inside each edge, and the radii differ per axis, so a non-square area
    // tilts the arrow along an ellipse.
    const double rx = cx - 3, ry = cy - 3;
    // Angle 0 gives theta 90°, cos 0 and sin 1, so the tip (x1, y1) lies at (cx, cy - ry), top
    // centre, because y grows downward. A positive angle lowers theta and moves the tip left.
    const double theta = (90 - signedAngle) * kPi / 180;
    const double x1 = cx - rx * std::cos(theta), y1 = cy - ry * std::sin(theta);
    const double x2 = cx + rx * std::cos(theta), y2 = cy + ry * std::sin(theta);
    auto head = [&](double turn) {
        // Both head lines start at the tip and end 1 radian to either side of the shaft direction,
        // on radii 10 px inside the centre distances.
        return std::array<double, 4>{x1, y1, cx - (cx - 10) * std::cos(theta + turn),
                                     cy - (cy - 10) * std::sin(theta + turn)};
    };
    return {std::array<double, 4>{x1, y1, x2, y2}, head(1), head(-1)};
}

int emptyHeight(int normalHeight, bool strip, bool hide) {
    if (hide) return 0;
    // 280 twips at 15 twips per pixel gives 18 px by integer division; hide is checked first and
    // wins over strip.
    if (strip) return 280 / 15;
    return normalHeight;
}

} // namespace ortavis::poi
