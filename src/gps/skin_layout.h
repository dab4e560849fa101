#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ortavis::core {
class IniFile;
}

namespace ortavis::gps {

// How one control of the dashboard looks and where it sits, as a skin's section of the
// control's name gives it. Positions and sizes are twips of the skin's display.
struct ControlAppearance {
    std::string fontName = "DejaVu Sans";
    double fontSize = 9; // points
    bool bold = false;
    bool italic = false;
    bool strikethru = false;
    bool underline = false;
    std::uint32_t foreColor = 0;        // blue-green-red
    std::uint32_t backColor = 0xFFFFFF; // blue-green-red
    bool transparent = true;            // BackStyle 0
    int alignment = 0;                  // 0 left, 1 right, 2 centred
    int topTw = 0;
    int leftTw = 0;
    int widthTw = 0;
    int heightTw = 0;
    bool placed = false; // the skin gave a position and a size
};

// The dashboard controls, labels first, then the drawing areas.
const std::vector<std::string>& dashboardLabelNames();
const std::vector<std::string>& dashboardInstrumentNames();

// The appearance sections of a skin. The window's own section "GPSWindow" gives the size the
// skin was designed for; "Programm" the twips per pixel of the display it was made on.
struct SkinLayout {
    double twipsPixelX = 15;
    double twipsPixelY = 15;
    int designWidthTw = 12000; // 800 pixels
    int designHeightTw = 7200; // 480 pixels
    std::uint32_t windowBackColor = 0;
    std::uint32_t windowForeColor = 0xFFFFFF;
    std::map<std::string, ControlAppearance> controls;

    const ControlAppearance* find(const std::string& name) const;
};

// Reads one value of the skin file; no value when the section or key is missing.
using SkinValue =
    std::function<std::optional<std::string>(const std::string& section, const std::string& key)>;

// The values of a skin file read with the program's INI reader; no file: no values.
SkinValue skinValues(std::shared_ptr<const core::IniFile> file);

// The appearance of every dashboard control from the skin. A missing or unreadable value keeps
// the control's current one (from `current`).
SkinLayout readSkinLayout(const SkinValue& value, const SkinLayout& current = SkinLayout());

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Proportional layout: the skin's design area stretched to the window, each axis by itself, and
// fonts by the smaller of the two factors so that a text that fits in the design fits always.
class ProportionalLayout {
public:
    ProportionalLayout(const SkinLayout& skin, int windowWidthPx, int windowHeightPx);
    PixelRect place(const ControlAppearance& control) const;
    double fontPoints(const ControlAppearance& control) const;
    double fontScale() const { return m_fontScale; }

private:
    double m_scaleX; // window pixels per twip of the skin
    double m_scaleY;
    double m_fontScale;
    int m_width;
    int m_height;
};

} // namespace ortavis::gps
