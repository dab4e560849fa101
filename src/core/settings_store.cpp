#include "core/settings_store.h"

#include <algorithm>
#include <cctype>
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
#include "core/settings_detail.h"
#include "core/settings_index.h"
#include "core/window_services.h"
#include "platform/registry.h"
#include "platform/secret_store.h"

namespace ortavis::core {

namespace fs = std::filesystem;
using detail::noteBadValue;
using detail::noteDamage;
using detail::step;
using detail::wholeNumber;
using platform::programKey;
using platform::RegistryReadText;
using platform::RegistryRoot;
using platform::RegistryWriteText;

namespace detail {

void noteDamage(const std::string& file, const IniDamage& damage) {
    if (!damage.any()) return;
    WriteDebug("", "Err: 0 / Settings file damaged -> " + file + " (" + damage.describe() + ")");
}

void noteBadValue(const std::string& where, const std::string& value) {
    std::string shown = value.size() > 40 ? value.substr(0, 40) + "..." : value;
    debugCheckpoint(" / Settings value refused -> " + where + " = " + shown);
}

std::optional<long long> wholeNumber(const std::string& text) {
    auto v = parseDecimal(text);
    if (!v || *v != std::floor(*v) || std::fabs(*v) > 9.2e18) return std::nullopt;
    return static_cast<long long>(*v);
}

} // namespace detail

namespace {

// Each table is emptied, sized to its highest index and given its defaults; after each one the
// caller may write its checkpoint.
void fillDefaults(SettingsTables& t, const std::function<void(const std::string&)>& after) {
    t.werte.assign(kWerteHighest + 1, {});
    for (const TextDefault& d : werteDefaults()) t.setWert(d.index, d.text);
    after(" / Code A2 /" + std::to_string(kWerteHighest));
    t.farben.assign(kFarbenHighest + 1, {});
    for (const TextDefault& d : farbenDefaults()) t.setFarbe(d.index, d.text);
    after(" / Code A2.1 /" + std::to_string(kFarbenHighest));
    t.check.assign(kCheckHighest + 1, 0);
    for (const FlagDefault& d : checkDefaults()) t.setCheck(d.index, d.on);
    after(" / Code A2.2 /" + std::to_string(kCheckHighest));
    t.options.assign(kOptionsHighest + 1, 0);
    for (const FlagDefault& d : optionsDefaults()) t.setOption(d.index, d.on);
    after(" / Code A2.3 /" + std::to_string(kOptionsHighest));
}

} // namespace

void loadSettingsDefaults(SettingsTables& t) {
    fillDefaults(t, [](const std::string&) {});
}

// ---- skins ----------------------------------------------------------------------------------

int skinIndexLimit(const IniFile& skin) {
    auto version = parseDecimal(skin.value("Programm", "Version").value_or("0"));
    // Newer skins leave the user settings from index 100 on alone; no skin touches 200 and above.
    return version && *version >= 2.7 - 1e-9 ? 99 : 199;
}

int applySkinTables(const IniFile& skin, SettingsTables& t) {
    const int limit = skinIndexLimit(skin);
    int refused = 0;
    auto read = [&skin](const char* section, int i) -> std::optional<std::string> {
        auto v = skin.value(section, std::to_string(i));
        if (v && *v == "NULL") return std::nullopt;
        return v;
    };
    for (int i = 0; i <= std::min<int>(limit, static_cast<int>(t.werte.size()) - 1); ++i) {
        if (auto v = read("Werte", i))
            t.setWert(i, *v);
        else if (i >= werte::kSkinPictureFirst && i <= werte::kSkinPictureLast)
            t.setWert(i, "");
    }
    for (int i = 0; i <= std::min<int>(limit, static_cast<int>(t.farben.size()) - 1); ++i) {
        auto v = read("Farben", i);
        if (!v) continue;
        auto n = wholeNumber(*v);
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
    auto skin = cachedIniFile(skinFile);
    if (!skin) return;
    noteDamage(skinFile, skin->damage());
    applySkinTables(*skin, settings());
}

namespace {

void copyFileAtomic(const fs::path& from, const fs::path& to) {
    std::string bytes;
    if (!readWholeFile(from.string(), bytes) || !writeFileAtomic(to.string(), bytes))
        throw std::runtime_error("cannot copy " + from.string());
}

// The skin's own touch menu and menu pictures replace the program's.
void takeSkinMenus(const std::string& skinFolder) {
    std::error_code ec;
    const fs::path touch = fs::path(skinFolder) / "Touchmenu.ini";
    if (fs::is_regular_file(touch, ec)) {
        const fs::path current = appPath("\\Touchmenu.ini");
        // The old menu is kept as Touchmenu.old; Touchmenu.ini is never missing in between.
        if (fs::is_regular_file(current, ec)) copyFileAtomic(current, appPath("\\Touchmenu.old"));
        copyFileAtomic(touch, current);
        if (settingsHooks().unloadTouchMenu) settingsHooks().unloadTouchMenu();
    }
    const fs::path menu = fs::path(skinFolder) / "Menu";
    if (fs::is_directory(menu, ec)) {
        const fs::path target = appPath("\\Data\\Menu");
        fs::create_directories(target, ec);
        for (const auto& entry : fs::directory_iterator(menu, ec))
            if (entry.is_regular_file(ec))
                copyFileAtomic(entry.path(), target / entry.path().filename());
    }
}

} // namespace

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
    const std::string skinFolder = file.size() > 4 ? file.substr(0, file.size() - 4) : file;
    step(error, [&] { takeSkinMenus(skinFolder); });
    debugCheckpoint(" / Code A1.1");

    step(error, [&] {
        if (hooks.applySpeedometerScale) hooks.applySpeedometerScale();
    });
    debugCheckpoint(" / Code A10");

    std::vector<std::string> failedPictures;
    step(error, [&] {
        if (hooks.loadSkinPictures) failedPictures = hooks.loadSkinPictures(file);
    });
    debugCheckpoint(" / Code A11");
    if (!t.wert(werte::kLogFileName).empty())
        window().setCaption(app().programName + " - Log: " + t.wert(werte::kLogFileName));
    debugCheckpoint(" / Code A12");

    if (!t.option(options::kSpeechStandard)) t.setOption(options::kReloadSpeech, true);
    EinstUmsetzen();
    step(error, [&] {
        if (hooks.initDrawingSurface) hooks.initDrawingSurface();
    });
    if (!failedPictures.empty()) {
        const LanguageTable& l = language();
        std::string text = l.messages(101);
        for (const std::string& name : failedPictures) text += "\r\n" + name;
        text += "\r\n" + l.messages(102);
        prompts().show(text, l.messages(100), PromptButtons::Ok, PromptIcon::Warning);
    }
    if (!error.empty()) debugCheckpoint(" / Skin step skipped -> " + error);
}

// ---- applying the settings ------------------------------------------------------------------

SettingsHooks& settingsHooks() {
    static SettingsHooks hooks;
    return hooks;
}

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

int speechStyleNumber(const SettingsTables& t, int secondOfMinute) {
    for (int style = 1; style <= 4; ++style)
        if (t.option(options::kSpeechStyleFirst - 1 + style)) return style;
    if (t.option(options::kSpeechShuffle)) return 1 + secondOfMinute / 15;
    return 0;
}

double timeZoneHoursFor(const SettingsTables& t, std::int64_t unixSeconds) {
    if (auto hours = parseDecimal(t.wert(werte::kTimeZone)); hours && std::fabs(*hours) <= 24)
        return *hours;
    std::time_t when = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    localtime_r(&when, &local);
    const long minutes = local.tm_gmtoff / 60;
    return minutes / 60.0;
}

namespace {

bool g_screenSaverSwitchedOff = false;
constexpr const char* kDesktopKey = "Control Panel\\Desktop";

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
        if (a.graphicsMode != GraphicsMode::Fast && hooks.freezeDesktop) {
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
        if (hooks.drawingSurfaceFailed && hooks.drawingSurfaceFailed())
            t.selectOption(options::kGraphicsBest, options::kGraphicsFast, options::kGraphicsBest);
        GraphicsMode mode = a.graphicsMode;
        if (t.option(options::kGraphicsFast))
            mode = GraphicsMode::Fast;
        else if (t.option(options::kGraphicsNormal))
            mode = GraphicsMode::Normal;
        else if (t.option(options::kGraphicsBest))
            mode = GraphicsMode::Best;
        const bool fastBefore = a.graphicsMode == GraphicsMode::Fast;
        a.graphicsMode = mode;
        if (fastBefore != (mode == GraphicsMode::Fast) && !a.startupRunning) {
            if (language().isGerman())
                prompts().show("Bitte starten sie das Programm neu, um die \xc4nderung zu "
                               "\xfc"
                               "bernehmen.",
                               "Neustart erforderlich", PromptButtons::Ok, PromptIcon::Information);
            else
                prompts().show("Please restart the program, to make changes activ.", "Restart",
                               PromptButtons::Ok, PromptIcon::Information);
        }
        if (mode != GraphicsMode::Fast) window().redrawDashboard();
    });
    // Whatever mode now holds, a frozen desktop is given back.
    if (frozen) step(error, [&] { hooks.freezeDesktop(false); });

