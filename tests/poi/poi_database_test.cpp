/*
 * Checks PoiDatabase on files built by PoiRig or edited directly through SqliteDb. It covers which
 * tables count as categories, the layout each table reports, that the indexed and the plain range
 * query return the same records and skip the same invalid ones, dropping a table with everything
 * tied to it, and the error text for a file that is no database.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "poi/poi_database.h"
#include "poi/poi_rig.h"

using namespace ortavis;
using namespace ortavis::poi;
using platform::SqliteDb;

namespace {

std::vector<std::string> textsIn(PoiDatabase& db, const std::string& table, const LonLatBox& box,
                                 bool useIndex) {
    // Sorted because the index and the plain scan may return the records in different orders.
    std::vector<std::string> texts;
    const TableLayout layout = db.layout(table);
    EXPECT_TRUE(db.query(layout, box, useIndex, [&](const PoiRecord& r) {
        texts.push_back(r.text);
    })) << db.errorText();
    std::sort(texts.begin(), texts.end());
    return texts;
}

} // namespace

TEST(PoiDatabase, CategoryTablesAreTheOrdinaryTablesInCreationOrder) {
    test::PoiRig rig;
    rig.addTable("Tankstellen", {});
    rig.addTable("DANGER", {});
    // The third argument false creates the table without an R*Tree.
    rig.addTable("Apotheken", {}, false);
    {
        SqliteDb raw;
        ASSERT_TRUE(raw.open(rig.dbPath(), SqliteDb::Mode::ReadWrite));
        // A view must not count as a category table.
        ASSERT_TRUE(raw.exec("CREATE VIEW Alles AS SELECT * FROM Tankstellen"));
    }
    PoiDatabase db;
    ASSERT_TRUE(db.open(rig.dbPath(), false));
    // No sqlite_sequence, no R*Tree and none of its shadow tables, no view.
    EXPECT_EQ(db.categoryTables(),
              (std::vector<std::string>{"Tankstellen", "DANGER", "Apotheken"}));
    EXPECT_TRUE(db.layout("Tankstellen").rtree);
    EXPECT_FALSE(db.layout("Apotheken").rtree);
    // A table named danger in any case is flagged as a danger table.
    EXPECT_TRUE(db.layout("danger").danger);
}

TEST(PoiDatabase, TableWithoutTheColumnsIsNotUsable) {
    test::PoiRig rig;
    SqliteDb raw;
    ASSERT_TRUE(raw.open(rig.dbPath(), SqliteDb::Mode::ReadWrite));
    // Lon is not Longitude and there is no Text, so both are named as missing.
    ASSERT_TRUE(raw.exec("CREATE TABLE Kaputt (ID INTEGER PRIMARY KEY, Lon REAL, Latitude REAL)"));
    PoiDatabase db;
    ASSERT_TRUE(db.open(rig.dbPath(), false));
    const TableLayout t = db.layout("Kaputt");
    EXPECT_FALSE(t.usable);
    EXPECT_EQ(t.problem, "missing column Longitude, Text");
}

TEST(PoiDatabase, OddTableNamesAreQuotedNotPasted) {
    test::PoiRig rig;
    // A quote, a semicolon and a bracket in the name; both query paths must treat the whole name
    // as one identifier.
    const std::string name = "Bar\"; DROP TABLE x; --]";
    rig.addTable(name, {{47.1, 9.5, "inside"}});
    PoiDatabase db;
    ASSERT_TRUE(db.open(rig.dbPath(), false));
    ASSERT_EQ(db.categoryTables(), std::vector<std::string>{name});
    const LonLatBox box{9.4, 9.6, 47.0, 47.2};
    EXPECT_EQ(textsIn(db, name, box, true), std::vector<std::string>{"inside"});
    EXPECT_EQ(textsIn(db, name, box, false), std::vector<std::string>{"inside"});
}

TEST(PoiDatabase, IndexAndPlainQueryAgreeAndSkipInvalidRecords) {
    test::PoiRig rig;
    // 0,0 and coordinates beyond 90 or 180 are stored in the table, but neither query may return
    // them.
    rig.addTable("Orte", {{47.10, 9.50, "a"},
                          {47.15, 9.55, "b"},
                          {47.30, 9.50, "north of the box"},
                          {0, 0, "zero"},
                          {95, 9.5, "beyond the pole"},
                          {47.12, 200, "beyond 180"}});
    {
        SqliteDb raw;
        ASSERT_TRUE(raw.open(rig.dbPath(), SqliteDb::Mode::ReadWrite));
        // Coordinates stored as text with a decimal comma, and NULL coordinates, must be skipped
        // as well.
        ASSERT_TRUE(raw.exec("INSERT INTO Orte (Longitude, Latitude, Text) VALUES "
                             "('9,51', '47,11', 'text coordinates'), (NULL, 47.11, 'null'), "
                             "(9.52, NULL, 'null too')"));
        // The index follows moves and deletions.
        ASSERT_TRUE(raw.exec("UPDATE Orte SET Latitude = 47.12 WHERE Text = 'north of the box'"));
        ASSERT_TRUE(raw.exec("DELETE FROM Orte WHERE Text = 'b'"));
        // Only a and the moved record are in the index: the deletion removed b, and the invalid
        // rows never entered it.
        EXPECT_EQ(raw.queryText("SELECT count(*) FROM Orte_rtree"), "2");
    }
    PoiDatabase db;
    ASSERT_TRUE(db.open(rig.dbPath(), false));
    // The box covers the whole globe, so only the validity of a record decides what comes back.
    const LonLatBox box{-180, 180, -90, 90};
    const std::vector<std::string> expected{"a", "north of the box"};
    EXPECT_EQ(textsIn(db, "Orte", box, true), expected);
    EXPECT_EQ(textsIn(db, "Orte", box, false), expected);
}

TEST(PoiDatabase, DropRemovesTableIndexAndTriggers) {
    test::PoiRig rig;
    rig.addTable("Hotels", {{47.1, 9.5, "x"}});
    rig.addTable("Bank", {});
    PoiDatabase db;
    // Opened with true as the second argument, unlike the read tests.
    ASSERT_TRUE(db.open(rig.dbPath(), true));
    ASSERT_TRUE(db.drop("Hotels")) << db.errorText();
    EXPECT_EQ(db.categoryTables(), std::vector<std::string>{"Bank"});
    // No schema name starting with Hotels remains, so the index table and the triggers went with
    // the table.
    EXPECT_EQ(db.db().queryText("SELECT count(*) FROM sqlite_schema WHERE name LIKE 'Hotels%'"),
              "0");
}

TEST(PoiDatabase, FileThatIsNoDatabaseGivesTextAndCode) {
    test::PoiRig rig;
    // 4096 bytes of x are not a database; the error text carries the SQLite code 26 in brackets.
    rig.dir.write("POI/POI_DB.res", std::string(4096, 'x'));
    PoiDatabase db;
    EXPECT_FALSE(db.open(rig.dbPath(), false));
    EXPECT_EQ(db.errorText(), "file is not a database(26)");
}
