// The shipped POI database and what scripts/make-poi-db makes of real extracts.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "base/text.h"
#include "gps/nmea_parser.h"
#include "poi/poi_database.h"
#include "poi/poi_details.h"
#include "poi/poi_rig.h"
#include "poi/poi_search.h"

using namespace ortavis;
using namespace ortavis::poi;

namespace {

// SHIPPED_DATA_DIR is a macro naming the folder that holds the shipped data.
const std::string kShippedDb = std::string(SHIPPED_DATA_DIR) + "/POI/POI_DB.res";

// A position in degrees with speed in km/h and course in degrees, taken from one RMC sentence.
struct Fix {
    double lat, lon, kmh, course;
};

// Converts an NMEA degrees-and-minutes field: the first degreeDigits characters are degrees and
// the rest are minutes, so "4708.5" with 2 digits gives 47 + 8.5 / 60 = 47.1417.
double degrees(const std::string& value, int degreeDigits) {
    return std::stod(value.substr(0, degreeDigits)) + std::stod(value.substr(degreeDigits)) / 60;
}

// The positions of the demo drive: one per second with a fix (RMC status A).
const std::vector<Fix>& demoRoute() {
    // Parsed once on first use and kept in a function-local static, because every test reads the
    // same drive.
    static const std::vector<Fix> route = [] {
        std::vector<Fix> fixes;
        std::ifstream in(std::string(SHIPPED_DATA_DIR) + "/Demo/demo-drive.nmea");
        for (std::string line; std::getline(in, line);) {
            // Only RMC sentences carry position, status, speed and course together.
            if (line.rfind("$GPRMC,", 0) != 0) continue;
            std::vector<std::string> f;
            std::size_t start = 0;
            // Fields are split at commas, and the text after the last comma is not kept; the
            // fields up to index 8 are all that is read below.
            for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos;) {
                f.push_back(line.substr(start, comma - start));
                start = comma + 1;
            }
            // Field 2 is the status, A for a valid fix; sentences with fewer than nine fields are
            // skipped before any field is indexed.
            if (f.size() < 9 || f[2] != "A") continue;
            // Latitude has two degree digits and longitude three; the speed is in knots, so it is
            // multiplied by 1.852 to give km/h, and an empty course counts as 0.
            fixes.push_back({degrees(f[3], 2), degrees(f[5], 3), std::stod(f[7]) * 1.852,
                             f[8].empty() ? 0 : std::stod(f[8])});
        }
        return fixes;
    }();
    return route;
}

struct Record {
    double lat, lon;
    std::string text;
    std::int32_t poiId = 0;
};

// Reads every record of a table by a plain query without the index, over a box wider than the
// globe given as longitude min and max, then latitude min and max.
std::vector<Record> allRecords(PoiDatabase& db, const std::string& table) {
    std::vector<Record> out;
    const TableLayout layout = db.layout(table);
    EXPECT_TRUE(db.query(layout, {-181, 181, -91, 91}, false, [&](const PoiRecord& r) {
        out.push_back(
            {r.latDeg, r.lonDeg, layout.danger ? std::to_string(r.speed) : r.text, r.poiId});
    })) << db.errorText();
    return out;
}

} // namespace

struct CountCase {
    const char* table;
    int all, within150, within500, within2000;
};

class ShippedPoiCounts : public ::testing::TestWithParam<CountCase> {};

