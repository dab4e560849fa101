#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "core/language.h"
#include "core/settings_store.h"
#include "gps/label_format_menu.h"
#include "poi/meldung.h"
#include "poi/message_list.h"

// The rules of the message window TMCInfo without the window: which entries it shows, with which
// text, colour and boldness, its caption, and the filter box's list of remembered texts.
namespace ortavis::tmc {

// The texts the window reads from the language table.
struct TmcInfoTexts {
    std::string heading;      // Messages 89: "#1 Uhr - #2"
    std::string poiDetails;   // Messages 81
    std::string miles;        // Text 38
    std::string kilometres;   // Text 39
    std::string danger;       // Text 90
    std::string caption;      // Text 28, #1 = entries shown
    std::string captionNone;  // Text 29
    std::string nothingShown; // Messages 103
    std::string captionEmpty; // Text 25
    std::string filterPrompt; // Text 187, the filter box's placeholder
    static TmcInfoTexts fromLanguage(const core::LanguageTable& language);
};

// The design colours of the entries (Farben 12 to 15), as colour values.
struct TmcInfoColours {
    std::uint32_t danger = 0x0000FF;  // Farben 12
    std::uint32_t severe = 0x0080FF;  // Farben 13
    std::uint32_t cleared = 0x808080; // Farben 14
    std::uint32_t normal = 0x000000;  // Farben 15
};

// One root of the message tree: the heading in line 0, the text's lines after it.
struct ShownEntry {
    int index = 0; // in the message list
    std::vector<std::string> lines;
    std::string picture;
    std::uint32_t colour = 0;
    bool bold = false;
    int arrowClass = 0;
    bool poiDetails = false; // line 1 opens the POI information
};

struct TmcInfoView {
    std::vector<ShownEntry> entries;
    std::string caption;
    int current = 0; // first shown entry with a position, 0 = none
};

// Line breaks of a long display text (L = its length): after the ", " found from L / 2.5 on
// (L > 80), after "zwischen" and the character after it (L > 220), after the ", " from L / 5 on
// (L > 250), instead of the first " - " (L > 300) and before the first " in " (L > 350).
std::string breakDisplayText(const std::string& text);

class TmcInfoRules {
public:
    // TMC_Meldungen_anzeigen: the entries to show in list order. Sets Bold and TextColour of
    // every shown entry; the road texts of the traffic messages go to the filter list while no
    // word filter is set.
    TmcInfoView build(poi::Meldungen& list, const poi::ShownRule& rule, const std::string& filter,
                      poi::DateTime localRds, bool miles, const TmcInfoTexts& texts,
                      const TmcInfoColours& colours);

    // The filter box's items: an empty item, the remembered texts (newest first, at most 15),
    // then the road texts of the last rebuild, each once.
    std::vector<std::string> filterItems() const;
    // AddFilter: the text goes to the top of the remembered texts (not the prompt, not empty).
    void addFilter(const std::string& text, const std::string& prompt);
    void setRemembered(std::vector<std::string> texts);
    const std::vector<std::string>& remembered() const { return m_remembered; }
    void clearFilters();

    static constexpr std::size_t kRemembered = 15;

private:
    std::vector<std::string> m_remembered;
    std::vector<std::string> m_roadTexts;
};

// What the map ("Karte") and the navigation program ("Ziel für Navi") get of an entry: its
// point, its display text with "\xB5" for the line breaks, and a short name (the first line).
struct EntryPoint {
    double lonDeg = 0;
    double latDeg = 0;
    std::string mapText;
    std::string name;
};
// Nothing for an entry without a position.
std::optional<EntryPoint> entryPoint(const poi::Meldung& m);

// The format menu of the message tree (MFormat): "Schriftart...", "Schriftfarbe...",
// "Hintergrund...", "Transparent". The text colour is Farben 15, the background the tree's own
// (white unless chosen); "Transparent" shows the window's colour instead and greys
// "Hintergrund..." out. What the user chose is kept under the registry key
// TMCWindow\TMCAnzeige with the appearance value names and comes back when the window is made.
class TreeFormat {
public:
    static constexpr const char* kKey = "TMCWindow\\TMCAnzeige";
    static constexpr int kEntries = 4;
    struct Entry {
        std::string caption;
        bool enabled = true;
        bool checked = false;
    };

    // The look of the tree: font and background from the registry over the defaults, the text
    // colour from Farben 15 (a stored one is put into Farben 15).
    void load(const std::string& defaultFont, double defaultSize);
    // Menu_Caption 192 to 195, with the tree's state.
    std::array<Entry, kEntries> entries(const core::LanguageTable& language) const;
    // Runs entry n (1 to 4) through the dialogs; true when the look changed (it is then stored).
    bool choose(int n, gps::FormatDialogs& dialogs);

    const core::Appearance& look() const { return m_look; }
    // The background as a colour value: the window's own when transparent.
    std::uint32_t background(std::uint32_t windowColour) const {
        return m_look.backStyle == 0 ? windowColour : m_look.backColor;
    }

private:
    void store() const;
    core::Appearance m_look;
};

// The station picture box (RadioPic): the tuned station's own picture from the folder, named by
// its PI code or its name (".png" or ".bmp"), else the picture of the receiver's state:
// "Radio_Aus" (no receiver or no station), "Radio_Suche" (searching), "Radio_RDS" (a station
// without TMC we can read), "Radio_TMC" (a station whose messages are decoded). Empty when the
// folder holds none of them. Names from the air never leave the folder.
struct StationView {
    bool receiverPresent = false;
    int frequency = 0; // 0.1 MHz, 0 none
    int state = 0;     // the slot's state: below 0 searching
    bool tmcFound = false;
    std::string pi;   // four hexadecimal digits
    std::string name; // the PS name, Windows-1252
    bool operator==(const StationView&) const = default;
};
std::string stationPicture(const StationView& station, const std::string& folder);

} // namespace ortavis::tmc