    // 4. The night skin menu needs its file.
    step(error, [&] {
        if (hooks.enableMenu)
            hooks.enableMenu("MOber", 6, fileForSkinExists(t.wert(werte::kNightSkin)));
    });

    // 5. The manual port.
    step(error, [&] {
        const bool open = hooks.sourceOpen && hooks.sourceOpen();
        const double port = t.wertNumber(werte::kManualPort, 0);
        if (t.checkOn(check::kSearchPort) && !a.gpsRunning && !open && port > 0 && port < 1000 &&
            hooks.manualPort)
            hooks.manualPort(static_cast<int>(port));
    });

    // 6. Gamma back to normal when the program had changed it.
    step(error, [&] {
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
            if (!g_screenSaverSwitchedOff &&
                RegistryReadText(RegistryRoot::HKEY_CURRENT_USER, kDesktopKey, "ScreenSaveActive",
                                 "-2") == "1") {
                RegistryWriteText(RegistryRoot::HKEY_CURRENT_USER, kDesktopKey, "ScreenSaveActive",
                                  "0");
                g_screenSaverSwitchedOff = true;
                if (hooks.screenSaver) hooks.screenSaver(false);
            }
        } else {
            restoreScreenSaver();
        }
    });

    // 8. Mouse pointer.
    step(error, [&] {
        if (hooks.mousePointerTimer) hooks.mousePointerTimer(t.checkOn(check::kHidePointer));
    });

    // 9. Spoken texts of the chosen style.
    step(error, [&] {
        if (!t.option(options::kReloadSpeech)) return;
        std::time_t now = std::chrono::system_clock::to_time_t(clock().now());
        std::tm local{};
        localtime_r(&now, &local);
        t.setOption(options::kReloadSpeech, false);
        reloadSpeechStyle(speechStyleNumber(t, local.tm_sec));
    });

    // 10. Navigation menu.
    step(error, [&] {
        if (hooks.enableMenu) hooks.enableMenu("MKarte", 3, registrySettings().navigationExeSet());
    });

    // 11. Time zone and geoid separation.
    int zoneHours = 0;
    step(error, [&] {
        const auto now = std::chrono::system_clock::to_time_t(clock().now());
        zoneHours = static_cast<int>(std::lround(timeZoneHoursFor(t, now)));
        auto geoid = parseDecimal(t.wert(werte::kGeoid));
        if (hooks.timeZoneAndGeoid)
            hooks.timeZoneAndGeoid(zoneHours, geoid && std::fabs(*geoid) < 1000 ? *geoid : 0);
    });

    // 12. The track store.
    step(error, [&] {
        if (a.trackStoreState == 1 && hooks.trackStoreSettings)
            hooks.trackStoreSettings(trackStoreSettingsFor(t, zoneHours));
    });

    // 13. Redraw on the next evaluation.
    if (hooks.requestRedraw) hooks.requestRedraw();
    step(error, [&] {
        if (a.gpsRunning && hooks.ablauf) hooks.ablauf();
    });
    if (a.debugMode) WriteDebug("", "Einstellungen gesetzt (Error:" + error + ")");
}

