#pragma once

#include <string>

#include <gtest/gtest.h>

#include "map/osm_import.h"
#include "support/temp_dir.h"

namespace ortavis::map {

// The project's Liechtenstein extract, imported once per test program into a folder that lives
// until the program ends: the store file. Empty when the import failed (the failure is reported).
inline const std::string& liechtensteinStore() {
    static test::TempDir* dir = new test::TempDir(); // outlives every fixture that reads the store
    static const std::string store = [] {
        ImportRequest r;
        r.inputFile = std::string(OSM_EXTRACTS_DIR) + "/liechtenstein.osm.pbf";
        r.mapsDir = dir->path();
        const ImportResult imported = importOsm(r);
        EXPECT_TRUE(imported.ok) << imported.error;
        return imported.ok ? imported.storeFile : std::string();
    }();
    return store;
}

} // namespace ortavis::map