// The extract's points of each category, and how many lie within 150 m, 500 m and 2 km of a fix
// of the demo drive.
TEST_P(ShippedPoiCounts, MatchTheExtractAlongTheDemoDrive) {
    const CountCase& c = GetParam();
    PoiDatabase db;
    ASSERT_TRUE(db.open(kShippedDb, false)) << db.errorText();
    const std::vector<Record> records = allRecords(db, c.table);
    // Counters for 150 m, 500 m and 2 km; the ranges nest, so a point within 150 m counts in all
    // three.
    int near[3] = {0, 0, 0};
    for (const Record& r : records) {
        // Starts far above any distance on Earth, so the first fix always replaces it.
        double best = 1e9;
        for (const Fix& f : demoRoute())
            best = std::min(best, gps::GreatCircleKm(f.lat, f.lon, r.lat, r.lon) * 1000);
        // A true comparison adds 1 and a false one adds 0.
        near[0] += best <= 150;
        near[1] += best <= 500;
        near[2] += best <= 2000;
    }
    EXPECT_EQ(static_cast<int>(records.size()), c.all);
    EXPECT_EQ(near[0], c.within150);
    EXPECT_EQ(near[1], c.within500);
    EXPECT_EQ(near[2], c.within2000);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, ShippedPoiCounts,
    ::testing::Values(
        // Eleven camera nodes, four of them on the route: a red light and a limit of 50 per
        // direction at one Schaan junction, each pair stored as one camera.
        CountCase{"DANGER", 9, 2, 2, 2}, CountCase{"Tankstellen", 15, 2, 6, 7},
        CountCase{"Parkplaetze", 158, 53, 85, 110}, CountCase{"Krankenhaeuser", 1, 1, 1, 1},
        CountCase{"Apotheken", 3, 2, 3, 3}, CountCase{"Restaurants", 65, 39, 48, 56},
        CountCase{"Hotels", 40, 9, 19, 38}, CountCase{"Supermaerkte", 16, 9, 12, 14},
        CountCase{"Sehenswuerdigkeiten", 39, 13, 21, 27}),
    [](const auto& info) { return std::string(info.param.table); });

// The box holds one junction; the speed code -50 means a red light with a limit of 50, as
// dangerSign reads it.
TEST(ShippedPoiDatabase, SchaanCamerasAreRedLightsWithALimitOf50) {
    PoiDatabase db;
    ASSERT_TRUE(db.open(kShippedDb, false));
    int combined = 0;
    for (const Record& r : allRecords(db, "DANGER")) {
        if (r.lat > 47.163 && r.lat < 47.165 && r.lon > 9.508 && r.lon < 9.509) {
            EXPECT_EQ(r.text, "-50");
            ++combined;
        }
    }
    EXPECT_EQ(combined, 2);
}

TEST(ShippedPoiDatabase, LandesspitalAndFuelStationsOfTheDemo) {
    PoiDatabase db;
    ASSERT_TRUE(db.open(kShippedDb, false));
    const std::vector<Record> hospitals = allRecords(db, "Krankenhaeuser");
    ASSERT_EQ(hospitals.size(), 1u);
    EXPECT_EQ(hospitals[0].text, "Liechtensteinisches Landesspital");
    EXPECT_NEAR(hospitals[0].lat, 47.1344, 0.0005); // Heiligkreuz, Vaduz
    EXPECT_NEAR(hospitals[0].lon, 9.5225, 0.0005);
    int named = 0;
    // Any entry whose text is not the plain Tankstelle counts as named.
    for (const Record& r : allRecords(db, "Tankstellen")) named += r.text != "Tankstelle";
    EXPECT_GE(named, 12); // names or brands
}

// The museum's address, phone and opening hours for the POI information window; a point
// without any such tag has no key and so no information line.
TEST(ShippedPoiDatabase, PointsWithDetailsHaveTheirKeyIntoTheInformation) {
    PoiDatabase db;
    ASSERT_TRUE(db.open(kShippedDb, false));
    const std::string info = std::string(SHIPPED_DATA_DIR) + "/POI/POI_Info.res";
    // A poiId of 0 means no details; a positive poiId is a key into POI_Info.res.
    std::int32_t museum = 0;
    int withKey = 0, withoutKey = 0;
    for (const Record& r : allRecords(db, "Sehenswuerdigkeiten")) {
        if (r.text == "Liechtensteinisches Landesmuseum Vaduz") museum = r.poiId;
        (r.poiId > 0 ? withKey : withoutKey) += 1;
        if (r.poiId > 0) {
            EXPECT_TRUE(readPoiDetails(info, r.poiId).has_value()) << r.text;
        }
    }
    EXPECT_GT(withKey, 0);
    EXPECT_GT(withoutKey, 0);
    ASSERT_GT(museum, 0);
    const auto details = readPoiDetails(info, museum);
    ASSERT_TRUE(details.has_value());
    std::vector<std::string> labels;
    for (const PoiDetail& d : details->rows) labels.push_back(d.label);
    // Labels and values are compared as Cp1252 bytes, written as escapes.
    EXPECT_EQ(labels, (std::vector<std::string>{"Adresse", "Telefon", "Internet", "E-Mail",
                                                "\xD6"
                                                "ffnungszeiten",
                                                "Rollstuhlgerecht", "Beschreibung"}));
    EXPECT_EQ(details->rows[0].value, "St\xE4"
                                      "dtle 43, 9490 Vaduz");
}

