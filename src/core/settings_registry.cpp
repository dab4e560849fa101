/*
 * Reads, at start, the window and control appearance stored in the registry, the program INI's
 * night and day times, its coordinate link and its media players, and the navigation program
 * paths, into the single RegistrySettings object and onto an AppearanceTarget. RegEinlesen runs
 * these reads as separate steps in a fixed order: the frame measurement of step 1 feeds the window
 * size of step 3, and the window is kept on the display only after its stored position is
 * restored. A step that throws is skipped and later steps still run. Each value read is checked,
 * and a refused one falls back to a default or the current value and is logged.
 */
#include "core/settings_store.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/app_state.h"
#include "base/debug_log.h"
#include "base/ini_file.h"
#include "base/text.h"
#include "core/settings.h"
#include "core/settings_detail.h"
#include "core/settings_index.h"
#include "core/window_services.h"
#include "platform/registry.h"

namespace ortavis::core {

using detail::noteBadValue;
using detail::noteDamage;
using detail::step;
using detail::wholeNumber;
using platform::programKey;
using platform::RegistryReadText;
using platform::RegistryRoot;
using platform::RegistryWriteText;

// ---- registry and program INI at start ---------------------------------------------------------

std::string programIniPath() {
    // The INI is named after the program and lies under appPath: programName "gps" gives
    // appPath("\gps.ini").
    return appPath("\\" + app().programName + ".ini");
}

// One instance for the whole run, made on first call; RegEinlesen resets it before reading.
RegistrySettings& registrySettings() {
    static RegistrySettings s;
    return s;
}

namespace {

// Program-level values live under the "Programm" key of HKEY_CURRENT_USER; def comes back when the
// value is absent.
std::string readProgramValue(const char* name, const std::string& def) {
    return RegistryReadText(RegistryRoot::HKEY_CURRENT_USER, programKey("Programm"), name, def);
}

// A whole number stored as text; the default when it is none.
int readProgramNumber(const char* name, int def) {
    // The default goes in as its own digits, so an absent value passes the check below without a
    // log line.
    const std::string text = readProgramValue(name, std::to_string(def));
    auto n = wholeNumber(text);
    // The bound of ±1e9 keeps the cast to int in range; "12.5" or "abc" is logged and def
    // returned.
    if (!n || *n < -1000000000LL || *n > 1000000000LL) {
        noteBadValue(std::string("Programm ") + name, text);
        return def;
    }
    return static_cast<int>(*n);
}

// "h:mm" with a real time of day; anything else is refused.
bool isTimeOfDay(const std::string& text) {
    auto colon = text.find(':');
    // "8:00" has its colon at 1 and 4 - 1 = 3 characters from it, so it passes, as does "20:00";
    // "123:00" (colon at 3) and "8:5" (one minute digit) fail.
    if (colon == std::string::npos || colon == 0 || colon > 2 || text.size() - colon != 3)
        return false;
    auto h = wholeNumber(text.substr(0, colon));
    auto m = wholeNumber(text.substr(colon + 1));
    // Only digits and the colon may appear, whatever wholeNumber accepts in each part.
    return h && m && *h >= 0 && *h < 24 && *m >= 0 && *m < 60 &&
           text.find_first_not_of("0123456789:") == std::string::npos;
}

std::string folderPart(const std::string& path) {
    // The separator is kept: "C:\Nav\nav.exe" gives "C:\Nav\"; a text without one gives an empty
    // folder.
    auto sep = path.find_last_of("\\/");
    return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

bool parseFlag(const std::string& text, bool current) {
    // Trimmed and case-blind; anything else, including empty, leaves current.
    const std::string t = toLower(trim(text));
    if (t == "true" || t == "-1" || t == "1") return true;
    if (t == "false" || t == "0") return false;
    return current;
}

void readNightAndDay(const IniFile* ini, RegistrySettings& r) {
    r.nightFrom.fill("20:00");
    r.dayFrom.fill("8:00");
    // The INI's times are used only when its Night section has a key "1"; otherwise all twelve
    // months keep the defaults above.
    r.nightDayFromIni = ini && ini->value("Night", "1").has_value();
    if (!r.nightDayFromIni) return;
    for (int month = 1; month <= 12; ++month) {
        const std::string key = std::to_string(month);
        std::string night = trim(ini->value("Night", key).value_or(""));
        std::string day = trim(ini->value("Day", key).value_or(""));
        // Month n goes to index n - 1; an empty entry keeps the default silently, a malformed one
        // is logged and keeps it too.
        if (!night.empty() && isTimeOfDay(night))
            r.nightFrom[month - 1] = night;
        else if (!night.empty())
            noteBadValue("Night " + key, night);
        if (!day.empty() && isTimeOfDay(day))
            r.dayFrom[month - 1] = day;
        else if (!day.empty())
            noteBadValue("Day " + key, day);
    }
}

void readProgramIni(const IniFile* ini, RegistrySettings& r) {
    auto text = [ini](const char* section, const std::string& key, const std::string& def) {
        if (!ini) return def;
        auto v = ini->value(section, key);
        // A missing INI, a missing key and the literal "NULL" all give def.
        return v && *v != "NULL" ? *v : def;
    };
    auto number = [&](const char* section, const char* key, int def) {
        const std::string v = text(section, key, std::to_string(def));
        auto n = wholeNumber(v);
        // An absent key passes because def is fed back as text; non-whole values or ones beyond
        // ±1000000 are logged and replaced by def.
        if (n && *n >= -1000000 && *n <= 1000000) return static_cast<int>(*n);
        noteBadValue(std::string(section) + " " + key, v);
        return def;
    };
    CoordinateLinkSettings& link = r.coordinateLink;
    link.intervalSeconds = number("GPS_URL", "Interval", 5);
    link.values = number("GPS_URL", "Values", 1);
    std::string file = text("GPS_URL", "File", "#1\\koordlnk.txt");
    // Only the first "#1" becomes the application folder, then every backslash turns into a slash:
    // with appDir "/opt/gps" the default becomes "/opt/gps/koordlnk.txt".
    if (auto p = file.find("#1"); p != std::string::npos) file.replace(p, 2, app().appDir);
    std::replace(file.begin(), file.end(), '\\', '/');
    link.file = file;
    link.url = text("GPS_URL", "URL", kDefaultMapUrl);
    // Five players, keys "1Title", "1KeyPause", "1KeyPlay" up to "5KeyPlay"; absent ones stay
    // empty.
    for (int i = 0; i < 5; ++i) {
        const std::string n = std::to_string(i + 1);
        r.audioPrograms[i] = {text("Audio_Programs", n + "Title", ""),
                              text("Audio_Programs", n + "KeyPause", ""),
                              text("Audio_Programs", n + "KeyPlay", "")};
    }
}

} // namespace

// Starts from current, so every property that is absent or refused under keyName keeps its current
// value.
Appearance readAppearance(const std::string& keyName, const Appearance& current) {
    const std::string key = programKey(keyName);
    auto text = [&key](const char* name, const std::string& def) {
        return RegistryReadText(RegistryRoot::HKEY_CURRENT_USER, key, name, def);
    };
    auto number = [&](const char* name, double def) {
        const std::string t = text(name, "");
        // Empty text counts as absent and returns def without a log line; unparsable text or a
        // magnitude over 1e9 is logged.
        if (t.empty()) return def;
        auto v = parseDecimal(t);
        if (!v || std::fabs(*v) > 1e9) {
            noteBadValue(keyName + " " + name, t);
            return def;
        }
        return *v;
    };
    auto whole = [&](const char* name, int def) {
        // Rounds halves away from zero: 12.5 gives 13, -12.5 gives -13.
        return static_cast<int>(std::lround(number(name, def)));
    };
    auto colour = [&](const char* name, std::uint32_t def) {
        const double v = number(name, static_cast<double>(def));
        // A negative value wraps through the 64-bit cast, so -1 becomes 4294967295; fractions are
        // cut toward zero.
        return v >= -2147483648.0 && v <= 4294967295.0
                   ? static_cast<std::uint32_t>(static_cast<std::int64_t>(v))
                   : def;
    };
    Appearance a = current;
    a.fontName = text("FontName", current.fontName);
    const double size = number("FontSize", current.fontSize);
    // A size that is not above 0 and below 1000 keeps the current one.
    a.fontSize = size > 0 && size < 1000 ? size : current.fontSize;
    a.fontBold = parseFlag(text("FontBold", ""), current.fontBold);
    a.fontItalic = parseFlag(text("FontItalic", ""), current.fontItalic);
    a.fontStrikethru = parseFlag(text("FontStrikethru", ""), current.fontStrikethru);
    a.fontUnderline = parseFlag(text("FontUnderline", ""), current.fontUnderline);
    a.foreColor = colour("ForeColor", current.foreColor);
    a.backColor = colour("BackColor", current.backColor);
    const int backStyle = whole("BackStyle", current.backStyle);
    a.backStyle = backStyle == 0 || backStyle == 1 ? backStyle : current.backStyle;
    a.autoSize = parseFlag(text("AutoSize", ""), current.autoSize);
    a.posTop = whole("PosTop", current.posTop);
    a.posLeft = whole("PosLeft", current.posLeft);
    a.winWidth = whole("WinWidth", current.winWidth);
    a.winHeight = whole("WinHeight", current.winHeight);
    return a;
}

// Each axis is checked alone: with a display 15360 wide and a window 9000 wide at left 15000, only
// 360 twips would show, so left becomes 6360; a window 8000 wide at left -9000 ends at -1000,
// below 500, and moves to 7360.
ScreenRect keepOnScreen(ScreenRect w, int displayWidth, int displayHeight) {
    if (w.left + 500 > displayWidth || w.left + w.width < 500) w.left = displayWidth - w.width;
    if (w.top + 500 > displayHeight || w.top + w.height < 500) w.top = displayHeight - w.height;
    return w;
}

// A stored size of 0 or less keeps current's size; otherwise the width gains the frame correction
// on both sides and the height also gains how much the non-client area grew since it was stored:
// stored 6000, non-client 400, orgCapHeight 345, correction 15 give 6000 + 55 + 30 = 6085.
ScreenRect restoredWindowRect(ScreenRect current, const Appearance& stored, int nonClientHeight,
                              int orgCapHeight, int frameCorrection) {
    ScreenRect r = current;
    r.left = stored.posLeft;
    r.top = stored.posTop;
    if (stored.winWidth > 0) r.width = stored.winWidth + 2 * frameCorrection;
    if (stored.winHeight > 0)
        r.height = stored.winHeight + (nonClientHeight - orgCapHeight) + 2 * frameCorrection;
    return r;
}

void RegEinlesen(AppearanceTarget* target) {
    RegistrySettings& r = registrySettings();
    // Values from an earlier call are dropped, so whatever this call fails to read holds its
    // default.
    r = RegistrySettings{};
    if (auto damage = platform::registryFileDamage(); !damage.empty())
        WriteDebug("", "Err: 0 / Settings file damaged -> " + platform::registryFilePath() + " (" +
                           damage + ")");
    std::string error;

    // 1. How the stored window was measured.
    int frameCorrection = 0;
    // frameCorrection is set last here, so if this step throws it stays 0 and step 3 restores the
    // size uncorrected.
    step(error, [&] {
        const int nonClient = target ? target->nonClientHeightTwips() : 0;
        // With no stored value the current non-client height is taken, which makes the height
        // correction in restoredWindowRect zero.
        r.orgCapHeight = readProgramNumber("OrgCapHeight", nonClient);
        r.borderWidth = readProgramNumber("BorderWidth", 60);
        r.version = readProgramValue("Version", "2.4");
        if (target) frameCorrection = target->frameWidthTwips() - r.borderWidth;
    });
    debugCheckpoint(" / Code R1 /" + r.version);

    // 2. Window state; 3. the window's own appearance and size.
    step(error, [&] {
        r.windowState = readProgramNumber("WindowState", 0);
        // A state outside 0 to 2 counts as 0; a non-zero state shows the window and skips
        // restoring its position and size.
        if (r.windowState < 0 || r.windowState > 2) r.windowState = 0;
        if (!target) return;
        target->setWindowState(r.windowState);
        if (r.windowState != 0) {
            target->showWindow();
            return;
        }
        Appearance current = target->windowAppearance();
        const ScreenRect now = target->windowRect();
        current.posLeft = now.left;
        current.posTop = now.top;
        // A size that was never stored must not grow by the frame correction at every start.
        current.winWidth = 0;
        current.winHeight = 0;
        const Appearance stored = readAppearance("GPSWindow", current);
        target->applyWindowAppearance(stored);
        target->setWindowRect(restoredWindowRect(target->windowRect(), stored,
                                                 target->nonClientHeightTwips(), r.orgCapHeight,
                                                 frameCorrection));
    });

    // 4. The main window's labels and pictures; 5. those of the traffic list.
    step(error, [&] {
        if (!target) return;
        for (const ControlAppearance& c : target->controls()) {
            // Pictures tagged "X" keep their design-time look; in the traffic list an "X" tag is
            // ignored only for the tree view.
            if (c.kind == ControlKind::Picture && c.tag == "X") continue;
            target->applyControlAppearance(c.name, readAppearance(c.name, c.current));
            window().processEvents();
        }
        for (const ControlAppearance& c : target->tmcControls()) {
            if (c.tag == "X" && c.kind != ControlKind::TreeView) continue;
            target->applyTmcAppearance(c.name, readAppearance(c.name, c.current));
        }
    });
    debugCheckpoint(" / Code R2");

    // 6. Night and day times from the program INI.
    const std::string iniPath = programIniPath();
    // The same INI object serves the night and day step and the coordinate link step; without it
    // both keep their defaults.
    auto ini = cachedIniFile(iniPath);
    if (ini) noteDamage(iniPath, ini->damage());
    step(error, [&] { readNightAndDay(ini.get(), r); });
    debugCheckpoint(" / Code R3");

    // 7. Navigation programs; 8. coordinate link and media players.
    step(error, [&] {
        r.navigonFolder = folderPart(readProgramValue("NavigonPfad", "X"));
        r.mapFactorFolder = folderPart(readProgramValue("MapFactorPfad", "X"));
        r.navigationExe = readProgramValue("NavigationEXE", "X");
        auto id = wholeNumber(readProgramValue("NavigationID", "X"));
        // The default "X" is not a number, so an unset ID, like one outside 0 to 999999, gives 0.
        r.navigationId = id && *id >= 0 && *id < 1000000 ? static_cast<int>(*id) : 0;
    });
    step(error, [&] { readProgramIni(ini.get(), r); });

    // 9. Keep the window on the display.
    step(error, [&] {
        if (!target) return;
        target->setWindowRect(keepOnScreen(target->windowRect(), target->displayWidthTwips(),
                                           target->displayHeightTwips()));
    });
    debugCheckpoint(" / Code R4");
    // Only the last failing step's message is logged, since each failure overwrites error.
    if (!error.empty()) debugCheckpoint(" / Registry step skipped -> " + error);
}

} // namespace ortavis::core
