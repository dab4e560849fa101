/*
 * Reads a skin's appearance values into a SkinLayout and turns that layout into pixel rectangles
 * and font sizes for a window of any size. readSkinLayout starts from a current layout and
 * overwrites only values that are present and usable. The number, flag and colour readers it goes
 * through all leave their target untouched on missing or unusable text. After reading, the control
 * map holds an entry for every label and instrument name, whether the skin mentions it or not.
 * ProportionalLayout then scales twips to window pixels on each axis by itself, and fonts by the
 * smaller factor.
 */
#include "gps/skin_layout.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/ini_file.h"
#include "base/text.h"

namespace ortavis::gps {

namespace {

// Reads a number value; keeps `target` when missing or not a number.
void readNumber(const SkinValue& value, const std::string& section, const char* key,
                double& target) {
    auto text = value(section, key);
    if (!text) return;
    auto v = core::parseDecimal(*text);
    // parseDecimal may give no value, or infinity or NaN; any of these leaves target as it was.
    if (v && std::isfinite(*v)) target = *v;
}

// The same for a whole number; a number beyond what an int holds is no number either.
void readNumber(const SkinValue& value, const std::string& section, const char* key, int& target) {
    // NaN marks that nothing was read, so target changes only when readNumber stored a finite
    // value that wholeInRange accepts.
    double v = NAN;
    readNumber(value, section, key, v);
    if (auto n = core::wholeInRange(v)) target = *n;
}

// VB-style flags: "True"/"-1"/"1" on, "False"/"0" off; anything else keeps the value.
void readFlag(const SkinValue& value, const std::string& section, const char* key, bool& target) {
    auto text = value(section, key);
    if (!text) return;
    // Case and surrounding spaces are ignored, so " TRUE " turns the flag on.
    std::string t = core::toLower(core::trim(*text));
    if (t == "true" || t == "-1" || t == "1") target = true;
    if (t == "false" || t == "0") target = false;
}

// Reads a colour as a plain number; only 0 to 0xFFFFFF is taken, so a missing key (v stays -1), a
// negative value or a wider one keeps target.
void readColour(const SkinValue& value, const std::string& section, const char* key,
                std::uint32_t& target) {
    double v = -1;
    readNumber(value, section, key, v);
    if (v >= 0 && v <= 0xFFFFFF) target = static_cast<std::uint32_t>(v);
}

} // namespace

const std::vector<std::string>& dashboardLabelNames() {
    static const std::vector<std::string> names = {
        "GPS_Daten",       "Uhrzeit",          "GPS_Status", "GPS_FIX",     "GPS_Satelliten",
        "Geschwindigkeit", "Geschwindigkeit2", "GPS_Hoehe",  "Hoehenwerte", "Kilometer",
        "GPS_Lgrad",       "GPS_Bgrad",        "GPS_DGPS",   "GPS_Empfang", "RDS_Info",
        "Nav_Data",        "Nav_Destination",  "Buffer"};
    return names;
}

const std::vector<std::string>& dashboardInstrumentNames() {
    static const std::vector<std::string> names = {
        "Anzeige_Tacho", "Anzeige_Kompass", "Anzeige_Sats", "Anzeige_Hoehe", "Anzeige_Empfang"};
    return names;
}

// The lambda holds its own copy of the shared_ptr, so the file lives as long as the SkinValue; a
// null file yields no value for any section and key.
SkinValue skinValues(std::shared_ptr<const core::IniFile> file) {
    return [file](const std::string& section, const std::string& key) {
        return file ? file->value(section, key) : std::nullopt;
    };
}

// Returns null for a name with no entry; after readSkinLayout every dashboard label and instrument
// has one.
const ControlAppearance* SkinLayout::find(const std::string& name) const {
    auto it = controls.find(name);
    return it == controls.end() ? nullptr : &it->second;
}

SkinLayout readSkinLayout(const SkinValue& value, const SkinLayout& current) {
    // Working on a copy of current keeps every value that the skin leaves out or gives in an
    // unusable form.
    SkinLayout skin = current;
    readNumber(value, "Programm", "TwipsPixelX", skin.twipsPixelX);
    readNumber(value, "Programm", "TwipsPixelY", skin.twipsPixelY);
    // A display has between 1 and 1440 twips per pixel (1440 to 1 dots per inch). Anything else
    // is no display and would scale controls and fonts beyond any window, up to infinity (found by
    // the fuzzer: tests/gps/data/fuzz/skin-twips-1e308.vmd).
    if (!(skin.twipsPixelX >= 1 && skin.twipsPixelX <= 1440)) skin.twipsPixelX = 15;
    if (!(skin.twipsPixelY >= 1 && skin.twipsPixelY <= 1440)) skin.twipsPixelY = 15;
    readNumber(value, "GPSWindow", "WinWidth", skin.designWidthTw);
    readNumber(value, "GPSWindow", "WinHeight", skin.designHeightTw);
    // Widths or heights under 150 twips fall back to the 800 by 480 pixel default; together with
    // the twips range above this keeps the design size in pixels above zero for
    // ProportionalLayout's divisions.
    if (skin.designWidthTw < 150) skin.designWidthTw = 12000;
    if (skin.designHeightTw < 150) skin.designHeightTw = 7200;
    readColour(value, "GPSWindow", "BackColor", skin.windowBackColor);
    readColour(value, "GPSWindow", "ForeColor", skin.windowForeColor);

    // Labels and instruments go into one list, so every control name passes through the same
    // reading steps.
    std::vector<std::string> names = dashboardLabelNames();
    const auto& instruments = dashboardInstrumentNames();
    names.insert(names.end(), instruments.begin(), instruments.end());
    for (const std::string& name : names) {
        // operator[] creates a default ControlAppearance for a name that current lacks, which is
        // how every name gets an entry.
        ControlAppearance c = skin.controls[name];
        if (auto font = value(name, "FontName"); font && !core::trim(*font).empty())
            c.fontName = core::trim(*font);
        readNumber(value, name, "FontSize", c.fontSize);
        // A size outside 1 to 400 points resets to 9, whether it was just read or carried over
        // from current.
        if (c.fontSize < 1 || c.fontSize > 400) c.fontSize = 9;
        readFlag(value, name, "FontBold", c.bold);
        readFlag(value, name, "FontItalic", c.italic);
        readFlag(value, name, "FontStrikethru", c.strikethru);
        readFlag(value, name, "FontUnderline", c.underline);
        readColour(value, name, "ForeColor", c.foreColor);
        readColour(value, name, "BackColor", c.backColor);
        // Starting from the current flag lets a missing BackStyle keep it; any value other than 0
        // makes the control opaque, not only 1.
        int backStyle = c.transparent ? 0 : 1;
        readNumber(value, name, "BackStyle", backStyle);
        c.transparent = backStyle == 0;
        readNumber(value, name, "Alignment", c.alignment);
        // Position and size are taken only all together: with one key missing or negative, or a
        // zero width or height, the control keeps its previous position, size and placed flag.
        int top = -1, left = -1, width = -1, height = -1;
        readNumber(value, name, "PosTop", top);
        readNumber(value, name, "PosLeft", left);
        readNumber(value, name, "WinWidth", width);
        readNumber(value, name, "WinHeight", height);
        if (top >= 0 && left >= 0 && width > 0 && height > 0) {
            c.topTw = top;
            c.leftTw = left;
            c.widthTw = width;
            c.heightTw = height;
            c.placed = true;
        }
        skin.controls[name] = c;
    }
    return skin;
}

// Window sizes below one pixel count as one, so every scale factor stays positive.
ProportionalLayout::ProportionalLayout(const SkinLayout& skin, int windowWidthPx,
                                       int windowHeightPx)
    : m_width(std::max(windowWidthPx, 1)), m_height(std::max(windowHeightPx, 1)) {
    // Twips of the skin's display become pixels of this window.
    const double designWidthPx = skin.designWidthTw / skin.twipsPixelX;
    const double designHeightPx = skin.designHeightTw / skin.twipsPixelY;
    // Example: a 12000 x 7200 twip design at 15 twips per pixel is 800 x 480 pixels; a 1600 x 480
    // window gives m_scaleX = 1600 / 800 / 15, about 0.133 pixels per twip, and m_scaleY = 480 /
    // 480 / 15, about 0.067.
    m_scaleX = m_width / designWidthPx / skin.twipsPixelX;
    m_scaleY = m_height / designHeightPx / skin.twipsPixelY;
    // Points at the design size were meant for the design's pixels (96 dpi: 1 pt = 4/3 px).
    m_fontScale = std::min(m_width / designWidthPx, m_height / designHeightPx);
}

PixelRect ProportionalLayout::place(const ControlAppearance& c) const {
    PixelRect r;
    r.x = static_cast<int>(std::lround(c.leftTw * m_scaleX));
    r.y = static_cast<int>(std::lround(c.topTw * m_scaleY));
    // Rounding can leave a small control at zero pixels, so width and height are lifted to at
    // least one before the clamps.
    r.width = std::max(1, static_cast<int>(std::lround(c.widthTw * m_scaleX)));
    r.height = std::max(1, static_cast<int>(std::lround(c.heightTw * m_scaleY)));
    // No control starts further right or lower than 10 pixels (150 twips) before the edge, and
    // none reaches past it.
    r.x = std::clamp(r.x, 0, std::max(0, m_width - 10));
    r.y = std::clamp(r.y, 0, std::max(0, m_height - 10));
    r.width = std::min(r.width, m_width - r.x);
    r.height = std::min(r.height, m_height - r.y);
    return r;
}

double ProportionalLayout::fontPoints(const ControlAppearance& c) const {
    // A font never drops below one point, however small the window.
    return std::max(1.0, c.fontSize * m_fontScale);
}

} // namespace ortavis::gps
