// The demo drive through the receiver's evaluation path with the POI step once a second, on the
// shipped POI database and settings.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <GeographicLib/Geodesic.hpp>
#include <gtest/gtest.h>

#include "base/clock.h"
#include "gps/gps_state.h"
#include "gps/nmea_parser.h"
#include "gps/stream_decoder.h"
#include "poi/poi_rig.h"
#include "poi/warner.h"

using namespace ortavis;
using namespace ortavis::poi;

namespace {

// What the drive records for one POI: the second and relative angle when it was first shown, the
// text shown, and the second and distance of the vehicle's nearest approach. closestMetres starts
// at 1e9, so the first measurement always replaces it.
struct Sighting {
    int firstShownSecond = -1; // seconds since the recording began
    int relAngleWhenFirstShown = 0;
    int closestSecond = -1;
    double closestMetres = 1e9;
    std::string text;
};

// ruleBreaks collects each shown entry whose category was inactive, or that was neither inside its
// radius nor within its warning time. An index of 255 in the mini display callback is logged as an
// empty text.
struct DriveLog {
    std::map<std::string, Sighting> pois; // by table and position
    std::vector<std::string> ruleBreaks;
    std::vector<std::pair<int, std::string>> warnings;    // second, text
    std::vector<std::pair<int, std::string>> miniDisplay; // second, text of the entry shown
    int steps = 0;
};

// Nine significant digits keep nearby POIs of one table under separate keys. The key is later read
// back with >>, which splits on whitespace, so table names must not contain spaces.
std::string keyOf(const std::string& table, double lat, double lon) {
    std::ostringstream k;
    k.precision(9);
    k << table << ' ' << lat << ' ' << lon;
    return k.str();
}

// The whole drive replays once inside a function-local static, so every test reads the same log
// and the replay runs only the first time.
const DriveLog& drive() {
    static const DriveLog log = [] {
        DriveLog log;
        test::PoiRig rig;
        // Copies the shipped POI files into the rig's directory, where the warner is expected to
        // find them.
        for (const auto& f :
             std::filesystem::directory_iterator(std::string(SHIPPED_DATA_DIR) + "/POI"))
            std::filesystem::copy_file(f.path(),
                                       rig.dir.file("POI/" + f.path().filename().string()),
                                       std::filesystem::copy_options::overwrite_existing);
        std::map<std::string, CategorySettings> settings;
        int second = -1;
        double startDays = -1;
        // The callbacks capture second by reference, so each warning or display change is stamped
        // with the second of the step that caused it.
        PoiWarner warner({[&](const std::string&, const std::string& text) {
                              log.warnings.emplace_back(second, text);
                          },
                          {},
                          [&](int index) {
                              log.miniDisplay.emplace_back(
                                  second, index == 255 ? "" : meldungen()[index].DisplayText);
                          },
                          {}});
        // Flattening 0 makes this a sphere, the same one the geometry test uses for its distance
        // checks.
        const GeographicLib::Geodesic sphere(6378388.0, 0.0);
        gps::StreamDecoder decoder([&](const gps::DecodedSentence& d) {
            if (!d.accepted || !d.hasTime) return;
            // startDays is taken from the first accepted sentence that carries a time, of any
            // type, so seconds count from the start of the recording.
            if (startDays < 0) startDays = d.gpsTime;
            // Only GGA sentences drive a step. A zero latitude or a fix quality of 0 skips the
            // step entirely.
            if (gps::sentenceType(d.sentence) != "GGA") return;
            const gps::GpsState& g = gps::gpsState();
            if (g.Latitude == 0 || g.FixQuality == 0) return;
            // gpsTime counts days, so a difference of 0.01 days becomes lround(864.0) = 864
            // seconds.
            second = static_cast<int>(std::lround((d.gpsTime - startDays) * 86400));
            warner.step();
            ++log.steps;
            const std::vector<CategoryRow>& rows = poiState().rows;
            // A category's settings are copied the first time its row appears and are never
            // overwritten afterwards.
            for (const CategoryRow& row : rows)
                if (row.isPoiCategory() && !settings.count(row.TableName))
                    settings[row.TableName] = row.settings;
            ShownRule rule;
            rule.speedKmh = g.Speed;
            rule.rows = &rows;
            rule.trafficRow = trafficRowOf(rows);
            const Meldungen& list = meldungen();
            // The list is indexed from 1 to count() inclusive.
            for (int i = 1; i <= list.count(); ++i) {
                const Meldung& m = list[i];
                if (!entryShown(m, rule)) continue;
                // Measured afresh, against the category's own settings.
                double metres = 0;
                sphere.Inverse(g.Latitude, g.Longitude, m.Latitude, m.Longitude, metres);
                const CategorySettings& c = settings[m.TableName];
                // The radius check allows 2 m of slack. The time check divides by the speed plus 2
                // km/h, which also keeps it finite when standing still. For example, 500 m at 88
                // km/h gives 0.5 / 90 * 3600 = 20 s.
                const bool inRadius = metres < c.radiusM + 2;
                const bool inTime = metres / 1000 * 3600 / (g.Speed + 2) < c.warnTime + 0.1;
                if (!c.active || !(inRadius || inTime))
                    log.ruleBreaks.push_back(m.DisplayText + " at " + std::to_string(metres) +
                                             " m");
                Sighting& s = log.pois[keyOf(m.TableName, m.Latitude, m.Longitude)];
                // Only the first sighting sets these fields, and later steps leave them as they
                // are.
                if (s.firstShownSecond < 0) {
                    s.firstShownSecond = second;
                    s.relAngleWhenFirstShown = m.RelAngle;
                    s.text = m.DisplayText;
                }
            }
            // Every POI that was ever shown is measured again each step from its key, so its
            // closest approach keeps updating after it leaves the shown list.
            for (auto& [key, s] : log.pois) {
                std::istringstream k(key);
                std::string table;
                double lat = 0, lon = 0;
                k >> table >> lat >> lon;
                double metres = 0;
                sphere.Inverse(g.Latitude, g.Longitude, lat, lon, metres);
                if (metres < s.closestMetres) {
                    s.closestMetres = metres;
                    s.closestSecond = second;
                }
            }
        });
        // The recording is fed in 512-byte chunks. The gcount test also passes the last short
        // chunk, for which read itself returns false.
        std::ifstream in(std::string(SHIPPED_DATA_DIR) + "/Demo/demo-drive.nmea", std::ios::binary);
        std::string chunk(512, '\0');
        while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0)
            decoder.feed(std::string_view(chunk.data(), static_cast<std::size_t>(in.gcount())));
        return log;
    }();
    return log;
}

} // namespace

