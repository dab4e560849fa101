// The POI warner at country volume: the real POIs of the shipped database tiled over Germany into
// a temporary database of 100,000 POIs in one table and one of 1,000,000 in eight tables. Along
// the demo drive moved to the middle of Germany, prints the time of one POI step (opening the
// database included) with the R*Tree and with the plain range query, the growth of resident
// memory, and the repaint time of the mini display in both graphics modes.
//   bench_poi [every Nth second of the drive, default 10]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <QApplication>

#include "base/app_state.h"
#include "base/clock.h"
#include "core/language.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "gps/gps_state.h"
#include "ortavis_paths.h"
#include "platform/sqlite_db.h"
#include "poi/poi_database.h"
#include "poi/ui/warnung.h"
#include "poi/warner.h"

using namespace ortavis;

namespace {

constexpr double kGermanySouth = 47.3, kGermanyWest = 5.9;
constexpr double kSourceLat = 47.05, kSourceLon = 9.47; // south-west corner of the extract
// Whole copies of the extract lie on a grid over Germany (about its density: the extract is
// 0.22 by 0.17 degrees); the drive is moved onto the copy in the middle, where every table has
// its first copy.
constexpr double kTileLat = 0.14, kTileLon = 0.17;
constexpr int kRows = 55, kCols = 53;
constexpr int kDriveTile = 27 * kCols + 26;

struct Source {
    double lat, lon;
    std::string text;
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// CPU seconds of this thread: on a machine shared with other work the wall time says more
// about the others than about the step.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

long residentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

std::map<std::string, std::vector<Source>> shippedPois() {
    std::map<std::string, std::vector<Source>> pois;
    poi::PoiDatabase db;
    db.open(std::string(ORTAVIS_SOURCE_DATA_DIR) + "/POI/POI_DB.res", false);
    for (const std::string& t : db.categoryTables()) {
        const poi::TableLayout layout = db.layout(t);
        db.query(layout, {-181, 181, -91, 91}, false, [&](const poi::PoiRecord& r) {
            pois[t].push_back({r.latDeg, r.lonDeg, layout.danger ? "50" : r.text});
        });
    }
    return pois;
}

// copies of the source points, one copy a tile over Germany from the drive's tile on.
int fillTable(platform::SqliteDb& db, const std::string& table, bool danger,
              const std::vector<Source>& source, int copies) {
    poi::createCategoryTable(db, table, danger);
    platform::SqliteTransaction tx(db);
    auto insert =
        db.prepare("INSERT INTO " + poi::quoteIdentifier(table) +
                   (danger ? " (Longitude, Latitude, Speed)" : " (Longitude, Latitude, Text)") +
                   " VALUES (?1, ?2, ?3)");
    for (int copy = 0; copy < copies; ++copy) {
        const int place = (kDriveTile + copy) % (kRows * kCols);
        for (const Source& s : source) {
            insert.reset();
            insert.bind(1, kGermanyWest + (place % kCols) * kTileLon + (s.lon - kSourceLon));
            insert.bind(2, kGermanySouth + (place / kCols) * kTileLat + (s.lat - kSourceLat));
            if (danger)
                insert.bind(3, 50);
            else
                insert.bind(3, s.text);
            insert.run();
        }
    }
    tx.commit();
    return copies * static_cast<int>(source.size());
}

struct Fix {
    double lat, lon, kmh, course;
};

std::vector<Fix> demoDrive() {
    std::vector<Fix> fixes;
    std::ifstream in(std::string(ORTAVIS_SOURCE_DATA_DIR) + "/Demo/demo-drive.nmea");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("$GPRMC,", 0) != 0) continue;
        std::vector<std::string> f;
        std::size_t start = 0;
        for (std::size_t c; (c = line.find(',', start)) != std::string::npos; start = c + 1)
            f.push_back(line.substr(start, c - start));
        if (f.size() < 9 || f[2] != "A") continue;
        const double lat = std::stod(f[3].substr(0, 2)) + std::stod(f[3].substr(2)) / 60;
        const double lon = std::stod(f[5].substr(0, 3)) + std::stod(f[5].substr(3)) / 60;
        const double dLat = kGermanySouth + (kDriveTile / kCols) * kTileLat - kSourceLat;
        // (each fix moved by the same offset as the copy it drives through)
        const double dLon = kGermanyWest + (kDriveTile % kCols) * kTileLon - kSourceLon;
        fixes.push_back(
            {lat + dLat, lon + dLon, std::stod(f[7]) * 1.852, f[8].empty() ? 0 : std::stod(f[8])});
    }
    return fixes;
}

struct StepTimes {
    double wallMs = 0, cpuMs = 0;
    int shown = 0;
};

// Times the POI steps along the drive, per step.
StepTimes timeSteps(poi::PoiWarner& warner, const std::vector<Fix>& drive, int every) {
    warner.step(); // the first step builds the category table
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    StepTimes t;
    int steps = 0;
    for (std::size_t i = 0; i < drive.size(); i += every) {
        gps::GpsState& g = gps::gpsState();
        g.Latitude = drive[i].lat;
        g.Longitude = drive[i].lon;
        g.Speed = static_cast<std::int16_t>(drive[i].kmh);
        g.Course = static_cast<float>(drive[i].course);
        t.shown += warner.step() != 255;
        ++steps;
    }
    t.wallMs = secondsSince(start) * 1000 / std::max(steps, 1);
    t.cpuMs = (cpuSeconds() - cpuStart) * 1000 / std::max(steps, 1);
    return t;
}

