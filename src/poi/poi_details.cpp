/*
 * Turns the tag text of one POIInfo row into the labelled rows of the information window.
 * readPoiDetails opens the info file read-only on each call and fetches Name and Tags by POIID. It
 * then hands the tags to detailRows, which parses them with parseTags and picks values with first.
 * Labels and values stay UTF-8 until the last loop converts them to Windows-1252.
 */
#include "poi/poi_details.h"

#include <initializer_list>
#include <map>
#include <utility>

#include "base/app_state.h"
#include "base/text.h"
#include "platform/sqlite_db.h"

namespace ortavis::poi {

namespace {

using Tags = std::map<std::string, std::string>;

// Splits on '\n' and drops a trailing '\r'. It keeps a line only if it has '=' after its first
// character and a non-empty trimmed value, with the key trimmed as well. A repeated key keeps its
// first value, because emplace does not overwrite. The test start <= size lets a last line without
// a newline be read; start then becomes size+1 and the loop ends.
Tags parseTags(const std::string& text) {
    Tags tags;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos && eq > 0) {
            const std::string value = core::trim(line.substr(eq + 1));
            if (!value.empty()) tags.emplace(core::trim(line.substr(0, eq)), value);
        }
        start = end + 1;
    }
    return tags;
}

// The first key present wins, e.g. phone before contact:phone; the result is empty when no key is
// present.
std::string first(const Tags& tags, std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        if (auto it = tags.find(k); it != tags.end()) return it->second;
    return {};
}

// OpenStreetMap lists values with ";"; the window separates them with ", ".
std::string listed(std::string value) {
    // Resuming two past the insertion skips the inserted ", "; for example, "italian;pizza"
    // becomes "italian, pizza".
    for (std::size_t at = value.find(';'); at != std::string::npos; at = value.find(';', at)) {
        value.replace(at, 1, ", ");
        at += 2;
    }
    return value;
}

// Only these three values are translated; any other value passes through unchanged.
std::string yesNo(const std::string& value) {
    if (value == "yes") return "ja";
    if (value == "no") return "nein";
    if (value == "limited") return "eingeschr\xC3\xA4nkt";
    return value;
}

// Fuels in display order; a fuel is listed only when its tag is exactly "yes".
const std::pair<const char*, const char*> kFuels[] = {
    {"fuel:diesel", "Diesel"},        {"fuel:octane_95", "Super 95"},
    {"fuel:octane_98", "Super 98"},   {"fuel:octane_100", "Super 100"},
    {"fuel:e10", "Super E10"},        {"fuel:lpg", "Autogas"},
    {"fuel:cng", "Erdgas"},           {"fuel:adblue", "AdBlue"},
    {"fuel:hydrogen", "Wasserstoff"}, {"fuel:electricity", "Strom"},
};

} // namespace

std::string poiInfoPath() {
    return core::appPath("\\POI\\POI_Info.res");
}

// The address is street (or place) plus house number, then postcode plus city, with ", " between
// the halves only when both exist. For example, Hauptstr, 5, 12345 and X give "Hauptstr 5, 12345
// X". add() skips empty values, so a point without tags yields no rows.
std::vector<PoiDetail> detailRows(const std::string& tagText) {
    const Tags tags = parseTags(tagText);
    std::vector<std::pair<std::string, std::string>> rows; // UTF-8
    auto add = [&rows](const char* label, const std::string& value) {
        if (!value.empty()) rows.emplace_back(label, value);
    };

    std::string street = first(tags, {"addr:street", "addr:place"});
    if (const std::string n = first(tags, {"addr:housenumber"}); !n.empty())
        street += (street.empty() ? "" : " ") + n;
    std::string town = first(tags, {"addr:postcode"});
    if (const std::string c = first(tags, {"addr:city"}); !c.empty())
        town += (town.empty() ? "" : " ") + c;
    add("Adresse", street + (!street.empty() && !town.empty() ? ", " : "") + town);
    add("Telefon", first(tags, {"phone", "contact:phone"}));
    add("Internet", first(tags, {"website", "contact:website", "url"}));
    add("E-Mail", first(tags, {"email", "contact:email"}));
    // The literal is split after the escape so the following letters are not read as further hex
    // digits; the same applies to the labels below.
    add("\xC3\x96"
        "ffnungszeiten",
        first(tags, {"opening_hours"}));
    std::string fuels;
    for (const auto& [key, name] : kFuels)
        if (first(tags, {key}) == "yes") fuels += (fuels.empty() ? "" : ", ") + std::string(name);
    add("Kraftstoffe", fuels);
    add("K\xC3\xBC"
        "che",
        listed(first(tags, {"cuisine"})));
    add("Betreiber", first(tags, {"operator"}));
    add("Marke", first(tags, {"brand"}));
    add("Sterne", first(tags, {"stars"}));
    add("Pl\xC3\xA4tze", first(tags, {"capacity"}));
    add("Geb\xC3\xBChr", yesNo(first(tags, {"fee"})));
    add("Rollstuhlgerecht", yesNo(first(tags, {"wheelchair"})));
    add("Beschreibung", first(tags, {"description"}));

    std::vector<PoiDetail> out;
    for (const auto& [label, value] : rows)
        out.push_back({core::utf8ToCp1252(label), core::utf8ToCp1252(value)});
    return out;
}

std::optional<PoiDetails> readPoiDetails(const std::string& dbPath, std::int32_t poiId) {
    // A non-positive ID means no details; query() maps unusable IDs to 0.
    if (poiId <= 0) return std::nullopt;
    platform::SqliteDb db;
    if (!db.open(dbPath, platform::SqliteDb::Mode::ReadOnly)) return std::nullopt;
    platform::SqliteStatement q = db.prepare("SELECT Name, Tags FROM POIInfo WHERE POIID = ?1");
    // False when the prepare failed, e.g. when POIInfo is missing from the file.
    if (!q.valid()) return std::nullopt;
    q.bind(1, std::int64_t{poiId});
    // No row for this POIID.
    if (!q.step()) return std::nullopt;
    PoiDetails d;
    d.name = core::utf8ToCp1252(q.columnText(0));
    d.rows = detailRows(q.columnText(1));
    return d;
}

} // namespace ortavis::poi
