#include "poi/poi_search.h"

#include <algorithm>
#include <chrono>

#include "core/app_state.h"
#include "core/clock.h"
#include "core/settings.h"

namespace ortavis::poi {

namespace {

constexpr auto kRefreshLife = std::chrono::seconds(90);
constexpr auto kNoEntryLife = std::chrono::seconds(30);
const char* const kNoEntryText = "No Entry found in your radius.";

std::function<void()>& listEmptiedHandler() {
    static std::function<void()> handler;
    return handler;
}

bool samePoint(const Meldung& a, const Meldung& b) {
    return a.Code == b.Code && a.SpokenName == b.SpokenName && a.Latitude == b.Latitude &&
           a.Longitude == b.Longitude;
}

// The slot a new POI may take in a full list: the farthest POI entry, when the new one is
// nearer. 0 when there is none.
int replaceableSlot(const Meldungen& list, const Meldung& entry) {
    int farthest = 0;
    for (int i = 1; i <= list.count(); ++i) {
        if (!list[i].isPoi()) continue;
        if (farthest == 0 || list[i].DistanceKm > list[farthest].DistanceKm) farthest = i;
    }
    return farthest != 0 && entry.DistanceKm < list[farthest].DistanceKm ? farthest : 0;
}

} // namespace

bool droppedBySpeedFilter(const Meldung& m, double kmh) {
    if (!m.isDanger()) return false;
    if (kmh > 110) return m.RelAngle > 30 || m.SpeedCode < 55;
    if (kmh > 80) return m.RelAngle > 60 || m.SpeedCode == 30;
    return m.RelAngle > 140 && m.DistanceKm > 1.2;
}

int addFoundPoint(Meldungen& list, Meldung entry, const SearchOptions& options) {
    int index = 0;
    for (int i = 1; i <= list.count(); ++i) {
        if (samePoint(list[i], entry)) {
            index = i;
            break;
        }
    }
    if (index != 0) {
        Meldung& old = list[index];
        old.Expires = options.now + kRefreshLife;
        old.LastSeen = options.now;
        updateGeometry(old, options.vehicle);
    } else {
        updateGeometry(entry, options.vehicle);
        entry.Expires = options.now + kRefreshLife;
        entry.LastSeen = options.now;
        index = list.full() ? replaceableSlot(list, entry) : list.append();
        if (index == 0) return 0;
        list[index] = std::move(entry);
    }
    if (droppedBySpeedFilter(list[index], speedKmh(options.vehicle.speed, options.miles))) {
        list.remove(index);
        return 0;
    }
    return index;
}

Meldung entryForRecord(const CategoryRow& row, int rowIndex, const PoiRecord& record, bool miles,
                       DateTime now) {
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
        const DangerSign sign = dangerSign(record.speed, miles, [](const std::string& name) {
            return filePresent(core::appPath("\\POI\\" + name + ".bmp"));
        });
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
    if (v.latDeg == 0 && v.lonDeg == 0) return;
    for (int ri = 0; ri < static_cast<int>(state.rows.size()); ++ri) {
        const CategoryRow& row = state.rows[ri];
        if (!row.isPoiCategory() || row.Active != "1" || !row.layout.usable) continue;
        const bool selected = state.searchCategory == ri;
        if (state.searchCategory >= 0 && !selected) continue;
        const bool danger = row.layout.danger;
        double halfWidth = speedHalfWidthDeg(v.speed, options.miles);
        if (!danger) halfWidth = std::max(halfWidth, row.settings.radiusM / 100000);
        const double limit = danger ? 100 : 1000;
        double f = selected ? 2 : 1;
        int found = 0;
        bool failed = false;
        for (;;) {
            for (const LonLatBox& box : searchBoxes(v.latDeg, v.lonDeg, f * halfWidth)) {
                const bool ok =
                    db.query(row.layout, box, options.useIndex, [&](const PoiRecord& r) {
                        ++found;
                        addFoundPoint(list, entryForRecord(row, ri, r, options.miles, options.now),
                                      options);
                    });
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
    if (expirePoiEntries(list, options.now)) notifyListEmptied();
}

bool expirePoiEntries(Meldungen& list, DateTime now) {
    const bool hadEntries = !list.empty();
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
    options.miles = core::settings().checkOn(204);
    options.now = core::clock().now();
    searchNearby(meldungen(), poiState(), db, options, poiNotice);
}

} // namespace ortavis::poi