void restoreScreenSaver() {
    if (!g_screenSaverSwitchedOff) return;
    RegistryWriteText(RegistryRoot::HKEY_CURRENT_USER, kDesktopKey, "ScreenSaveActive", "1");
    g_screenSaverSwitchedOff = false;
    if (settingsHooks().screenSaver) settingsHooks().screenSaver(true);
}

// ---- values the user changed ------------------------------------------------------------------

namespace {

constexpr const char* kPasswordSecret = "tracking";

const char* tableKey(SettingsTable t) {
    switch (t) {
    case SettingsTable::Werte:
        return "Werte";
    case SettingsTable::Farben:
        return "Farben";
    case SettingsTable::Check:
        return "Check";
    case SettingsTable::Options:
        return "Options";
    }
    return "";
}

std::vector<SettingRef>& changesThisRun() {
    static std::vector<SettingRef> changes;
    return changes;
}

// Numbers among the Werte: the dialog's numeric boxes and the touch bar's position.
// clang-format off
constexpr int kNumericWerte[] = {
    0, 1, 2, 10, 11, 12, 13, 14, 15, 16, 20, 21, 30, 92, 93,
    101, 102, 103, 104, 105, 106, 150, 157, 200, 202, 205, 206, 207, 210, 213,
    218, 219, 221, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236,
    240, 241, 242, 244, 245, 249, 255, 258, 260,
};
// clang-format on

const std::vector<std::vector<int>> kOptionGroups = {
    {0, 1, 2},
    {10, 11},
    {15, 16, 17, 18},
    {25, 26},
    {30, 31},
    {150, 151, 152},
    {200, 201, 202},
    {203, 204, 205, 206, 208},
    {210, 211, 212, 213},
    {215, 216, 217},
    {220, 221, 222},
    {223, 224, 225},
    {226, 227, 228},
    {229, 230, 231},
};

constexpr const char* kNotStored = "\x01";

std::optional<double> limitNumber(const std::string& text) {
    // "the number at the start of the text"
    std::size_t end = 0;
    const std::string t = trim(text);
    while (end < t.size() && (std::isdigit(static_cast<unsigned char>(t[end])) || t[end] == '.' ||
                              t[end] == ',' || (end == 0 && (t[end] == '-' || t[end] == '+'))))
        ++end;
    return parseDecimal(t.substr(0, end));
}

} // namespace

