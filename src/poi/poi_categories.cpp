/*
 * Builds the category table the POI warner shares and provides helpers around it.
 * buildCategoryTable lists the category tables of the POI database and carries out due deletions.
 * It then turns each table's settings section into a CategoryRow through readCategorySettings,
 * adds the Traffic and WayPoints pseudo-rows and padding, sorts with sortCategoryRows and stores
 * the rows in the one PoiState from poiState. Path values pass through expandPath and are kept
 * only when filePresent accepts them. dangerSign maps a DANGER record's speed code to a picture
 * name and text.
 */
#include "poi/poi_categories.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "base/app_state.h"
#include "base/ini_file.h"
#include "base/text.h"
#include "core/language.h"
#include "core/notices.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "gps/formats.h"

namespace ortavis::poi {

namespace fs = std::filesystem;

namespace {

fs::path fsPath(const std::string& cp1252) {
    // Paths are held as Windows-1252 text, and the filesystem receives them converted to UTF-8.
    return fs::path(core::cp1252ToUtf8(cp1252));
}

std::string iniValue(const std::string& file, const std::string& section, const std::string& key,
                     const std::string& def) {
    return core::IniRead(file, section, key, def);
}

double numberOf(const std::string& text) {
    // Text that is not a number counts as 0, so such a row sorts as Index 0.
    return core::parseDecimal(text).value_or(0);
}

// A row of a pseudo-category (Traffic, WayPoints) from its section.
CategoryRow pseudoRow(const std::string& settingsFile, const std::string& name,
                      const std::string& defaultPicture, const std::string& defaultIndex) {
    CategoryRow row;
    row.DisplayName = iniValue(settingsFile, name, "DisplayName", core::language().text(25));
    row.Active = iniValue(settingsFile, name, "Active", "1");
    row.TableName = name;
    row.Picture =
        expandPath(iniValue(settingsFile, name, "Picture", core::appPath(defaultPicture)));
    // A missing or empty picture is cleared, so a row never carries a path that filePresent
    // rejects.
    if (!filePresent(row.Picture)) row.Picture.clear();
    row.Index = iniValue(settingsFile, name, "Index", defaultIndex);
    row.Category = iniValue(settingsFile, name, "Category", "0");
    return row;
}

CategoryRow trafficRow(const std::string& settingsFile) {
    return pseudoRow(settingsFile, "Traffic", "\\Data\\TMC\\Traffic.bmp", "1");
}

// Only files inside AppDir/POI are deleted with a category, whatever its settings name.
void deleteCategoryPicture(const std::string& picture) {
    if (picture.empty()) return;
    std::error_code ec;
    // Both paths are made canonical so that ".." or links cannot point elsewhere. Only a regular
    // file directly in the POI folder is removed, not one in a subfolder, and any error leaves the
    // file in place.
    const fs::path folder = fs::weakly_canonical(fsPath(poiFolder()), ec);
    const fs::path file = fs::weakly_canonical(fsPath(picture), ec);
    if (ec || file.parent_path() != folder || !fs::is_regular_file(file, ec)) return;
    fs::remove(file, ec);
}

void removeSettingsSection(const std::string& settingsFile, const std::string& section) {
    auto ini = core::cachedIniFile(settingsFile);
    if (!ini) return;
    // The cached file is copied and edited, and it is saved only when the section existed.
    core::IniFile copy = *ini;
    if (copy.removeSection(section)) copy.save(settingsFile);
}

} // namespace

PoiState& poiState() {
    // One instance for the whole program, created on the first call.
    static PoiState state;
    return state;
}

void poiNotice(const std::string& text) {
    core::Hinweis(text, 0, true, 120);
}

std::string poiFolder() {
    return core::appPath("POI");
}
std::string poiDatabasePath() {
    return core::appPath("\\POI\\POI_DB.res");
}
std::string poiSettingsPath() {
    return core::appPath("\\POI\\POI_Settings.ini");
}
std::string trafficDatabasePath() {
    return core::appPath("\\Data\\TMC\\TMC_DB.res");
}

bool filePresent(const std::string& cp1252Path) {
    if (cp1252Path.empty()) return false;
    std::error_code ec;
    const fs::path p = fsPath(cp1252Path);
    const auto status = fs::status(p, ec);
    if (ec || !fs::exists(status)) return false;
    if (fs::is_directory(status)) return true;
    // A name without a dot counts as present even when empty. A name with a dot needs a size above
    // 0, and a failing size query counts as absent.
    if (p.filename().string().find('.') == std::string::npos) return true;
    return fs::file_size(p, ec) > 0 && !ec;
}

std::string expandPath(const std::string& value) {
    if (value.empty()) return value;
    // Placeholders are filled with AppDir first. After the slash swap, a value not starting with
    // "/" is put below AppDir, and one starting with "/" is kept as it is.
    std::string path = gps::FillTemplate(value, core::app().appDir);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.front() != '/') path = core::appPath(path);
    return path;
}

