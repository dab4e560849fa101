// ortavis-tmcdb import DIR [DB]: loads a TMC location table in the exchange format (a folder of
// POINTS.DAT, ROADS.DAT, NAMES.DAT, ...) into the TMC database, replacing its POINTS and
// SUBTYPES tables and keeping the event lists. DB defaults to the program's
// Data/TMC/TMC_DB.res below ORTAVIS_APPDIR (or the data folder of the user).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/sqlite_db.h"
#include "tmc/location_import.h"

using namespace ortavis;

namespace {

int usage() {
    std::fprintf(stderr, "usage: ortavis-tmcdb import DIR [TMC_DB.res]\n");
    return 2;
}

std::string defaultDatabase() {
    if (const char* dir = std::getenv("ORTAVIS_APPDIR"); dir && *dir)
        return std::string(dir) + "/Data/TMC/TMC_DB.res";
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    const std::string base =
        data && *data ? data : std::string(home ? home : ".") + "/.local/share";
    return base + "/Ortavis/Data/TMC/TMC_DB.res";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4 || std::string(argv[1]) != "import") return usage();
    const std::string dir = argv[2];
    const std::string path = argc == 4 ? argv[3] : defaultDatabase();
    platform::SqliteDb db;
    if (!db.open(path, platform::SqliteDb::Mode::ReadWrite)) {
        std::fprintf(stderr, "ortavis-tmcdb: %s\n", db.errorText().c_str());
        return 1;
    }
    const tmc::LocationImport r = tmc::importLocationTable(dir, db);
    if (!r.ok) {
        std::fprintf(stderr, "ortavis-tmcdb: %s\n", r.error.c_str());
        return 1;
    }
    std::printf("%s: %d areas, %d roads, %d segments, %d points, %d subtypes", path.c_str(),
                r.areas, r.roads, r.segments, r.points, r.subtypes);
    if (r.skipped) std::printf(", %d rows skipped", r.skipped);
    std::printf("\n");
    return 0;
}
