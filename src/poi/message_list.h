#pragma once

#include <string>
#include <vector>

#include "poi/meldung.h"
#include "poi/poi_categories.h"

namespace ortavis::poi {

// The sort modes of the message window (stored as "Sortierung").
enum class SortMode {
    Distance = 1,    // DistanceKm ascending
    Road = 2,        // TableName ascending
    UpdateClass = 3, // WarnAngle ascending
    Weight = 4,      // Weight ascending
    Time = 5,        // MessageTime descending, newest first
};

// TMC_sortieren: sorts entries 1..count by the mode; entries with equal keys keep their order.
// Slot 0 stays out of it.
void TMC_sortieren(Meldungen& list, SortMode mode);

// The sort mode the message window stored, 1 when none or not a mode.
SortMode storedSortMode();

// What decides whether an entry is shown.
struct ShownRule {
    double speedKmh = 0;                            // current speed in km/h
    const std::vector<CategoryRow>* rows = nullptr; // the category table
    int searchCategory = -1;                        // row of a widening search, -1 none
    int trafficRow = -1;                            // row named Traffic, -1 none
};

// The row named Traffic of a category table, -1 when there is none.
int trafficRowOf(const std::vector<CategoryRow>& rows);

// Whether an entry is shown (before the word filter): a POI within its radius or reached within
// its warning time and of an active category; a traffic message while the Traffic row is active.
bool entryShown(const Meldung& m, const ShownRule& rule);

// The word filter: the entry's display text holds every word of the filter, in any case. An
// empty filter or the placeholder text filters nothing.
bool passesWordFilter(const std::string& displayText, const std::string& filter,
                      const std::string& placeholder);

// The first shown entry with a position, 1..count; 255 when there is none (the mini display's
// "nothing to show").
int firstShownWithPosition(const Meldungen& list, const ShownRule& rule);

} // namespace ortavis::poi
