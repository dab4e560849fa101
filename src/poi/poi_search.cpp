/*
 * Fills the shared 1-based Meldungen list with database points around the vehicle and ages them
 * out. POIAnzeige builds the category table, opens the database read-only and calls searchNearby.
 * searchNearby queries each active, usable category in boxes around the vehicle and passes each
 * record through the duplicate check, refresh or slot choice, and then the speed filter. A
 * category selected for search widens its box by doubling until something is found. Entries live
 * 90 seconds after each sighting and "no entry" notices live 30 seconds. expirePoiEntries then
 * removes expired entries and fires the emptied handler.
 */
#include "poi/poi_search.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "base/app_state.h"
#include "base/clock.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "gps/nmea_parser.h"

namespace ortavis::poi {

namespace {

constexpr auto kRefreshLife = std::chrono::seconds(90);
constexpr auto kNoEntryLife = std::chrono::seconds(30);
const char* const kNoEntryText = "No Entry found in your radius.";

// A function-local static: one handler per process, empty until setListEmptiedHandler sets it.
std::function<void()>& listEmptiedHandler() {
    static std::function<void()> handler;
    return handler;
}

// The entry already listed for a point: same Code, SpokenName and position; 0 for none. The
// position is compared first, since most entries of a category share the name.
int listedPoint(const Meldungen& list, std::int16_t code, const std::string& spokenName, double lat,
                double lon) {
    // Exact double equality works here because the same record reads back the same coordinates.
    for (int i = 1; i <= list.count(); ++i) {
        const Meldung& m = list[i];
        if (m.Latitude == lat && m.Longitude == lon && m.Code == code && m.SpokenName == spokenName)
            return i;
    }
    return 0;
}

// Found again: it lives another 90 seconds and is measured afresh.
void refresh(Meldung& m, const SearchOptions& options) {
    m.Expires = options.now + kRefreshLife;
    m.LastSeen = options.now;
    updateGeometry(m, options.vehicle);
}

// The speed filter on the entry just added or refreshed; the entry's index, or 0 when removed.
int filtered(Meldungen& list, int index, const SearchOptions& options) {
    // The vehicle speed is converted to km/h first, using options.miles.
    if (droppedBySpeedFilter(list[index], speedKmh(options.vehicle.speed, options.miles))) {
        list.remove(index);
        return 0;
    }
    return index;
}

// The slot a new POI at that distance may take in a full list: the farthest POI entry, when the
// new one is nearer. 0 when there is none.
int replaceableSlotFor(const Meldungen& list, double distanceKm) {
    // Only entries with isPoi() compete. With POIs at 2, 5 and 3 km, a new one at 4 km takes the 5
    // km slot, while one at 6 km gets 0.
    int farthest = 0;
    for (int i = 1; i <= list.count(); ++i) {
        if (!list[i].isPoi()) continue;
        if (farthest == 0 || list[i].DistanceKm > list[farthest].DistanceKm) farthest = i;
    }
    return farthest != 0 && distanceKm < list[farthest].DistanceKm ? farthest : 0;
}

} // namespace

// Acts on danger entries only. Above 110 km/h it drops entries with RelAngle over 30 or SpeedCode
// below 55. Above 80 km/h it drops those with RelAngle over 60 or SpeedCode 30. Below that, only
// entries with RelAngle over 140 that are also farther than 1.2 km are dropped. For example, at 90
// km/h a SpeedCode 30 entry is dropped whatever its angle.
bool droppedBySpeedFilter(const Meldung& m, double kmh) {
    if (!m.isDanger()) return false;
    if (kmh > 110) return m.RelAngle > 30 || m.SpeedCode < 55;
    if (kmh > 80) return m.RelAngle > 60 || m.SpeedCode == 30;
    return m.RelAngle > 140 && m.DistanceKm > 1.2;
}

// The new entry is refreshed before a slot is chosen, so its DistanceKm is current for
// replaceableSlotFor; moving it into that slot overwrites the farther POI.
int addFoundPoint(Meldungen& list, Meldung entry, const SearchOptions& options) {
    int index = listedPoint(list, entry.Code, entry.SpokenName, entry.Latitude, entry.Longitude);
    if (index != 0) {
        refresh(list[index], options);
    } else {
        refresh(entry, options);
        index = list.full() ? replaceableSlotFor(list, entry.DistanceKm) : list.append();
        if (index == 0) return 0;
        list[index] = std::move(entry);
    }
    return filtered(list, index, options);
}

// Code -1 marks danger and -2 other POIs; listedPoint and the "no entry" check rely on these
// values. WarnAngle is capped at 250 to fit uint8, and SpeedCode at 32767 to fit int16.
// PictureName is the table name only when the row has a picture.
Meldung entryForRecord(const CategoryRow& row, int rowIndex, const PoiRecord& record, bool miles,
                       DateTime now, const std::function<bool(const std::string&)>& pictureExists) {
    const CategorySettings& c = row.settings;
    Meldung m;
    m.Latitude = record.latDeg;
    m.Longitude = record.lonDeg;
    m.WarnPicture = c.warnPicture;
    m.WarnTime = static_cast<std::uint8_t>(c.warnTime);
    m.RadiusKm = c.radiusM / 1000;
    m.SoundFile = c.sound;
    m.SpokenName = c.sayFor;
    m.Voice = c.voice;
    m.WarnAngle = static_cast<std::uint8_t>(std::min(c.warnAngle, 250));
    m.CategoryRow = static_cast<std::uint8_t>(rowIndex);
    m.TableName = row.TableName;
    m.LastSeen = now;
    if (row.layout.danger) {
        const DangerSign sign = dangerSign(record.speed, miles, pictureExists);
        m.Code = -1;
        m.SpeedCode = static_cast<std::int16_t>(std::min(sign.speedCode, 32767));
        m.PictureName = sign.pictureName;
        m.DisplayText = sign.displayText;
    } else {
        m.Code = -2;
        m.PictureName = row.Picture.empty() ? "" : row.TableName;
        m.POIID = record.poiId;
        m.SayText = c.sayText ? 1 : 0;
        m.DisplayText = c.displayName + " - " + record.text;
    }
    return m;
}

void searchNearby(Meldungen& list, const PoiState& state, PoiDatabase& db,
                  const SearchOptions& options,
                  const std::function<void(const std::string&)>& report) {
    const Vehicle& v = options.vehicle;
    // No search while the vehicle is at 0/0, the same position that records treat as empty.
    if (v.latDeg == 0 && v.lonDeg == 0) return;
    // The camera pictures on disk, looked up once a search.
    std::map<std::string, bool> pictures;
    const std::function<bool(const std::string&)> pictureExists = [&](const std::string& name) {
        auto [it, added] = pictures.try_emplace(name, false);
        if (added) it->second = filePresent(core::appPath("\\POI\\" + name + ".bmp"));
        return it->second;
    };
    for (int ri = 0; ri < static_cast<int>(state.rows.size()); ++ri) {
        const CategoryRow& row = state.rows[ri];
        // Skips rows that are not POI categories, rows whose Active is not exactly "1" and
        // unusable tables. A searchCategory of 0 or more limits the search to that row.
        if (!row.isPoiCategory() || row.Active != "1" || !row.layout.usable) continue;
        const bool selected = state.searchCategory == ri;
        if (state.searchCategory >= 0 && !selected) continue;
        const bool danger = row.layout.danger;
        // Non-danger tables get at least radiusM/100000 as the half-width, e.g. 2000 gives 0.02.
        double halfWidth = speedHalfWidthDeg(v.speed, options.miles);
        if (!danger) halfWidth = std::max(halfWidth, row.settings.radiusM / 100000);
        // An unselected row gets one round at f=1. A selected row starts at f=2 and doubles.
        // Danger tables run rounds at 2 through 64 and stop at 128 > 100, six rounds. Others run 2
        // through 512, nine rounds.
        const double limit = danger ? 100 : 1000;
        double f = selected ? 2 : 1;
        int found = 0;
        bool failed = false;
        for (;;) {
            for (const LonLatBox& box : searchBoxes(v.latDeg, v.lonDeg, f * halfWidth)) {
                const bool ok =
                    db.query(row.layout, box, options.useIndex, [&](const PoiRecord& r) {
                        ++found;
                        // An already listed point is refreshed and filtered without building a new
                        // entry.
                        const std::int16_t code = danger ? -1 : -2;
                        if (int i =
                                listedPoint(list, code, row.settings.sayFor, r.latDeg, r.lonDeg)) {
                            refresh(list[i], options);
                            filtered(list, i, options);
                            return;
                        }
                        // A full list takes a new point only in place of a farther POI: the
                        // distance decides before the entry is built.
                        if (list.full() && v.known() &&
                            !replaceableSlotFor(
                                list, gps::GreatCircleKm(v.latDeg, v.lonDeg, r.latDeg, r.lonDeg)))
                            return;
                        addFoundPoint(
                            list,
                            entryForRecord(row, ri, r, options.miles, options.now, pictureExists),
                            options);
                    });
                // The error is reported, then cleared so later tables and failed() start clean.
                // This row's remaining boxes and widening stop.
                if (!ok) {
                    if (report) report("POI -> " + row.TableName + ": " + db.errorText());
                    db.db().clearError();
                    failed = true;
                    break;
                }
            }
            if (!selected || found > 0 || failed) break;
            f *= 2;
            if (f > limit) break;
        }
        // A selected non-danger category that found nothing after full widening gets one "no
        // entry" line, unless an identical one is already listed.
        if (danger || !selected || found > 0 || failed) continue;
        const std::string text = row.DisplayName + " - " + kNoEntryText;
        bool listed = false;
        for (int i = 1; i <= list.count() && !listed; ++i)
            listed = list[i].Code == -2 && list[i].TableName == row.TableName &&
                     list[i].DisplayText == text;
        if (listed) continue;
        const int i = list.append();
        if (i == 0) continue;
        Meldung& m = list[i];
        m.Code = -2;
        m.SpokenName = row.settings.sayFor;
        m.PictureName = row.Picture.empty() ? "" : row.TableName;
        m.CategoryRow = static_cast<std::uint8_t>(ri);
        m.TableName = row.TableName;
        m.DisplayText = text;
        m.LastSeen = options.now;
        m.Expires = options.now + kNoEntryLife;
    }
    // Expiry runs after every search; the handler fires only when this call emptied a non-empty
    // list.
    if (expirePoiEntries(list, options.now)) notifyListEmptied();
}

bool expirePoiEntries(Meldungen& list, DateTime now) {
    const bool hadEntries = !list.empty();
    // Walking backwards keeps remove() from shifting entries not yet visited.
    for (int i = list.count(); i >= 1; --i)
        if (list[i].isPoi() && list[i].Expires < now) list.remove(i);
    return hadEntries && list.empty();
}

void setListEmptiedHandler(std::function<void()> handler) {
    listEmptiedHandler() = std::move(handler);
}

void notifyListEmptied() {
    if (listEmptiedHandler()) listEmptiedHandler()();
}

// Ends silently unless the category table was built. Open failures go to poiNotice, and useIndex
// keeps its default.
void POIAnzeige() {
    const BuildResult built = buildCategoryTable(poiNotice);
    if (built != BuildResult::Built) return;
    PoiDatabase db;
    if (!db.open(poiDatabasePath(), false)) {
        poiNotice("POI -> " + db.errorText());
        return;
    }
    SearchOptions options;
    options.vehicle = currentVehicle();
    options.miles = core::settings().checkOn(check::kMiles);
    options.now = core::clock().now();
    searchNearby(meldungen(), poiState(), db, options, poiNotice);
}

} // namespace ortavis::poi