WertKind wertKind(int index) {
    if (index == werte::kTrackingPassword) return WertKind::Password;
    if (index == werte::kTimeZone || index == werte::kGeoid) return WertKind::NumberOrX;
    for (int i : kNumericWerte)
        if (i == index) return WertKind::Number;
    return WertKind::Text;
}

std::span<const std::vector<int>> optionGroups() {
    return kOptionGroups;
}

const std::vector<int>* optionGroupOf(int index) {
    for (const auto& g : kOptionGroups)
        if (std::find(g.begin(), g.end(), index) != g.end()) return &g;
    return nullptr;
}

std::pair<double, double> WertLimits::of(int index) const {
    auto it = range.find(index);
    return it == range.end() ? std::pair<double, double>{0, 0} : it->second;
}

WertLimits readWertLimits(const IniFile* ini) {
    WertLimits limits;
    if (!ini) return limits;
    std::map<int, std::pair<double, double>> r;
    auto read = [&](const char* section, bool isMax) {
        for (const std::string& key : ini->keys(section)) {
            auto index = wholeNumber(key);
            if (!index || *index < 0 || *index > kWerteHighest) {
                noteBadValue(std::string(section) + " " + key, "(no index)");
                continue;
            }
            const std::string text = ini->value(section, key).value_or("");
            auto n = limitNumber(text);
            if (!n) noteBadValue(std::string(section) + " " + key, text);
            auto& entry = r[static_cast<int>(*index)];
            (isMax ? entry.second : entry.first) = n.value_or(0);
        }
    };
    read("Min_Werte", false);
    read("Max_Werte", true);
    for (const auto& [index, range] : r)
        if (range.first > range.second)
            noteBadValue("Min_Werte " + std::to_string(index) + " above Max_Werte",
                         std::to_string(range.first) + " > " + std::to_string(range.second));
    limits.range = std::move(r);
    return limits;
}

WertLimits readWertLimits() {
    return readWertLimits(cachedIniFile(programIniPath()).get());
}

std::optional<WertProblem> checkWert(int index, const std::string& text, const WertLimits& limits) {
    if (text.size() > kWertTextMax) return WertProblem::TooLong;
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return WertProblem::ControlCharacter;
    const WertKind kind = wertKind(index);
    if (kind == WertKind::Text || kind == WertKind::Password) return std::nullopt;
    if (kind == WertKind::NumberOrX && (text == "X" || text == "x")) return std::nullopt;
    auto n = parseDecimal(text);
    if (!n || !std::isfinite(*n)) return WertProblem::NotANumber;
    const auto [lo, hi] = limits.of(index);
    if (lo < hi && (*n < lo || *n > hi)) return WertProblem::OutOfRange;
    return std::nullopt;
}

