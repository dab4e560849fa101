/*
 * Keeps the built-in defaults of the Werte, Farben, Check and Options tables, applies a skin INI
 * over them and takes the skin's menus and pictures, reads the registry and program INI at start,
 * pushes the tables into the running program, and stores the settings dialog's values. INILaden
 * with mode 0 fills the tables with defaults; DesignLaden lays a skin's entries over them;
 * INILaden with mode 3 takes the skin's files and calls EinstUmsetzen. EinstUmsetzen reaches the
 * rest of the program only through SettingsHooks, each hook checked before use. The settings
 * tables, the hooks, registrySettings() and the screen saver flag are shared by all of these.
 * Multi-part procedures run each part through step, so one failure skips only that part.
 */
#include "core/settings_store.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <exception>
#include <filesystem>
#include <optional>

#include "base/app_state.h"
#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/debug_log.h"
#include "base/text.h"
#include "core/language.h"
#include "core/language_file.h"
#include "core/prompts.h"
#include "core/settings_index.h"
#include "core/window_services.h"
#include "platform/registry.h"

namespace ortavis::core {

namespace fs = std::filesystem;
using platform::programKey;
using platform::RegistryReadText;
using platform::RegistryRoot;
using platform::RegistryWriteText;

namespace {

// clang-format off
constexpr TextDefault kWerte[] = {
    {0, "2"}, {1, "2"}, {2, "1"},
    {10, "200"}, {11, "720"}, {12, "50"}, {13, "50"}, {14, "135"}, {15, "110"}, {16, "100"},
    {20, "180"}, {21, "20"},
    {29, "Dummy"}, {30, "255"}, {50, ""},
    {101, "60"}, {102, "100"}, {103, "160"}, {104, "3"}, {105, "5"}, {106, "10"},
    {120, ""}, {150, "8"}, {151, ""}, {157, "5"},
    {200, "000000"}, {202, "0"}, {205, "0"}, {206, "0"}, {207, "0"},
    {210, "0"}, {211, "4800,n,8,1"}, {213, "8"}, {214, "X"}, {215, "X"},
    {218, "10"}, {219, "10"}, {220, ""}, {221, "50"},
    {222, ""}, {223, ""}, {224, ""}, {225, ""},
    {226, "0"}, {227, "100"}, {228, "10"}, {229, "7"},
    {230, "30"}, {231, "25"}, {232, "110"}, {233, "50"}, {234, "160"}, {235, "95"}, {236, "220"},
    {237, ""}, {238, "{F2}"}, {239, "{F2}"},
    {240, "0"}, {241, "20"}, {242, "210"}, {244, "50"}, {245, "87,5"}, {249, "1"}, {250, ""},
    {251, ""}, {252, ""}, {253, ""}, {254, ""},
    {255, "8"}, {256, ""}, {257, ""}, {258, "300"}, {260, "30"},
};

// Colours are kept as decimal text; indices not listed start empty.
constexpr TextDefault kFarben[] = {
    {0, "32768"}, {1, "16777215"}, {5, "16777215"}, {6, "16777215"}, {8, "16777215"},
    {10, "16777215"}, {11, "16777215"}, {12, "255"}, {13, "16711680"}, {14, "32768"}, {15, "0"},
    {20, "1361940"}, {150, "0"}, {151, "65535"},
};

constexpr bool on = true, off = false;
// Indices not listed start off once fillDefaults has sized the table.
constexpr FlagDefault kCheck[] = {
    {0, on}, {1, on}, {2, on}, {3, on}, {4, off}, {5, on},
    {20, on}, {21, on}, {30, on}, {35, on}, {36, on}, {38, on}, {39, on}, {40, on}, {41, on},
    {42, on}, {43, on}, {44, on}, {45, on}, {46, on}, {47, on}, {48, on}, {49, off}, {50, on},
    {51, on},
    {60, on}, {61, off}, {62, off}, {63, on}, {64, off}, {65, on}, {66, off}, {67, off},
    {70, on}, {71, off}, {72, off}, {80, off},
    {101, on}, {102, on}, {103, on}, {105, on}, {106, on}, {107, off}, {110, on}, {111, off},
    {115, on}, {116, on}, {118, on}, {119, on}, {120, off}, {121, off}, {140, off}, {145, off},
    {150, on}, {151, on}, {155, off}, {156, off},
    {200, on}, {201, on}, {202, on}, {203, off}, {204, off}, {205, on}, {207, off}, {208, off},
    {209, off}, {210, off}, {211, off}, {212, on}, {213, off}, {214, on}, {215, off}, {216, off},
    {217, off}, {218, on}, {219, off}, {220, on}, {221, on}, {222, off}, {223, off}, {224, off},
    {225, off}, {226, off}, {227, off}, {228, off}, {229, off}, {230, on}, {231, off}, {232, on},
    {233, off}, {234, off}, {235, on}, {236, on}, {238, on}, {239, off}, {240, on}, {241, on},
    {243, off}, {244, off}, {245, on}, {246, on}, {247, off}, {248, off}, {249, off}, {250, off},
    {251, off}, {252, off}, {253, off}, {254, on}, {255, off}, {256, off}, {257, off},
};

// Within each one-of group listed here one entry starts on, such as 202 for the best graphics mode
// and 212 for the daily odometer reset.
constexpr FlagDefault kOptions[] = {
    {0, on}, {1, off}, {2, off},
    {10, on}, {11, off},
    {15, off}, {16, off}, {17, on}, {18, off},
    {25, on}, {26, off},
    {30, on}, {31, off},
    {150, off}, {151, on}, {152, off},
    {200, off}, {201, off}, {202, on},
    {203, on}, {204, off}, {205, off}, {206, off}, {208, off},
    {210, off}, {211, off}, {212, on}, {213, off},
    {215, off}, {216, on}, {217, off},
    {220, off}, {221, on}, {222, off},
    {223, off}, {224, off}, {225, on},
    {226, off}, {227, off}, {228, on},
    {229, off}, {230, off}, {231, on},
};
// clang-format on

// A settings file that is damaged is worth a line in the log whatever the debug mode: the
// program carries on with defaults, and support needs to know why.
void noteDamage(const std::string& file, const IniDamage& damage) {
    if (!damage.any()) return;
    WriteDebug("", "Err: 0 / Settings file damaged -> " + file + " (" + damage.describe() + ")");
}

void noteBadValue(const std::string& where, const std::string& value) {
    // Text over 40 characters is cut to 40 and marked with "...", so a long entry cannot flood the
    // log.
    std::string shown = value.size() > 40 ? value.substr(0, 40) + "..." : value;
    debugCheckpoint(" / Settings value refused -> " + where + " = " + shown);
}

std::optional<long long> wholeNumber(const std::string& text) {
    auto v = parseDecimal(text);
    // Fractions are refused, and the 9.2e18 bound keeps the cast inside long long's range of about
    // 9.22e18: "12" gives 12, "12.5" gives none.
    if (!v || *v != std::floor(*v) || std::fabs(*v) > 9.2e18) return std::nullopt;
    return static_cast<long long>(*v);
}

// Runs one step of a procedure whose failing steps are skipped; remembers the failure.
template <typename F> void step(std::string& error, F&& f) {
    // Only the last failure's message survives in error; the caller's later steps still run.
    try {
        f();
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "unknown error";
    }
}

} // namespace

// Read-only views over the constant default tables.
std::span<const TextDefault> werteDefaults() {
    return kWerte;
}
std::span<const TextDefault> farbenDefaults() {
    return kFarben;
}
std::span<const FlagDefault> checkDefaults() {
    return kCheck;
}
std::span<const FlagDefault> optionsDefaults() {
    return kOptions;
}

namespace {

// Each table is emptied, sized to its highest index and given its defaults; after each one the
// caller may write its checkpoint.
void fillDefaults(SettingsTables& t, const std::function<void(const std::string&)>& after) {
    // Every entry the defaults do not name starts as empty text, or 0 in the flag tables.
    t.werte.assign(kWerteHighest + 1, {});
    for (const TextDefault& d : kWerte) t.setWert(d.index, d.text);
    after(" / Code A2 /" + std::to_string(kWerteHighest));
    t.farben.assign(kFarbenHighest + 1, {});
    for (const TextDefault& d : kFarben) t.setFarbe(d.index, d.text);
    after(" / Code A2.1 /" + std::to_string(kFarbenHighest));
    t.check.assign(kCheckHighest + 1, 0);
    for (const FlagDefault& d : kCheck) t.setCheck(d.index, d.on);
    after(" / Code A2.2 /" + std::to_string(kCheckHighest));
    t.options.assign(kOptionsHighest + 1, 0);
    for (const FlagDefault& d : kOptions) t.setOption(d.index, d.on);
    after(" / Code A2.3 /" + std::to_string(kOptionsHighest));
}

} // namespace

// The same filling as INILaden with mode 0, without the checkpoint lines.
void loadSettingsDefaults(SettingsTables& t) {
    fillDefaults(t, [](const std::string&) {});
}

// ---- skins ----------------------------------------------------------------------------------

int skinIndexLimit(const IniFile& skin) {
    // A skin with no Version counts as "0"; the 1e-9 margin lets a "2.7" that parses a hair below
    // 2.7 still count, so "2.7" gives 99 and "2.65" gives 199.
    auto version = parseDecimal(skin.value("Programm", "Version").value_or("0"));
    // Newer skins leave the user settings from index 100 on alone; no skin touches 200 and above.
    return version && *version >= 2.7 - 1e-9 ? 99 : 199;
}

// Returns how many Farben, Check and Options entries were refused; a refused entry keeps its
// current value, while Werte text is taken as it stands.
int applySkinTables(const IniFile& skin, SettingsTables& t) {
    const int limit = skinIndexLimit(skin);
    int refused = 0;
    auto read = [&skin](const char* section, int i) -> std::optional<std::string> {
        auto v = skin.value(section, std::to_string(i));
        // The literal "NULL" counts as absent.
        if (v && *v == "NULL") return std::nullopt;
        return v;
    };
    // The bound stops at the table's end as well as at the limit; an empty table gives -1 and no
    // pass at all.
    for (int i = 0; i <= std::min<int>(limit, static_cast<int>(t.werte.size()) - 1); ++i) {
        // An absent Werte entry keeps its value, except the picture entries 35 to 39, which are
        // emptied so the previous skin's pictures are not kept.
        if (auto v = read("Werte", i))
            t.setWert(i, *v);
        else if (i >= werte::kSkinPictureFirst && i <= werte::kSkinPictureLast)
            t.setWert(i, "");
    }
    for (int i = 0; i <= std::min<int>(limit, static_cast<int>(t.farben.size()) - 1); ++i) {
        auto v = read("Farben", i);
        if (!v) continue;
        auto n = wholeNumber(*v);
        // Accepted from -2147483648 to 4294967295; anything else is logged and counted.
        if (n && *n >= -2147483648LL && *n <= 4294967295LL) {
            t.setFarbe(i, *v);
        } else {
            ++refused;
            noteBadValue("Farben " + std::to_string(i), *v);
        }
    }
    auto flags = [&](const char* section, std::vector<std::int16_t>& table, bool isCheck) {
        for (int i = 0; i <= std::min<int>(limit, static_cast<int>(table.size()) - 1); ++i) {
            auto v = read(section, i);
            if (!v) continue;
            // Only exactly "1" or "0" is taken: "true" or " 1" is refused and counted.
            if (*v == "1" || *v == "0") {
                if (isCheck)
                    t.setCheck(i, *v == "1");
                else
                    t.setOption(i, *v == "1");
            } else {
                ++refused;
                noteBadValue(std::string(section) + " " + std::to_string(i), *v);
            }
        }
    };
    flags("Check", t.check, true);
    flags("Options", t.options, false);
    return refused;
}

void DesignLaden(const std::string& skinFile) {
    // A skin file that cannot be opened changes nothing; the count of refused entries is not used
    // here.
    auto skin = cachedIniFile(skinFile);
    if (!skin) return;
    noteDamage(skinFile, skin->damage());
    applySkinTables(*skin, settings());
}

namespace {

void copyFileAtomic(const fs::path& from, const fs::path& to) {
    std::string bytes;
    // Any read or write failure throws, which in INILaden ends the rest of takeSkinMenus for this
    // load.
    if (!readWholeFile(from.string(), bytes) || !writeFileAtomic(to.string(), bytes))
        throw std::runtime_error("cannot copy " + from.string());
}

// The skin's own touch menu and menu pictures replace the program's.
void takeSkinMenus(const std::string& skinFolder) {
    // The probing calls take ec and do not throw, so a probe that fails looks like an absent file
    // or folder.
    std::error_code ec;
    const fs::path touch = fs::path(skinFolder) / "Touchmenu.ini";
    if (fs::is_regular_file(touch, ec)) {
        const fs::path current = appPath("\\Touchmenu.ini");
        // The old menu is kept as Touchmenu.old; Touchmenu.ini is never missing in between.
        if (fs::is_regular_file(current, ec)) copyFileAtomic(current, appPath("\\Touchmenu.old"));
        copyFileAtomic(touch, current);
        // The touch menu in memory is dropped only after the new file is in place.
        if (settingsHooks().unloadTouchMenu) settingsHooks().unloadTouchMenu();
    }
    const fs::path menu = fs::path(skinFolder) / "Menu";
    if (fs::is_directory(menu, ec)) {
        const fs::path target = appPath("\\Data\\Menu");
        // The target folder is made when it is missing; only plain files in the skin's Menu folder
        // are copied, by name, and subfolders are skipped.
        fs::create_directories(target, ec);
        for (const auto& entry : fs::directory_iterator(menu, ec))
            if (entry.is_regular_file(ec))
                copyFileAtomic(entry.path(), target / entry.path().filename());
    }
}

} // namespace

// Mode 0 fills the default tables with checkpoint lines; mode 3 takes over the skin that file
// names; any other mode does nothing.
void INILaden(const std::string& file, int mode) {
    SettingsTables& t = settings();
    if (mode == 0) {
        debugCheckpoint(" / Code A1");
        fillDefaults(t, [](const std::string& name) { debugCheckpoint(name); });
        debugCheckpoint(" / Code A3 ");
        return;
    }
    if (mode != 3) return;

    SettingsHooks& hooks = settingsHooks();
    std::string error;
    // The skin's folder is its file without the last four characters: "/d/Design/Night.ini" gives
    // "/d/Design/Night"; a name of four characters or fewer is taken whole.
    const std::string skinFolder = file.size() > 4 ? file.substr(0, file.size() - 4) : file;
    step(error, [&] { takeSkinMenus(skinFolder); });
    debugCheckpoint(" / Code A1.1");

    step(error, [&] {
        if (hooks.applySpeedometerScale) hooks.applySpeedometerScale();
    });
    debugCheckpoint(" / Code A10");

    std::vector<std::string> failedPictures;
    step(error, [&] {
        // The names of pictures that failed to load are kept for one prompt at the end, after the
        // drawing surface is ready.
        if (hooks.loadSkinPictures) failedPictures = hooks.loadSkinPictures(file);
    });
    debugCheckpoint(" / Code A11");
    // A non-empty Werte 45 puts "name - Log: file" in the window's caption.
    if (!t.wert(werte::kLogFileName).empty())
        window().setCaption(app().programName + " - Log: " + t.wert(werte::kLogFileName));
    debugCheckpoint(" / Code A12");

    // A skin that leaves the standard speech style off marks the spoken texts for reloading, which
    // step 9 of EinstUmsetzen carries out and clears.
    if (!t.option(options::kSpeechStandard)) t.setOption(options::kReloadSpeech, true);
    // Runs outside step, since it guards each of its own parts.
    EinstUmsetzen();
    step(error, [&] {
        if (hooks.initDrawingSurface) hooks.initDrawingSurface();
    });
    if (!failedPictures.empty()) {
        const LanguageTable& l = language();
        // Messages 101 and 102 frame the list of failed picture names, one per line, under the
        // title of message 100.
        std::string text = l.messages(101);
        for (const std::string& name : failedPictures) text += "\r\n" + name;
        text += "\r\n" + l.messages(102);
        prompts().show(text, l.messages(100), PromptButtons::Ok, PromptIcon::Warning);
    }
    // Only the last failing part is logged.
    if (!error.empty()) debugCheckpoint(" / Skin step skipped -> " + error);
}

// ---- registry and program INI at start ---------------------------------------------------------

std::string programIniPath() {
    // Named after the program, under appPath.
    return appPath("\\" + app().programName + ".ini");
}

// Created on first call and shared by every caller.
RegistrySettings& registrySettings() {
    static RegistrySettings s;
    return s;
}

namespace {

std::string readProgramValue(const char* name, const std::string& def) {
    return RegistryReadText(RegistryRoot::HKEY_CURRENT_USER, programKey("Programm"), name, def);
}

// A whole number stored as text; the default when it is none.
int readProgramNumber(const char* name, int def) {
    // Absent values arrive as def's own text and pass; anything non-whole or beyond ±1e9 is logged
    // and gives def.
    const std::string text = readProgramValue(name, std::to_string(def));
    auto n = wholeNumber(text);
    if (!n || *n < -1000000000LL || *n > 1000000000LL) {
        noteBadValue(std::string("Programm ") + name, text);
        return def;
    }
    return static_cast<int>(*n);
}

// "h:mm" with a real time of day; anything else is refused.
bool isTimeOfDay(const std::string& text) {
    auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 2 || text.size() - colon != 3)
        return false;
    auto h = wholeNumber(text.substr(0, colon));
    auto m = wholeNumber(text.substr(colon + 1));
    // Hours 0 to 23 and minutes 0 to 59 in "h:mm" or "hh:mm", with nothing but digits and the
    // colon: "8:60" and "24:00" fail.
    return h && m && *h >= 0 && *h < 24 && *m >= 0 && *m < 60 &&
           text.find_first_not_of("0123456789:") == std::string::npos;
}

std::string folderPart(const std::string& path) {
    // Everything up to and including the last slash or backslash; none gives empty text.
    auto sep = path.find_last_of("\\/");
    return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

bool parseFlag(const std::string& text, bool current) {
    // Unknown text such as "yes" keeps current.
    const std::string t = toLower(trim(text));
    if (t == "true" || t == "-1" || t == "1") return true;
    if (t == "false" || t == "0") return false;
    return current;
}

void readNightAndDay(const IniFile* ini, RegistrySettings& r) {
    r.nightFrom.fill("20:00");
    r.dayFrom.fill("8:00");
    // Without the INI or Night key "1" every month keeps 20:00 and 8:00.
    r.nightDayFromIni = ini && ini->value("Night", "1").has_value();
    if (!r.nightDayFromIni) return;
    for (int month = 1; month <= 12; ++month) {
        const std::string key = std::to_string(month);
        std::string night = trim(ini->value("Night", key).value_or(""));
        std::string day = trim(ini->value("Day", key).value_or(""));
        // A refused or empty month keeps its default; only refused ones are logged.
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
        // "NULL" is read as absent.
        return v && *v != "NULL" ? *v : def;
    };
    auto number = [&](const char* section, const char* key, int def) {
        const std::string v = text(section, key, std::to_string(def));
        auto n = wholeNumber(v);
        if (n && *n >= -1000000 && *n <= 1000000) return static_cast<int>(*n);
        noteBadValue(std::string(section) + " " + key, v);
        return def;
    };
    CoordinateLinkSettings& link = r.coordinateLink;
    link.intervalSeconds = number("GPS_URL", "Interval", 5);
    link.values = number("GPS_URL", "Values", 1);
    std::string file = text("GPS_URL", "File", "#1\\koordlnk.txt");
    // The "#1" placeholder is replaced once, before all backslashes become slashes.
    if (auto p = file.find("#1"); p != std::string::npos) file.replace(p, 2, app().appDir);
    std::replace(file.begin(), file.end(), '\\', '/');
    link.file = file;
    link.url = text("GPS_URL", "URL", kDefaultMapUrl);
    for (int i = 0; i < 5; ++i) {
        const std::string n = std::to_string(i + 1);
        r.audioPrograms[i] = {text("Audio_Programs", n + "Title", ""),
                              text("Audio_Programs", n + "KeyPause", ""),
                              text("Audio_Programs", n + "KeyPlay", "")};
    }
}

} // namespace

// Each property falls back to current on its own, so a half-written key still yields a full
// Appearance.
Appearance readAppearance(const std::string& keyName, const Appearance& current) {
    const std::string key = programKey(keyName);
    auto text = [&key](const char* name, const std::string& def) {
        return RegistryReadText(RegistryRoot::HKEY_CURRENT_USER, key, name, def);
    };
    auto number = [&](const char* name, double def) {
        const std::string t = text(name, "");
        if (t.empty()) return def;
        auto v = parseDecimal(t);
        if (!v || std::fabs(*v) > 1e9) {
            noteBadValue(keyName + " " + name, t);
            return def;
        }
        return *v;
    };
    auto whole = [&](const char* name, int def) {
        return static_cast<int>(std::lround(number(name, def)));
    };
    auto colour = [&](const char* name, std::uint32_t def) {
        const double v = number(name, static_cast<double>(def));
        // Casting through a 64-bit integer keeps negative colour values defined: -2 becomes
        // 4294967294.
        return v >= -2147483648.0 && v <= 4294967295.0
                   ? static_cast<std::uint32_t>(static_cast<std::int64_t>(v))
                   : def;
    };
    Appearance a = current;
    a.fontName = text("FontName", current.fontName);
    const double size = number("FontSize", current.fontSize);
    a.fontSize = size > 0 && size < 1000 ? size : current.fontSize;
    a.fontBold = parseFlag(text("FontBold", ""), current.fontBold);
    a.fontItalic = parseFlag(text("FontItalic", ""), current.fontItalic);
    a.fontStrikethru = parseFlag(text("FontStrikethru", ""), current.fontStrikethru);
    a.fontUnderline = parseFlag(text("FontUnderline", ""), current.fontUnderline);
    a.foreColor = colour("ForeColor", current.foreColor);
    a.backColor = colour("BackColor", current.backColor);
    const int backStyle = whole("BackStyle", current.backStyle);
    // Other BackStyle values keep the current one.
    a.backStyle = backStyle == 0 || backStyle == 1 ? backStyle : current.backStyle;
    a.autoSize = parseFlag(text("AutoSize", ""), current.autoSize);
    a.posTop = whole("PosTop", current.posTop);
    a.posLeft = whole("PosLeft", current.posLeft);
    a.winWidth = whole("WinWidth", current.winWidth);
    a.winHeight = whole("WinHeight", current.winHeight);
    return a;
}

ScreenRect keepOnScreen(ScreenRect w, int displayWidth, int displayHeight) {
    if (w.left + 500 > displayWidth || w.left + w.width < 500) w.left = displayWidth - w.width;
    // The top is handled like the left: less than 500 twips visible at the bottom, or a bottom
    // edge above 500, puts the window flush with the display's bottom.
    if (w.top + 500 > displayHeight || w.top + w.height < 500) w.top = displayHeight - w.height;
    return w;
}

ScreenRect restoredWindowRect(ScreenRect current, const Appearance& stored, int nonClientHeight,
                              int orgCapHeight, int frameCorrection) {
    ScreenRect r = current;
    r.left = stored.posLeft;
    r.top = stored.posTop;
    // Stored width 9000 with a correction of 15 gives 9030; a stored width of 0 keeps the window's
    // width.
    if (stored.winWidth > 0) r.width = stored.winWidth + 2 * frameCorrection;
    if (stored.winHeight > 0)
        r.height = stored.winHeight + (nonClientHeight - orgCapHeight) + 2 * frameCorrection;
    return r;
}

void RegEinlesen(AppearanceTarget* target) {
    RegistrySettings& r = registrySettings();
    // Starting from a fresh object means a failed step leaves defaults, not last call's values.
    r = RegistrySettings{};
    if (auto damage = platform::registryFileDamage(); !damage.empty())
        WriteDebug("", "Err: 0 / Settings file damaged -> " + platform::registryFilePath() + " (" +
                           damage + ")");
    std::string error;

    // 1. How the stored window was measured.
    int frameCorrection = 0;
    step(error, [&] {
        const int nonClient = target ? target->nonClientHeightTwips() : 0;
        // Falling back to the current non-client height makes the height adjustment in
        // restoredWindowRect zero.
        r.orgCapHeight = readProgramNumber("OrgCapHeight", nonClient);
        r.borderWidth = readProgramNumber("BorderWidth", 60);
        r.version = readProgramValue("Version", "2.4");
        if (target) frameCorrection = target->frameWidthTwips() - r.borderWidth;
    });
    debugCheckpoint(" / Code R1 /" + r.version);

    // 2. Window state; 3. the window's own appearance and size.
    step(error, [&] {
        r.windowState = readProgramNumber("WindowState", 0);
        // Minimised or maximised windows only get their state and are shown.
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
            // A picture tagged "X" is not restored.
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
    auto ini = cachedIniFile(iniPath);
    // Damage in the INI is logged whatever the debug mode; reading goes on.
    if (ini) noteDamage(iniPath, ini->damage());
    step(error, [&] { readNightAndDay(ini.get(), r); });
    debugCheckpoint(" / Code R3");

    // 7. Navigation programs; 8. coordinate link and media players.
    step(error, [&] {
        r.navigonFolder = folderPart(readProgramValue("NavigonPfad", "X"));
        r.mapFactorFolder = folderPart(readProgramValue("MapFactorPfad", "X"));
        r.navigationExe = readProgramValue("NavigationEXE", "X");
        auto id = wholeNumber(readProgramValue("NavigationID", "X"));
        // A non-number such as the default "X", or a value beyond 0 to 999999, stores 0.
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
    // error holds only the last failure's text.
    if (!error.empty()) debugCheckpoint(" / Registry step skipped -> " + error);
}

// ---- applying the settings ------------------------------------------------------------------

SettingsHooks& settingsHooks() {
    // One hooks object for the run; a hook left unset makes its part do nothing.
    static SettingsHooks hooks;
    return hooks;
}

// Werte 157 sets all three levels, default 5; above 9 the first is 0, above 14 the second as well:
// 12 gives {0, 12, 12} and 15 gives {0, 0, 15}.
TrackStoreSettings trackStoreSettingsFor(const SettingsTables& t, int timeZoneHours) {
    const int sensitivity =
        static_cast<int>(std::lround(t.wertNumber(werte::kTrackingSensitivity, 5)));
    TrackStoreSettings s;
    s.sensitivity = {sensitivity, sensitivity, sensitivity};
    if (sensitivity > 9) s.sensitivity[0] = 0;
    if (sensitivity > 14) s.sensitivity[1] = 0;
    s.timeZoneHours = timeZoneHours;
    return s;
}

// The first of Options 203 to 206 that is on gives style 1 to 4; otherwise shuffle picks by the
// second, 0 to 14 giving 1 and 45 to 59 giving 4; with neither on the result is 0.
int speechStyleNumber(const SettingsTables& t, int secondOfMinute) {
    for (int style = 1; style <= 4; ++style)
        if (t.option(options::kSpeechStyleFirst - 1 + style)) return style;
    if (t.option(options::kSpeechShuffle)) return 1 + secondOfMinute / 15;
    return 0;
}

double timeZoneHoursFor(const SettingsTables& t, std::int64_t unixSeconds) {
    // Werte 214 is taken as hours when it is a number within ±24; the default "X" is not, so the
    // system zone is used.
    if (auto hours = parseDecimal(t.wert(werte::kTimeZone)); hours && std::fabs(*hours) <= 24)
        return *hours;
    std::time_t when = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    localtime_r(&when, &local);
    // tm_gmtoff is seconds east of UTC: 19800 gives 330 minutes and 5.5 hours, -12600 gives -210
    // and -3.5.
    const long minutes = local.tm_gmtoff / 60;
    return minutes / 60.0;
}

namespace {

// Set only when this program turned the screen saver off, so restoreScreenSaver never turns on a
// saver the user had off.
bool g_screenSaverSwitchedOff = false;
constexpr const char* kDesktopKey = "Control Panel\\Desktop";

// A name starting with '/' is used as it is, one starting with '\' lies under the application
// folder, any other under its Design folder; a blank name gives false.
bool fileForSkinExists(const std::string& name) {
    if (trim(name).empty()) return false;
    std::error_code ec;
    if (name.front() == '/') return fs::is_regular_file(name, ec);
    if (name.front() == '\\') return fs::is_regular_file(appPath(name), ec);
    return fs::is_regular_file(appPath("\\Design\\" + name), ec);
}

} // namespace

void EinstUmsetzen() {
    SettingsTables& t = settings();
    SettingsHooks& hooks = settingsHooks();
    AppState& a = app();
    std::string error;

    // 1. Hold the desktop's repainting while the layout changes (not in the fast mode).
    bool frozen = false;
    step(error, [&] {
        // graphicsMode 10 is the fast mode; in it the desktop is not frozen.
        if (a.graphicsMode != 10 && hooks.freezeDesktop) {
            hooks.freezeDesktop(true);
            frozen = true;
        }
    });

    // 2. Dashboard elements by their flags.
    step(error, [&] {
        if (hooks.dashboardVisibility) hooks.dashboardVisibility();
    });

    // 3. Graphics mode.
    step(error, [&] {
        // When the drawing surface failed, the best option is chosen in the fast-to-best group
        // before the mode is read.
        if (hooks.drawingSurfaceFailed && hooks.drawingSurfaceFailed())
            t.selectOption(options::kGraphicsBest, options::kGraphicsFast, options::kGraphicsBest);
        // Fast gives 10, normal 0, best 7; with none of the three on, the current mode stays.
        int mode = a.graphicsMode;
        if (t.option(options::kGraphicsFast))
            mode = 10;
        else if (t.option(options::kGraphicsNormal))
            mode = 0;
        else if (t.option(options::kGraphicsBest))
            mode = 7;
        const bool fastBefore = a.graphicsMode == 10;
        a.graphicsMode = mode;
        // Moving into or out of the fast mode needs a restart, announced in German or English, but
        // not during startup.
        if (fastBefore != (mode == 10) && !a.startupRunning) {
            if (language().isGerman())
                prompts().show("Bitte starten sie das Programm neu, um die \xc4nderung zu "
                               "\xfc"
                               "bernehmen.",
                               "Neustart erforderlich", PromptButtons::Ok, PromptIcon::Information);
            else
                prompts().show("Please restart the program, to make changes activ.", "Restart",
                               PromptButtons::Ok, PromptIcon::Information);
        }
        // In the fast mode the dashboard is not redrawn here.
        if (mode != 10) window().redrawDashboard();
    });
    // Whatever mode now holds, a frozen desktop is given back.
    if (frozen) step(error, [&] { hooks.freezeDesktop(false); });

    // 4. The night skin menu needs its file.
    step(error, [&] {
        // Item 6 of "MOber" is enabled only when Werte 50 names a file that exists.
        if (hooks.enableMenu)
            hooks.enableMenu("MOber", 6, fileForSkinExists(t.wert(werte::kNightSkin)));
    });

    // 5. The manual port.
    step(error, [&] {
        // The port is handed over only with Check 200 on, the GPS not running, no source open and
        // a number from 1 to 999.
        const bool open = hooks.sourceOpen && hooks.sourceOpen();
        const double port = t.wertNumber(werte::kManualPort, 0);
        if (t.checkOn(check::kSearchPort) && !a.gpsRunning && !open && port > 0 && port < 1000 &&
            hooks.manualPort)
            hooks.manualPort(static_cast<int>(port));
    });

    // 6. Gamma back to normal when the program had changed it.
    step(error, [&] {
        // Runs only when the registry's Gamma is "1", automatic brightness is off and no night
        // skin is loaded; writing "0" keeps later calls from repeating it.
        if (RegistryReadText(RegistryRoot::HKEY_CURRENT_USER, programKey("Programm"), "Gamma",
                             "0") == "1" &&
            !t.checkOn(check::kAutoBrightness) &&
            !(hooks.nightSkinLoaded && hooks.nightSkinLoaded())) {
            if (hooks.setIdentityGamma) hooks.setIdentityGamma();
            RegistryWriteText(RegistryRoot::HKEY_CURRENT_USER, programKey("Programm"), "Gamma",
                              "0");
            if (hooks.closeDimmingWindow) hooks.closeDimmingWindow();
        }
    });

    // 7. Screen saver: off while Check 252 is on; back on when it is switched off again.
    step(error, [&] {
        if (t.checkOn(check::kScreenSaverOff)) {
            // An absent value reads as "-2", so a system without the setting, or with the saver
            // already off, is left alone; the flag blocks a second write.
            if (!g_screenSaverSwitchedOff &&
                RegistryReadText(RegistryRoot::HKEY_CURRENT_USER, kDesktopKey, "ScreenSaveActive",
                                 "-2") == "1") {
                RegistryWriteText(RegistryRoot::HKEY_CURRENT_USER, kDesktopKey, "ScreenSaveActive",
                                  "0");
                g_screenSaverSwitchedOff = true;
                if (hooks.screenSaver) hooks.screenSaver(false);
            }
        } else {
            // Turning Check 252 off gives back only a saver this program switched off.
            restoreScreenSaver();
        }
    });

    // 8. Mouse pointer.
    step(error, [&] {
        if (hooks.mousePointerTimer) hooks.mousePointerTimer(t.checkOn(check::kHidePointer));
    });

    // 9. Spoken texts of the chosen style.
    step(error, [&] {
        // The mark is cleared before reloading, so a reload that throws is not retried on each
        // later call.
        if (!t.option(options::kReloadSpeech)) return;
        std::time_t now = std::chrono::system_clock::to_time_t(clock().now());
        std::tm local{};
        localtime_r(&now, &local);
        t.setOption(options::kReloadSpeech, false);
        // The local second of the minute decides the shuffled style.
        reloadSpeechStyle(speechStyleNumber(t, local.tm_sec));
    });

    // 10. Navigation menu.
    step(error, [&] {
        // Item 3 of "MKarte" follows what RegEinlesen last stored in registrySettings.
        if (hooks.enableMenu) hooks.enableMenu("MKarte", 3, registrySettings().navigationExeSet());
    });

    // 11. Time zone and geoid separation.
    int zoneHours = 0;
    step(error, [&] {
        const auto now = std::chrono::system_clock::to_time_t(clock().now());
        // Rounded to whole hours, halves away from zero: 5.5 gives 6, -3.5 gives -4.
        zoneHours = static_cast<int>(std::lround(timeZoneHoursFor(t, now)));
        auto geoid = parseDecimal(t.wert(werte::kGeoid));
        // A geoid value that is not a number or is 1000 or more in size is passed as 0.
        if (hooks.timeZoneAndGeoid)
            hooks.timeZoneAndGeoid(zoneHours, geoid && std::fabs(*geoid) < 1000 ? *geoid : 0);
    });

    // 12. The track store.
    step(error, [&] {
        // Uses the zone from step 11, still 0 when that step threw before setting it; sent only
        // while trackStoreState is 1.
        if (a.trackStoreState == 1 && hooks.trackStoreSettings)
            hooks.trackStoreSettings(trackStoreSettingsFor(t, zoneHours));
    });

    // 13. Redraw on the next evaluation.
    if (hooks.requestRedraw) hooks.requestRedraw();
    step(error, [&] {
        // The redraw request is always made; the evaluation runs at once only while the GPS is
        // running.
        if (a.gpsRunning && hooks.ablauf) hooks.ablauf();
    });
    // An empty error text in this line means every part ran.
    if (a.debugMode) WriteDebug("", "Einstellungen gesetzt (Error:" + error + ")");
}

// Does nothing unless this program switched the saver off; afterwards the flag is cleared, so a
// second call writes nothing.
void restoreScreenSaver() {
    if (!g_screenSaverSwitchedOff) return;
    RegistryWriteText(RegistryRoot::HKEY_CURRENT_USER, kDesktopKey, "ScreenSaveActive", "1");
    g_screenSaverSwitchedOff = false;
    if (settingsHooks().screenSaver) settingsHooks().screenSaver(true);
}

// ---- settings dialog ---------------------------------------------------------------------------

bool saveSettingsDialog(const SettingsDialogValues& values) {
    SettingsTables& t = settings();
    // The total kilometres are taken only while the GPS is not running; a negative or non-numeric
    // value is logged and dropped.
    if (!app().gpsRunning) {
        if (auto it = values.werte.find(werte::kTotalKm); it != values.werte.end()) {
            auto km = parseDecimal(it->second);
            if (!km || *km < 0)
                noteBadValue("Werte " + std::to_string(werte::kTotalKm), it->second);
            else if (settingsHooks().totalKm)
                settingsHooks().totalKm(*km);
        }
    }
    // The registry writes below belong to this batch; its commit result joins ok.
    platform::RegistryBatch batch;
    bool ok = true;
    auto store = [&ok](const char* table, int index, const std::string& text) {
        // The write comes before && ok, so every value is still written after an earlier failure.
        ok = RegistryWriteText(RegistryRoot::HKEY_CURRENT_USER, programKey(table),
                               std::to_string(index), text) &&
             ok;
    };
    for (const auto& [index, control] : values.werte) {
        std::string text = control;
        // The first comma becomes a dot, in memory and in the registry: "87,5" is kept as "87.5".
        if (index == werte::kTmcFrequency)
            if (auto comma = text.find(','); comma != std::string::npos) text[comma] = '.';
        t.setWert(index, text);
        // The tracking server's password stays in memory: the registry is never read back, and
        // its export is what a user sends to support.
        if (index != werte::kTrackingPassword) store("Werte", index, text);
    }
    for (const auto& [index, colour] : values.farben) {
        t.setFarbe(index, std::to_string(colour));
        // The stored text is read back from the table, so the registry holds the table's form of
        // the number.
        store("Farben", index, t.farbeText(index));
    }
    for (const auto& [index, state] : values.check) {
        // A grayed box leaves the table's value as it was, but that value is still stored.
        if (state != CheckState::Grayed) t.setCheck(index, state == CheckState::On);
        store("Check", index, t.checkOn(index) ? "1" : "0");
    }
    for (const auto& [index, selected] : values.options) {
        t.setOption(index, selected);
        store("Options", index, selected ? "1" : "0");
    }
    ok = batch.commit() && ok;
    if (!ok) WriteDebug("", "Err: 0 / Settings not stored -> " + platform::registryFilePath());
    // False when any write or the commit failed; the tables in memory have been updated either
    // way.
    return ok;
}

} // namespace ortavis::core