CategorySettings readCategorySettings(const std::string& file, const std::string& table,
                                      int position,
                                      const std::function<void(const std::string&)>& report) {
    // DANGER is matched through foldIniName, like the section names, and it changes the SayforPOI
    // and Angle defaults.
    const bool danger = core::foldIniName(table) == core::foldIniName("DANGER");
    auto get = [&](const char* key, const std::string& def) {
        return iniValue(file, table, key, def);
    };
    auto refused = [&](const char* key, const std::string& value, const std::string& used) {
        if (report)
            report("POI -> POI_Settings.ini [" + table + "] " + key + "=" + value +
                   ": not usable, " + used + " taken");
    };
    CategorySettings c;
    c.displayName = get("DisplayName", table);
    c.active = get("Active", "0") == "1";
    // The default Index keeps database order behind the Traffic row's 1: position 0 gives "2" and
    // position 1 gives "3".
    c.index = get("Index", std::to_string(position + 2));
    c.category = get("Category", "0");
    const std::string picture = core::appPath("\\POI\\" + table + ".bmp");
    // The default picture is AppDir/POI/<table>.bmp, but only when that file is present.
    c.picture = expandPath(get("Picture", filePresent(picture) ? picture : ""));
    if (!filePresent(c.picture)) c.picture.clear();
    c.warnPicture = expandPath(get("WarnPicture", ""));
    c.sound = expandPath(get("Sound", ""));
    c.voice = get("Voice", "0") == "1";
    c.sayFor = get("SayforPOI", danger ? core::language().text(90) : table);
    c.sayText = get("SayPOIText", "0") == "1";

    const std::string time = get("Time", "20");
    const auto t = core::parseDecimal(time);
    // Only 0..255 is accepted, with fractions cut, so "20.7" gives 20. Anything else keeps the
    // default 20 and is reported.
    if (t && *t >= 0 && *t <= 255)
        c.warnTime = static_cast<int>(*t);
    else
        refused("Time", time, "20");

    const int defaultAngle = danger ? 35 : 120;
    const std::string angle = get("Angle", std::to_string(defaultAngle));
    const auto a = core::parseDecimal(angle);
    // Values above 250 are cut to 250 without a report, so "300" gives 250. Negative or
    // non-numeric values take the default and are reported.
    if (a && *a >= 0)
        c.warnAngle = static_cast<int>(std::min(*a, 250.0));
    else {
        c.warnAngle = defaultAngle;
        refused("Angle", angle, std::to_string(defaultAngle));
    }

    // Beyond 100 km a warning distance means nothing on a road, and the search box would take
    // in whole countries once a second.
    const std::string radius = get("Radius", "2000");
    const auto r = core::parseDecimal(radius);
    // Radius is in metres; a value is taken only when 0 < r ≤ 100000, otherwise radiusM keeps 2000
    // and the value is reported.
    if (r && *r > 0 && *r <= 100000)
        c.radiusM = *r;
    else
        refused("Radius", radius, "2000");
    c.deleteDue = get("DelPOIinTab", "0") == "1";
    return c;
}

DangerSign dangerSign(int speed, bool miles,
                      const std::function<bool(const std::string&)>& pictureExists) {
    const core::LanguageTable& lang = core::language();
    DangerSign s;
    // Negative codes pair the traffic-light sign with a limit, so the limit uses the code's
    // magnitude.
    const int n = std::abs(speed);
    s.speedCode = n;
    auto limitText = [&] {
        // With miles the limit is converted and rounded, so 50 gives 31.
        const double shown = miles ? std::nearbyint(n * 0.621) : n;
        return gps::FillTemplate(lang.text(92), std::to_string(static_cast<int>(shown)),
                                 lang.text(miles ? 8 : 9));
    };
    const std::string& camera = lang.text(90);
    if (speed >= 1 && speed <= 899) {
        s.pictureName = "Bl" + std::to_string(n);
        s.displayText = camera + " " + limitText();
    } else if (speed == 0) {
        s.pictureName = "BlAmpel";
        s.displayText = camera + " " + lang.text(91);
    } else if (speed < 0) {
        s.pictureName = "BlAmpel" + std::to_string(n);
        s.displayText = camera + " " + lang.text(91) + "\r\n" + limitText();
    } else if (speed == 1001) {
        s.pictureName = "BlVariable";
        s.displayText = camera;
    } else if (speed == 1002) {
        s.pictureName = "BlSection";
        s.displayText = camera;
    } else if (speed == 1003) {
        s.pictureName = "BlTunnel";
        s.displayText = camera;
    } else {
        // Codes 900..1000 and those above 1003 end here with an empty display text.
        s.pictureName = "DANGER";
    }
    // Without a pictureExists callback no check runs. A missing picture becomes DANGER and the
    // display text stays.
    if (s.pictureName != "DANGER" && pictureExists && !pictureExists(s.pictureName))
        s.pictureName = "DANGER";
    return s;
}

