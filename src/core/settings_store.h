#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "base/ini_file.h"
#include "core/settings.h"

namespace ortavis::core {

// ---- defaults -------------------------------------------------------------------------------

// The highest index of each table; the tables are sized to them at start.
constexpr int kWerteHighest = 260;
constexpr int kFarbenHighest = 151;
constexpr int kCheckHighest = 257;
constexpr int kOptionsHighest = 231;

struct TextDefault {
    int index;
    const char* text; // Werte: row 1; Farben: the colour as decimal text
};
struct FlagDefault {
    int index;
    bool on;
};

// Every entry the settings dialog shows, with its default. Entries not listed are empty or off.
std::span<const TextDefault> werteDefaults();
std::span<const TextDefault> farbenDefaults();
std::span<const FlagDefault> checkDefaults();
std::span<const FlagDefault> optionsDefaults();

// Empties the tables, sizes them to their highest indexes and fills in the defaults.
void loadSettingsDefaults(SettingsTables& tables);

// ---- skins ----------------------------------------------------------------------------------

// The highest table index a skin may set: 99 from skin version 2.7 on, else 199.
int skinIndexLimit(const IniFile& skin);

// The table part of a skin: keys "0" up to the limit of the sections "Werte", "Farben", "Check"
// and "Options". A missing key leaves the entry, except Werte 35 to 39 (the skin's pictures),
// which a skin without them empties. Check and Options take "1" and "0" only; a colour must be a
// whole number. Returns the number of values refused for their type.
int applySkinTables(const IniFile& skin, SettingsTables& tables);

// Reads a skin file into the settings tables (table part). A damaged file is read as far as it
// goes and noted in the debug log; a missing file changes nothing.
void DesignLaden(const std::string& skinFile);

// Mode 0: the defaults into settings(). Mode 3: applies the skin file (its touch menu and menu
// files, the speedometer scale, pictures, title) and ends with EinstUmsetzen. Other modes do
// nothing.
void INILaden(const std::string& file, int mode);

// ---- registry and program INI at start ---------------------------------------------------------

// AppDir + "/" + ProgramName + ".ini".
std::string programIniPath();

// The web map of the current position when the program INI names none ("#1" latitude, "#2"
// longitude).
constexpr const char* kDefaultMapUrl = "https://www.openstreetmap.de/maps/map.adp?"
                                       "latlongtype=decimal&latitude=#1&longitude=#2&zoom=8";

struct AudioProgram {
    std::string title, keyPause, keyPlay;
};

// The coordinate link file: the current position written to a file every few seconds, for other
// programs (a web map, a script) to pick up. Settings of the program INI's section "GPS_URL".
struct CoordinateLinkSettings {
    int intervalSeconds = 5; // "Interval"; 0 or less: off
    int values = 1;          // "Values": 1 the web-map address of "URL", 2 "latitude,longitude"
    std::string file;        // "File" with "#1" already replaced by AppDir; empty: off
    std::string url;         // "URL": "#1" latitude, "#2" longitude
};

// What RegEinlesen reads besides the window appearance.
struct RegistrySettings {
    std::string version = "2.4"; // program version that wrote the values (only logged)
    int orgCapHeight = 0;        // twips
    int borderWidth = 60;        // twips
    int windowState = 0;         // 0 normal, 1 minimised, 2 maximised
    // From which time of day ("h:mm") the night and the day skin apply, per month (0 = January).
    std::array<std::string, 12> nightFrom, dayFrom;
    bool nightDayFromIni = false;    // the program INI has its own table
    std::string navigonFolder;       // folder part of "NavigonPfad"; "" when not set
    std::string mapFactorFolder;     // folder part of "MapFactorPfad"
    std::string navigationExe = "X"; // "X" = none
    int navigationId = 0;
    std::array<AudioProgram, 5> audioPrograms;
    CoordinateLinkSettings coordinateLink;