void runOn(const std::string& label, const std::string& appDir, const std::vector<Fix>& drive,
           int every) {
    core::app().appDir = appDir;
    {
        // What opening alone costs: SQLite reads the schema (tables, indexes, triggers) at open.
        const double start = cpuSeconds();
        for (int i = 0; i < 200; ++i) {
            poi::PoiDatabase db;
            db.open(appDir + "/POI/POI_DB.res", false);
        }
        std::printf("%-26s open and close  %6.3f ms CPU\n", label.c_str(),
                    (cpuSeconds() - start) * 1000 / 200);
    }
    poi::meldungen().clear();
    for (bool index : {true, false}) {
        poi::PoiWarner warner({});
        warner.setUseIndex(index);
        const long before = residentKb();
        const StepTimes t = timeSteps(warner, drive, index ? every : every * 3);
        std::printf("%-26s %-11s %8.3f ms CPU a step (%8.3f ms wall)   resident +%ld kB   "
                    "(%d steps showed an entry)\n",
                    label.c_str(), index ? "R*Tree" : "plain query", t.cpuMs, t.wallMs,
                    residentKb() - before, t.shown);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int every = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    core::loadSettingsDefaults(core::settings());
    core::language().setCell(core::LanguageTable::Text, 90, "Blitzer");
    const auto pois = shippedPois();
    const std::vector<Fix> drive = demoDrive();

    std::string folder = (std::filesystem::temp_directory_path() / "ortavis-poi-XXXXXX").string();
    if (!::mkdtemp(folder.data())) return 1;
    const std::string one = folder + "/one", eight = folder + "/eight";
    std::string settings;
    {
        std::filesystem::create_directories(one + "/POI");
        std::vector<Source> all;
        for (const auto& [t, list] : pois)
            if (t != "DANGER") all.insert(all.end(), list.begin(), list.end());
        platform::SqliteDb db;
        db.open(one + "/POI/POI_DB.res", platform::SqliteDb::Mode::ReadWrite);
        const auto start = std::chrono::steady_clock::now();
        const int rows =
            fillTable(db, "Alles", false, all,
                      (100000 + static_cast<int>(all.size()) - 1) / static_cast<int>(all.size()));
        std::printf("built %d POIs in one table in %.1f s\n", rows, secondsSince(start));
        std::ofstream(one + "/POI/POI_Settings.ini") << "[Alles]\nActive=1\nRadius=2000\n";
    }
    {
        std::filesystem::create_directories(eight + "/POI");
        platform::SqliteDb db;
        db.open(eight + "/POI/POI_DB.res", platform::SqliteDb::Mode::ReadWrite);
        const auto start = std::chrono::steady_clock::now();
        // Eight of the nine tables, copied together so that the extract's mix stays.
        int perCopy = 0;
        for (const auto& [t, list] : pois)
            if (t != "Sehenswuerdigkeiten") perCopy += static_cast<int>(list.size());
        const int copies = (1000000 + perCopy - 1) / perCopy;
        int rows = 0, tables = 0;
        for (const auto& [t, list] : pois) {
            if (t == "Sehenswuerdigkeiten") continue;
            rows += fillTable(db, t, t == "DANGER", list, copies);
            settings += "[" + t + "]\nActive=1\n";
            ++tables;
        }
        std::printf("built %d POIs in %d tables in %.1f s\n", rows, tables, secondsSince(start));
        std::ofstream(eight + "/POI/POI_Settings.ini") << settings;
    }
    std::printf("drive: %zu fixes, every %d. second (the plain query every %d.)\n", drive.size(),
                every, every * 3);
    runOn("100,000 POIs, 1 table", one, drive, every);
    runOn("1,000,000 POIs, 8 tables", eight, drive, every);

    // The mini display's repaint, showing a danger point.
    core::app().appDir = std::string(ORTAVIS_SOURCE_DATA_DIR);
    poi::meldungen().clear();
    poi::Meldung& m = poi::meldungen()[poi::meldungen().append()];
    m.Code = -1;
    m.Latitude = 47.1;
    m.DistanceKm = 0.8;
    m.SignedAngle = 20;
    m.DisplayText = "Blitzer Rotlicht\r\nmax. 50 km/h";
    m.PictureName = "BlAmpel50";
    poi::Warnung w;
    w.Anzeigen(1);
    for (const auto& [mode, name] : {std::pair{7, "drawing surface"}, std::pair{10, "fast"}}) {
        core::app().graphicsMode = mode;
        const int n = 500;
        const double start = cpuSeconds();
        for (int i = 0; i < n; ++i) w.render();
        std::printf("mini display repaint, %-16s %.3f ms CPU\n", name,
                    (cpuSeconds() - start) * 1000 / n);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
