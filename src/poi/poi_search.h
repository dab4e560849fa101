#pragma once

#include <functional>
#include <string>

#include "poi/geometry.h"
#include "poi/meldung.h"
#include "poi/poi_categories.h"

namespace ortavis::poi {

struct SearchOptions {
    Vehicle vehicle;
    bool miles = false; // Check 204: the speed is in miles per hour
    DateTime now{};
    bool useIndex = true; // the R*Tree where a table has one (the plain query otherwise)
};

// Puts one found point into the list. A point already listed (same Code, SpokenName and
// position) is refreshed: it expires 90 seconds from now and its geometry is computed again.
// A new point gets its geometry and a slot; in a full list it takes the slot of the farthest
// POI when it is nearer (a traffic message is never replaced), else it is dropped. Then the
// speed filter of the DANGER table may remove it again. Returns the entry's index, or 0.
int addFoundPoint(Meldungen& list, Meldung entry, const SearchOptions& options);

// Whether the speed filter removes a DANGER entry at this speed (km/h).
bool droppedBySpeedFilter(const Meldung& m, double kmh);

// The entry of a record of a category row.
Meldung entryForRecord(const CategoryRow& row, int rowIndex, const PoiRecord& record, bool miles,
                       DateTime now);

// The second half of POIAnzeige: the points of every active category (or of the category
// selected for a widening search) around the vehicle into the list, then the expiry. A table
// that fails is reported and skipped; the others are still searched.
void searchNearby(Meldungen& list, const PoiState& state, PoiDatabase& db,
                  const SearchOptions& options,
                  const std::function<void(const std::string&)>& report);

// Removes the POI entries whose time is up. True when this emptied the list.
bool expirePoiEntries(Meldungen& list, DateTime now);

// POIAnzeige: category table and search on the process-wide records, notices as the Part says.
void POIAnzeige();

// Called when the last POI entry expired and the list is empty (the message window clears its
// tree); none by default.
void setListEmptiedHandler(std::function<void()> handler);
void notifyListEmptied();

} // namespace ortavis::poi