    bool navigationExeSet() const { return !navigationExe.empty() && navigationExe != "X"; }
};

RegistrySettings& registrySettings();

// Window and control appearance as stored in the registry, in twips and platform colours.
struct Appearance {
    std::string fontName;
    double fontSize = 8.25;
    bool fontBold = false, fontItalic = false, fontStrikethru = false, fontUnderline = false;
    std::uint32_t foreColor = 0;
    std::uint32_t backColor = 16777215;
    int backStyle = 1;     // labels: 0 transparent, 1 opaque
    bool autoSize = false; // controls, not the window
    int posTop = 0, posLeft = 0, winWidth = 0, winHeight = 0;
};

enum class ControlKind { Label, Picture, TreeView };

struct ControlAppearance {
    std::string name; // the control's name, also its registry key
    ControlKind kind = ControlKind::Label;
    std::string tag;    // "X" keeps the control out of the appearance restore
    Appearance current; // its values now: the default of every read
};

// Reads the appearance values of one registry key below the program key; each value missing or
// unreadable keeps the one of current.
Appearance readAppearance(const std::string& keyName, const Appearance& current);

// A window rectangle in twips.
struct ScreenRect {
    int left = 0, top = 0, width = 0, height = 0;
};

// Brings a window back onto the display: when less than 500 twips of it would show at the right
// or left edge, its right edge goes to the display's right edge (the same for top and height).
ScreenRect keepOnScreen(ScreenRect window, int displayWidth, int displayHeight);

// The size restored from stored values measured under other window decorations: the stored inner
// width and height stay. A stored width or height of 0 or less keeps the current one.
ScreenRect restoredWindowRect(ScreenRect current, const Appearance& stored, int nonClientHeight,
                              int orgCapHeight, int frameCorrection);

// What the main window offers RegEinlesen. GPSWindow implements it.
class AppearanceTarget {
public:
    virtual ~AppearanceTarget() = default;
    virtual int nonClientHeightTwips() const = 0;
    virtual int frameWidthTwips() const = 0; // 60 without a border, else border + 45
    virtual void setWindowState(int state) = 0;
    virtual void showWindow() = 0;
    virtual Appearance windowAppearance() const = 0;
    virtual ScreenRect windowRect() const = 0;
    // Fonts and colours of the window itself.
    virtual void applyWindowAppearance(const Appearance& a) = 0;
    virtual void setWindowRect(const ScreenRect& r) = 0;
    virtual int displayWidthTwips() const = 0;
    virtual int displayHeightTwips() const = 0;
    // Labels and picture boxes of the main window; the labels of TMCInfo and its tree view
    // TMCAnzeige (whose background colour goes into its tag).
    virtual std::vector<ControlAppearance> controls() const = 0;
    virtual void applyControlAppearance(const std::string& name, const Appearance& a) = 0;
    virtual std::vector<ControlAppearance> tmcControls() const { return {}; }
    virtual void applyTmcAppearance(const std::string& /*name*/, const Appearance& /*a*/) {}
};

// Reads the registry and the program INI at start. Without a target only the values that are
// not window appearance are read.
void RegEinlesen(AppearanceTarget* target = nullptr);

// ---- applying the settings ------------------------------------------------------------------

// The track store's three sensitivity settings and time zone.
struct TrackStoreSettings {
    std::array<int, 3> sensitivity{};
    int timeZoneHours = 0;
};
TrackStoreSettings trackStoreSettingsFor(const SettingsTables& tables, int timeZoneHours);

// The speech style 1 to 4 of the selected Options 203 to 206; "Shuffle" (208) takes the quarter
// of the minute; 0 when none is selected.
int speechStyleNumber(const SettingsTables& tables, int secondOfMinute);

// The time-zone hours: Werte 214 when numeric, else the system's offset at the given moment.
double timeZoneHoursFor(const SettingsTables& tables, std::int64_t unixSeconds);

// Where the windows and other modules take part in applying the settings. Each hook is optional;
// a missing one skips its step.
struct SettingsHooks {
    std::function<void(bool freeze)> freezeDesktop;
    std::function<bool()> drawingSurfaceFailed;
    std::function<void(const std::string& menu, int index, bool enabled)> enableMenu;
    std::function<bool()> sourceOpen; // the GPS port is open
    std::function<bool()> nightSkinLoaded;
    std::function<void()> setIdentityGamma;
    std::function<void()> closeDimmingWindow;
    std::function<void(bool active)> screenSaver;
    std::function<void(bool hide)> mousePointerTimer; // Maustimer on (pointer hidden) or off
    std::function<void(const TrackStoreSettings&)> trackStoreSettings;
    std::function<void()> ablauf; // the connect sequence, which with RedrawRequest only redraws
    // Applying a skin:
    std::function<void()> unloadTouchMenu;
    std::function<void()> applySpeedometerScale; // Werte 13 to 16
    // Loads the skin's pictures (Werte 35 to 39) and control geometry; returns the pictures that
    // failed to load.
    std::function<std::vector<std::string>(const std::string& skinFile)> loadSkinPictures;
    std::function<void()> initDrawingSurface;
    // The GPS input's part, which the GPS input connects (it builds on the settings):
    std::function<void()> dashboardVisibility;   // shows and hides the dashboard elements
    std::function<void(int comPort)> manualPort; // Werte 210 becomes the port number
    std::function<void(int zoneHours, double geoidOverride)> timeZoneAndGeoid;
    std::function<void()> requestRedraw;    // the next evaluation redraws everything
    std::function<void(double km)> totalKm; // the dialog's total distance
};
SettingsHooks& settingsHooks();

// Applies the settings to the running program; every failing step is skipped.
void EinstUmsetzen();

// Puts the screen saver back on when the settings switched it off (at exit).
void restoreScreenSaver();

// ---- settings dialog ---------------------------------------------------------------------------

enum class CheckState { Off, On, Grayed };

// The dialog's controls by table index.
struct SettingsDialogValues {
    std::map<int, std::string> werte;
    std::map<int, std::uint32_t> farben; // background colours
    std::map<int, CheckState> check;     // Grayed leaves the entry as it is
    std::map<int, bool> options;
};

// OK and "Übernehmen": the dialog's values into the tables and the registry ("Werte", "Farben",
// "Check", "Options" below the program key, one value per index; the tracking password Werte 257
// only into the table). The caller applies them with
// EinstUmsetzen. False when the registry could not be written (the tables hold the values anyway).
bool saveSettingsDialog(const SettingsDialogValues& values);

} // namespace ortavis::core