namespace {

std::optional<std::string> storedValue(SettingsTable table, int index) {
    std::string v = RegistryReadText(RegistryRoot::HKEY_CURRENT_USER, programKey(tableKey(table)),
                                     std::to_string(index), kNotStored);
    if (v == kNotStored) return std::nullopt;
    return v;
}

// The stored value names of one table key, as indexes within the table.
std::vector<int> storedIndexes(SettingsTable table, int highest) {
    std::vector<int> indexes;
    for (const std::string& name : platform::RegistryListValues(RegistryRoot::HKEY_CURRENT_USER,
                                                                programKey(tableKey(table)))) {
        auto i = wholeNumber(name);
        if (!i || *i < 0 || *i > highest) {
            noteBadValue(std::string(tableKey(table)) + " " + name, "(no index of the table)");
            continue;
        }
        indexes.push_back(static_cast<int>(*i));
    }
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    return indexes;
}

} // namespace

bool userValueStored(SettingRef e) {
    return storedValue(e.table, e.index).has_value();
}

std::vector<SettingRef> restoreUserSettings(SettingsTables& t, const WertLimits& limits) {
    std::vector<SettingRef> taken;
    for (int i : storedIndexes(SettingsTable::Werte, kWerteHighest)) {
        const std::string v = storedValue(SettingsTable::Werte, i).value_or("");
        if (i == werte::kTotalKm || i == werte::kTrackingPassword) {
            noteBadValue("Werte " + std::to_string(i) + " is not taken from the registry", "");
            continue;
        }
        if (checkWert(i, v, limits)) {
            noteBadValue("Werte " + std::to_string(i), v);
            continue;
        }
        t.setWert(i, v);
        taken.push_back({SettingsTable::Werte, i});
    }
    for (int i : storedIndexes(SettingsTable::Farben, kFarbenHighest)) {
        const std::string v = storedValue(SettingsTable::Farben, i).value_or("");
        auto n = wholeNumber(v);
        if (!n || *n < 0 || *n > 0xFFFFFF) {
            noteBadValue("Farben " + std::to_string(i), v);
            continue;
        }
        t.setFarbe(i, std::to_string(*n));
        taken.push_back({SettingsTable::Farben, i});
    }
    for (int i : storedIndexes(SettingsTable::Check, kCheckHighest)) {
        const std::string v = storedValue(SettingsTable::Check, i).value_or("");
        if ((v != "1" && v != "0") || i == check::kQuickStartMenu) {
            noteBadValue("Check " + std::to_string(i), v);
            continue;
        }
        t.setCheck(i, v == "1");
        taken.push_back({SettingsTable::Check, i});
    }
    std::vector<const std::vector<int>*> groupsSeen;
    for (int i : storedIndexes(SettingsTable::Options, kOptionsHighest)) {
        const std::vector<int>* group = optionGroupOf(i);
        if (!group) {
            noteBadValue("Options " + std::to_string(i) + " (no option group)",
                         storedValue(SettingsTable::Options, i).value_or(""));
            continue;
        }
        if (std::find(groupsSeen.begin(), groupsSeen.end(), group) != groupsSeen.end()) continue;
        groupsSeen.push_back(group);
        int selected = -1, ones = 0;
        bool whole = true;
        for (int member : *group) {
            auto v = storedValue(SettingsTable::Options, member);
            if (!v || (*v != "1" && *v != "0")) {
                whole = false;
                continue;
            }
            if (*v == "1") {
                ++ones;
                selected = member;
            }
        }
        if (!whole || ones != 1) {
            noteBadValue("Options group " + std::to_string(group->front()),
                         whole ? std::to_string(ones) + " selected" : "not stored whole");
            continue;
        }
        t.selectOption(selected, group->front(), group->back());
        for (int member : *group) taken.push_back({SettingsTable::Options, member});
    }
    return taken;
}

