#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "base/ini_file.h"

namespace ortavis::touch {

// The highlight colour of entries with a check mark: yellow, as a platform colour.
constexpr std::uint32_t kDefaultActivColor = 65535;
// The bar's background, which is cut out of the window (blue-green-red RGB 252, 202, 156).
constexpr std::uint32_t kBarKeyColor = 252 | (202u << 8) | (156u << 16);

// The look of one control from its section of the appearance file. Every key is optional.
struct ControlStyle {
    std::optional<std::string> fontName;
    std::optional<double> fontSize;
    std::optional<bool> fontBold, fontItalic, fontStrikethru, fontUnderline;
    std::optional<std::uint32_t> foreColor, backColor;
    std::optional<int> backStyle; // 0 transparent, 1 opaque
    std::optional<bool> autoSize, visible;
    std::optional<std::string> toolTipText;
    std::optional<int> posTop, posLeft, winWidth, winHeight; // pixels
    std::optional<std::string> picture;                      // a file that exists, "#1" expanded
    std::optional<std::uint32_t> activColor;
};

// What a free button T_Extra1 to T_Extra3 does.
struct FreeButton {
    enum class Function { No, SendMessage, SendKeys, Start };
    Function function = Function::No;
    std::string keyOrValue;
    std::string program; // a window title pattern or a program command
    bool goBack = false;
};

// The appearance file AppDir/Touchmenu.ini as the window uses it: every value checked, a bad one
// replaced by its default with one debug checkpoint each.
struct TouchAppearance {
    static constexpr int kDefaultTransparency = 220;
    static constexpr int kDefaultFontSize = 20;
    static constexpr int kDefaultEntries = 12;
    // More rows than this leave no readable text on any screen a car PC has.
    static constexpr int kMaxEntries = 40;

    int transparency = kDefaultTransparency; // 0..255, 255 opaque
    int fontSize = kDefaultFontSize;         // points; used when iniActive
    int entries = kDefaultEntries;           // button rows per column
    bool iniActive = false;
    std::uint32_t backColor = 0;            // full mode, when iniActive
    std::uint32_t songForeColor = 16777215; // T_SongText
    std::array<FreeButton, 3> freeButtons;
    core::IniFile file; // the file itself, for the per-control sections

    // The section of a control (only with iniActive); no value when there is none.
    std::optional<ControlStyle> style(const std::string& control) const;
    // The highlight colour: ActivColor of the window's section, else yellow.
    std::uint32_t activColor() const;
};

// Reads the appearance file; a missing or damaged file gives the defaults.
TouchAppearance readTouchAppearance(const std::string& path);

// AppDir + "\Touchmenu.ini".
std::string touchMenuIniPath();

} // namespace ortavis::touch
