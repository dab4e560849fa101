#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "poi/meldung.h"

namespace ortavis::poi {

// A rectangle of the mini display in pixels.
struct PixelRect {
    int left = 0, top = 0, width = 0, height = 0;
};

// The look of the mini display: places, fonts and the six colours (platform numbers,
// blue-green-red), from the defaults, the background's colour file and the "MiniPoiWindow"
// section of the program INI.
struct MiniAppearance {
    PixelRect window{0, 0, 360, 100};
    PixelRect text{94, 6, 190, 40};       // WarnEntf, the distance
    PixelRect info{94, 48, 190, 48};      // WarnInfo, the entry's text
    PixelRect symbol{8, 10, 80, 80};      // WarnPic, the entry's picture
    PixelRect direction{286, 14, 70, 72}; // WarnRichtung, the arrow
    std::string textFont = "DejaVu Sans";
    double textFontSize = 15;
    std::string infoFont = "DejaVu Sans";
    double infoFontSize = 12;
    std::int64_t backColor = 0;        // black
    std::int64_t warnColor = 0x0080FF; // RGB(255, 128, 0)
    std::int64_t textColor = 255;      // red
    std::int64_t textWarnColor = 0;
    std::int64_t infoColor = 0xFFFFFF; // white
    std::int64_t infoWarnColor = 0;
    bool exitVisible = true;
    std::string shadow;            // the labels' shadow setting
    std::string backgroundPicture; // Werte 151 when the file exists
    std::string directionPicture;  // arrow picture; empty: the drawn arrow
};

// Reads the appearance: the colour file of the background picture (Design/MiniPOI/Colors.ini)
// first, then the program INI's section "MiniPoiWindow" (its places only when Active=1). A
// negative text colour is reported through valueError (title "Value Error") and becomes 0.
MiniAppearance readMiniAppearance(const std::string& programIni, const std::string& colorsIni,
                                  const std::string& backgroundPicture,
                                  const std::function<void(const std::string& text)>& valueError);

// What the window shows for one entry (or for nothing).
struct MiniView {
    bool nothing = true;         // "nothing to show": Messages 103 and "-"
    bool danger = false;         // warning colours
    std::string distanceText;    // WarnEntf
    std::string infoText;        // WarnInfo
    std::string pictureName;     // of the message window's picture list
    double signedAngle = 0;      // arrow: 0 ahead, positive to the left
    std::int64_t background = 0; // platform colours
    std::int64_t distanceColor = 0;
    std::int64_t infoColor = 0;
};

// The distance and time to reach it: "1,5 km (54s)", "3 km (45min)", "400 km (-)".
// speed is the current speed in the user's unit (km/h, or mph with miles).
std::string distanceText(double distanceKm, double speed, bool miles);

// The view of list entry m (nullptr: nothing to show).
MiniView miniView(const Meldung* m, const MiniAppearance& a, double speed, bool miles,
                  const std::string& nothingText);

// The three lines of the fast-mode arrow in an area of the given size: shaft, then the two
// head lines, each (x1, y1, x2, y2). Straight ahead points up; a positive angle turns it left.
std::array<std::array<double, 4>, 3> arrowLines(double width, double height, double signedAngle);

// Height of the window when nothing is to be shown: Options 150 keeps it, 151 a strip of
// 280 twips, 152 hides it (0).
int emptyHeight(int normalHeight, bool strip, bool hide);

} // namespace ortavis::poi