void forceStartSettings(SettingsTables& t) {
    for (auto [index, on] : {std::pair{check::kSkipErrorMessages, true},
                             {check::kTouchscreen, false},
                             {check::kRawData, true}})
        if (!userValueStored({SettingsTable::Check, index})) t.setCheck(index, on);
    t.setCheck(check::kQuickStartMenu, false);
}

const std::vector<SettingRef>& userChangesThisRun() {
    return changesThisRun();
}

bool storeUserChanges(std::initializer_list<SettingRef> entries) {
    return storeUserChanges(std::vector<SettingRef>(entries));
}

bool storeUserChanges(const std::vector<SettingRef>& entries) {
    const SettingsTables& t = settings();
    platform::RegistryBatch batch;
    bool ok = true;
    auto write = [&ok](SettingsTable table, int index, const std::string& text) {
        ok = RegistryWriteText(RegistryRoot::HKEY_CURRENT_USER, programKey(tableKey(table)),
                               std::to_string(index), text) &&
             ok;
    };
    auto remember = [](SettingRef e) {
        auto& all = changesThisRun();
        if (std::find(all.begin(), all.end(), e) == all.end()) all.push_back(e);
    };
    for (const SettingRef& e : entries) {
        switch (e.table) {
        case SettingsTable::Werte:
            if (e.index == werte::kTotalKm) continue;
            if (e.index == werte::kTrackingPassword) {
                // The tracking password lives in the secret store only: the registry file is
                // what a user sends to support.
                const auto written =
                    platform::writeSecret(kPasswordSecret, cp1252ToUtf8(t.wert(e.index)));
                if (written.toFile)
                    debugCheckpoint(" / No secret service: password to " +
                                    platform::secretsFilePath());
                ok = written.ok && ok;
                break;
            }
            write(e.table, e.index, t.wert(e.index));
            break;
        case SettingsTable::Farben:
            write(e.table, e.index, t.farbeText(e.index));
            break;
        case SettingsTable::Check:
            write(e.table, e.index, t.checkOn(e.index) ? "1" : "0");
            break;
        case SettingsTable::Options:
            if (const std::vector<int>* group = optionGroupOf(e.index)) {
                for (int member : *group) {
                    write(e.table, member, t.option(member) ? "1" : "0");
                    remember({e.table, member});
                }
                continue;
            }
            write(e.table, e.index, t.option(e.index) ? "1" : "0");
            break;
        }
        remember(e);
    }
    ok = batch.commit() && ok;
    if (!ok) WriteDebug("", "Err: 0 / Settings not stored -> " + platform::registryFilePath());
    return ok;
}

// ---- settings dialog ---------------------------------------------------------------------------

bool saveSettingsDialog(const SettingsDialogValues& values) {
    SettingsTables& t = settings();
    if (!app().gpsRunning) {
        if (auto it = values.werte.find(werte::kTotalKm); it != values.werte.end()) {
            auto km = parseDecimal(it->second);
            if (!km || *km < 0)
                noteBadValue("Werte " + std::to_string(werte::kTotalKm), it->second);
            else if (settingsHooks().totalKm)
                settingsHooks().totalKm(*km);
        }
    }
    // Only what the user changed is stored: a value that merely stands in the table (a skin's
    // colour, a default) must not mask a later skin or a later default.
    std::vector<SettingRef> changed;
    for (const auto& [index, control] : values.werte) {
        std::string text = control;
        if (index == werte::kTmcFrequency)
            if (auto comma = text.find(','); comma != std::string::npos) text[comma] = '.';
        if (t.wert(index) == text) continue;
        t.setWert(index, text);
        changed.push_back({SettingsTable::Werte, index});
    }
    for (const auto& [index, colour] : values.farben) {
        const std::string text = std::to_string(colour);
        if (t.farbeText(index) == text) continue;
        t.setFarbe(index, text);
        changed.push_back({SettingsTable::Farben, index});
    }
    for (const auto& [index, state] : values.check) {
        if (state == CheckState::Grayed || t.checkOn(index) == (state == CheckState::On)) continue;
        t.setCheck(index, state == CheckState::On);
        changed.push_back({SettingsTable::Check, index});
    }
    for (const auto& [index, selected] : values.options) {
        if (t.option(index) == selected) continue;
        t.setOption(index, selected);
        changed.push_back({SettingsTable::Options, index});
    }
    if (changed.empty()) return true;
    return storeUserChanges(changed);
}

} // namespace ortavis::core