TEST(PoiDemoDrive, NothingIsShownOutsideTheRule) {
    // More than 2000 steps proves the replay actually ran before the list is checked for
    // emptiness. The streamed front() is evaluated only when the check fails, which means only
    // when the list has entries.
    ASSERT_GT(drive().steps, 2000);

    EXPECT_TRUE(drive().ruleBreaks.empty()) << drive().ruleBreaks.front();
}

TEST(PoiDemoDrive, EveryActivePoiOnTheRouteIsShownAheadBeforeItIsPassed) {
    int onRoute = 0;
    for (const auto& [key, s] : drive().pois) {
        // POIs whose closest approach stayed above 150 m count as off the route.
        if (s.closestMetres > 150) continue;
        ++onRoute;
        // Ahead means within 90 degrees of the course at first showing, and the first showing must
        // come strictly before the nearest approach.
        EXPECT_LE(s.relAngleWhenFirstShown, 90) << s.text;
        EXPECT_LT(s.firstShownSecond, s.closestSecond) << s.text;
    }
    // Two cameras, two fuel stations and the hospital lie on the route.
    EXPECT_EQ(onRoute, 5);
}

// What a user of the demo sees: the mini display names the fuel stations in Triesen and Vaduz
// and the hospital in minutes 8 to 10, and the Schaan cameras, with the big warning, in minute 43.
TEST(PoiDemoDrive, MiniDisplayNamesFuelStationsHospitalAndCamerasInTheirMinutes) {
    // True if any display change in the half-open range from fromSecond to toSecond contains the
    // given text.
    auto shownBetween = [](const std::string& text, int fromSecond, int toSecond) {
        for (const auto& [second, shown] : drive().miniDisplay)
            if (second >= fromSecond && second < toSecond && shown.find(text) != std::string::npos)
                return true;
        return false;
    };
    for (const char* text : {"Tankstellen - Shell", "Tankstellen - Toyota", "Landesspital"})
        EXPECT_TRUE(shownBetween(text, 8 * 60, 10 * 60)) << text;
    EXPECT_TRUE(shownBetween("Blitzer Rotlicht", 42 * 60, 44 * 60));
    const auto& warnings = drive().warnings;
    // Exactly two big warnings, both for the cameras and both in seconds 2520 to 2639.
    ASSERT_EQ(warnings.size(), 2u);
    for (const auto& [second, text] : warnings) {
        EXPECT_EQ(text, "Blitzer Rotlicht\r\nmax. 50 km/h");
        EXPECT_GE(second, 42 * 60);
        EXPECT_LT(second, 44 * 60);
    }
}