void sortCategoryRows(std::vector<CategoryRow>& rows) {
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
            const CategoryRow& a = rows[i];
            const CategoryRow& b = rows[i + 1];
            // A nameless row at b is never pulled forward, so nameless rows sink to the end. Equal
            // Index values are not swapped, which keeps the order of equal rows.
            if (b.DisplayName.empty()) continue;
            // Indexes compare as numbers, so "10" sorts after "9".
            if (numberOf(a.Index) > numberOf(b.Index) || a.DisplayName.empty()) {
                std::swap(rows[i], rows[i + 1]);
                swapped = true;
            }
        }
    }
}

BuildResult buildCategoryTable(const std::function<void(const std::string&)>& report) {
    PoiState& state = poiState();
    const std::string settingsFile = poiSettingsPath();
    std::error_code ec;
    // The POI folder is created first so that later reads and writes find it; a failure only sets
    // ec.
    fs::create_directories(fsPath(poiFolder()), ec);

    auto trafficOnly = [&] {
        // Here the table is a single row: the Traffic row when its database is present, otherwise
        // an empty row.
        state.rows.assign(1, CategoryRow{});
        if (filePresent(trafficDatabasePath())) state.rows[0] = trafficRow(settingsFile);
    };
    if (!core::settings().checkOn(check::kPoiManager)) {
        trafficOnly();
        return BuildResult::WarnerOff;
    }
    if (!filePresent(poiDatabasePath())) {
        if (report) report("POI -> Please import POIs (POI->Import..)");
        // Turning the warner off sends the next build down the WarnerOff path, so this notice is
        // not repeated.
        core::settings().setCheck(check::kPoiManager, false);
        trafficOnly();
        return BuildResult::DatabaseMissing;
    }

    PoiDatabase db;
    if (!db.open(poiDatabasePath(), false)) {
        if (report) report("POI -> " + db.errorText());
        // On database errors, state.rows keeps its previous content.
        return BuildResult::DatabaseError;
    }
    std::vector<std::string> tables = db.categoryTables();
    if (db.failed()) {
        if (report) report("POI -> " + db.errorText());
        return BuildResult::DatabaseError;
    }

    // Deleting needs the file writable; it is opened so only when a deletion is due.
    std::vector<std::string> doomed;
    for (const std::string& t : tables)
        if (iniValue(settingsFile, t, "DelPOIinTab", "0") == "1") doomed.push_back(t);
    if (!doomed.empty()) {
        db.close();
        if (!db.open(poiDatabasePath(), true)) {
            if (report) report("POI -> " + db.errorText());
            return BuildResult::DatabaseError;
        }
        for (const std::string& t : doomed) {
            // The picture path is read before removeSettingsSection deletes the section that names
            // it.
            deleteCategoryPicture(expandPath(iniValue(settingsFile, t, "Picture", "")));
            db.drop(t);
            removeSettingsSection(settingsFile, t);
        }
        // Errors left by drop are cleared before the tables are listed again, so the deleted
        // tables get no rows.
        db.db().clearError();
        tables = db.categoryTables();
    }

    std::vector<CategoryRow> rows;
    rows.reserve(tables.size() + 4);
    int position = 0;
    for (const std::string& t : tables) {
        CategoryRow row;
        row.settings = readCategorySettings(settingsFile, t, position++, report);
        row.layout = db.layout(t);
        if (!row.layout.usable && report) report("POI -> " + t + ": " + row.layout.problem);
        row.DisplayName = row.settings.displayName;
        row.Active = row.settings.active ? "1" : "0";
        row.TableName = t;
        row.Picture = row.settings.picture;
        row.Index = row.settings.index;
        row.Category = row.settings.category;
        rows.push_back(std::move(row));
    }
    // When the TMC database is missing, this slot is an empty row, so the row count stays the
    // same.
    rows.push_back(filePresent(trafficDatabasePath()) ? trafficRow(settingsFile) : CategoryRow{});
    rows.push_back(pseudoRow(settingsFile, "WayPoints", "\\POI\\WayPoint.bmp", "99"));
    // This pads the table with two empty rows to tables+4. The sort moves them behind every named
    // row, so the Traffic row's position must be looked up, for example with trafficRowOf.
    rows.resize(tables.size() + 4);
    sortCategoryRows(rows);
    state.rows = std::move(rows);
    return BuildResult::Built;
}

} // namespace ortavis::poi