namespace {

// Runs scripts/make-poi-db on an extract of the project into a temporary folder.
std::string makeDatabase(const test::TempDir& dir, const std::string& extract) {
    const std::string out = dir.file("POI_DB.res");
    // Each path is put in single quotes for the shell; the script's output goes to the log, which
    // is printed if the command does not return 0.
    const std::string command = std::string("'") + MAKE_POI_DB + "' '" + OSM_SOURCES_DIR + "/" +
                                extract + "' '" + out + "' > '" + dir.file("log") + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << dir.read("log");
    return out;
}

} // namespace

TEST(MakePoiDb, MonacoGivesItsPharmaciesAndHospitalsInUtf8) {
    test::TempDir dir;
    PoiDatabase db;
    ASSERT_TRUE(db.open(makeDatabase(dir, "monaco.osm.pbf"), false)) << db.errorText();
    // Names are compared after utf8ToCp1252, so the test expects the database to hold its texts in
    // Cp1252.
    auto find = [&](const std::string& table, const std::string& utf8Name) -> const Record* {
        static std::vector<Record> records;
        records = allRecords(db, table);
        for (const Record& r : records)
            if (r.text == core::utf8ToCp1252(utf8Name)) return &r;
        return nullptr;
    };
    const Record* moulins = find("Apotheken", "Pharmacie des Moulins");
    ASSERT_NE(moulins, nullptr);
    EXPECT_NEAR(moulins->lat, 43.743628, 1e-6);
    EXPECT_NEAR(moulins->lon, 7.4284058, 1e-6);
    EXPECT_NE(find("Krankenhaeuser", "Institut Monégasque de Médecine du Sport"), nullptr);
    EXPECT_NE(find("Tankstellen", "Station Avia"), nullptr);
    // The same input gives the same file.
    test::TempDir again;
    // The first file and a second run on the same extract are compared byte for byte.
    std::ifstream a(dir.file("POI_DB.res"), std::ios::binary),
        b(makeDatabase(again, "monaco.osm.pbf"), std::ios::binary);
    EXPECT_TRUE(
        std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b)));
}

// Every category searched at every tenth second of the demo drive: the R*Tree finds exactly
// what the plain range query finds.
TEST(MakePoiDb, IndexAndPlainQueryAgreeAlongTheDemoDrive) {
    test::PoiRig rig;
    // Copies the shipped database into the rig folder, so the build and the searches work on the
    // copy.
    std::filesystem::copy_file(kShippedDb, rig.dbPath());
    std::string settings;
    // Every shipped category is set active, so the search looks at all of them.
    for (const char* t : {"DANGER", "Tankstellen", "Parkplaetze", "Krankenhaeuser", "Apotheken",
                          "Restaurants", "Hotels", "Supermaerkte", "Sehenswuerdigkeiten"})
        settings += std::string("[") + t + "]\nActive=1\n";
    rig.writeSettings(settings);
    ASSERT_EQ(buildCategoryTable({}), BuildResult::Built);
    PoiDatabase db;
    ASSERT_TRUE(db.open(rig.dbPath(), false));
    const auto& route = demoRoute();
    ASSERT_GT(route.size(), 1000u);
    int found = 0;
    for (std::size_t i = 0; i < route.size(); i += 10) {
        // Both searches share the same options; only useIndex changes between them.
        SearchOptions options;
        options.vehicle = {route[i].lat, route[i].lon, route[i].kmh, route[i].course};
        options.now = rig.clock.now();
        Meldungen withIndex, plain;
        options.useIndex = true;
        searchNearby(withIndex, poiState(), db, options, {});
        options.useIndex = false;
        searchNearby(plain, poiState(), db, options, {});
        // Sorted tuples of text and position, so the two result lists compare regardless of their
        // order.
        auto entries = [](const Meldungen& list) {
            std::vector<std::tuple<std::string, double, double>> e;
            for (int k = 1; k <= list.count(); ++k)
                e.emplace_back(list[k].DisplayText, list[k].Latitude, list[k].Longitude);
            std::sort(e.begin(), e.end());
            return e;
        };
        ASSERT_EQ(entries(withIndex), entries(plain)) << "second " << i;
        found += plain.count();
    }
    // Makes sure the two searches do not agree only because both found nothing.
    EXPECT_GT(found, 1000);
}
