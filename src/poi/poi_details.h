#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The supplementary data of the POIs, kept beside the POI database in "\POI\POI_Info.res": an
// SQLite file with the table POIInfo (POIID INTEGER PRIMARY KEY, Name TEXT, Tags TEXT), Tags
// holding the point's OpenStreetMap tags as "key=value" lines (UTF-8). The POIID column of a
// category table points into it.
namespace ortavis::poi {

struct PoiDetail {
    std::string label; // Windows-1252
    std::string value; // Windows-1252
};

struct PoiDetails {
    std::string name; // Windows-1252
    std::vector<PoiDetail> rows;
};

std::string poiInfoPath();

// The rows the POI information window shows, in a fixed order: address, phone, internet,
// e-mail, opening hours, fuels, cuisine, operator, brand, stars, capacity, fee, wheelchair,
// description. Tags it does not know stay out.
std::vector<PoiDetail> detailRows(const std::string& tags);

// The details of one point; nothing when the file, the table or the point is missing.
std::optional<PoiDetails> readPoiDetails(const std::string& dbPath, std::int32_t poiId);

} // namespace ortavis::poi
