#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/app_state.h"
#include "base/clock.h"
#include "core/language.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "gps/gps_state.h"
#include "platform/sqlite_db.h"
#include "poi/meldung.h"
#include "poi/poi_categories.h"
#include "poi/poi_database.h"
#include "support/temp_dir.h"

namespace ortavis::test {

// A point of a test database: position and Text (or Speed for DANGER).
struct TestPoint {
    double lat;
    double lon;
    std::string text; // DANGER: the Speed code as text
};

// AppDir in a temporary folder with a POI folder, the defaults of the settings tables, the
// language texts the warner reads, a manual clock and empty process-wide POI records.
class PoiRig {
public:
    PoiRig() {
        core::app().appDir = dir.path();
        core::loadSettingsDefaults(core::settings());
        core::setClock(&clock);
        auto& l = core::language();
        l.setCell(core::LanguageTable::Text, 8, "mph");
        l.setCell(core::LanguageTable::Text, 9, "km/h");
        l.setCell(core::LanguageTable::Text, 25, "Meldungen");
        l.setCell(core::LanguageTable::Text, 90, "Blitzer");
        l.setCell(core::LanguageTable::Text, 91, "Rotlicht");
        l.setCell(core::LanguageTable::Text, 92, "max. #1 #2");
        gps::gpsState() = gps::GpsState{};
        poi::meldungen().clear();
        poi::poiState() = poi::PoiState{};
        dir.write("POI/.keep", "");
    }
    ~PoiRig() {
        core::setClock(nullptr);
        poi::meldungen().clear();
        poi::poiState() = poi::PoiState{};
    }

    std::string dbPath() const { return dir.file("POI/POI_DB.res"); }
    std::string settingsPath() const { return dir.file("POI/POI_Settings.ini"); }

    // A category table with its points (created with the R*Tree unless withIndex is false).
    void addTable(const std::string& table, const std::vector<TestPoint>& points,
                  bool withIndex = true) {
        platform::SqliteDb db;
        ASSERT_TRUE(db.open(dbPath(), platform::SqliteDb::Mode::ReadWrite)) << db.errorText();
        const bool danger = table == "DANGER";
        ASSERT_TRUE(poi::createCategoryTable(db, table, danger, withIndex)) << db.errorText();
        auto insert =
            db.prepare("INSERT INTO " + poi::quoteIdentifier(table) +
                       (danger ? " (Longitude, Latitude, Speed)" : " (Longitude, Latitude, Text)") +
                       " VALUES (?1, ?2, ?3)");
        for (const TestPoint& p : points) {
            insert.reset();
            insert.bind(1, p.lon).bind(2, p.lat);
            if (danger)
                insert.bind(3, std::stoi(p.text));
            else
                insert.bind(3, p.text);
            ASSERT_TRUE(insert.run()) << db.errorText();
        }
    }
    void writeSettings(const std::string& ini) { dir.write("POI/POI_Settings.ini", ini); }

    void placeVehicle(double lat, double lon, int speed, double course) {
        auto& g = gps::gpsState();
        g.Latitude = lat;
        g.Longitude = lon;
        g.Speed = static_cast<std::int16_t>(speed);
        g.Course = static_cast<float>(course);
    }

    TempDir dir;
    core::ManualClock clock;
};

} // namespace ortavis::test
