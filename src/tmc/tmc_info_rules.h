#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/text.h"
#include "core/language.h"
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

} // namespace ortavis::tmc
