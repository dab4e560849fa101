// The TMC database as shipped (built by scripts/make-tmc-db) and the importer of location tables
// in the exchange format, which loads our table and any official one.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ortavis_paths.h"
#include "platform/sqlite_db.h"
#include "support/temp_dir.h"
#include "tmc/location_import.h"
#include "tmc/tmc_database.h"

using namespace ortavis;

namespace {

// The database in the source tree, so these tests check the file that ships rather than one they
// build.
const std::string kShippedDb = std::string(ORTAVIS_SOURCE_DATA_DIR) + "/Data/TMC/TMC_DB.res";

class ShippedDatabase : public ::testing::Test {
protected:
    // An ASSERT in SetUp ends the test before its body runs, and the message carries the
    // database's own error text.
    void SetUp() override { ASSERT_TRUE(db.open(kShippedDb)) << db.errorText(); }
    // Runs SQLite's EXPLAIN QUERY PLAN on the query and joins column 3 of each row, the detail
    // text, one line per step of the plan.
    std::string plan(const std::string& sql) {
        auto s = db.db().prepare("EXPLAIN QUERY PLAN " + sql);
        std::string out;
        while (s.step()) out += s.columnText(3) + "\n";
        return out;
    }
    tmc::TmcDatabase db;
};

TEST_F(ShippedDatabase, HoldsEveryEventAndSupplementaryCodeWithItsColumns) {
    // A query that yields no text counts as "0".
    auto count = [&](const char* sql) { return db.db().queryText(sql).value_or("0"); };
    // The counts are pinned to the shipped content: rebuilding the database with other data
    // changes them and fails this test.
    EXPECT_EQ(count("SELECT count(*) FROM EVENTLIST"), "1552");
    EXPECT_EQ(count("SELECT count(*) FROM INFORMATION"), "233");
    // No event may lack its German text.
    EXPECT_EQ(count("SELECT count(*) FROM EVENTLIST WHERE \"Text (German)\" = ''"), "0");
    const auto jam = db.event(101);
    ASSERT_TRUE(jam);
    EXPECT_NE(jam->text.find("Stau"), std::string::npos) << jam->text;
    // Event 101 has "1" in column D and something in column C.
    EXPECT_EQ(jam->D, "1");
    EXPECT_FALSE(jam->C.empty());
    // Codes the list does not hold, 3000 and 0, give an empty result.
    EXPECT_FALSE(db.event(3000));
    EXPECT_FALSE(db.event(0));
    ASSERT_TRUE(db.information(1));
}

TEST_F(ShippedDatabase, HandsOutTextsInWindows1252) {
    // "Brücke" and "Süd" come in as UTF-8 from the table and leave as single bytes.
    const auto bridge = db.subtypeName("P3", "2");
    EXPECT_EQ(bridge, "Br\xFC"
                      "cke");
    const auto south = db.location(1003);
    ASSERT_TRUE(south);
    EXPECT_EQ(south->firstName, "Vaduz-S\xFC"
                                "d");
}

TEST_F(ShippedDatabase, ChainsThePointsOfTheLandstrasseWithOsmPositions) {
    std::vector<std::string> names;
    // Starts at 1001 and follows positiveOffset until it is 0; the guard ends the loop after 20
    // steps so that a circle in the chain cannot hang the test. The seven expected names mean the
    // chain ends after Schaanwald.
    int code = 1001;
    for (int guard = 0; code != 0 && guard < 20; ++guard) {
        const auto p = db.location(code);
        ASSERT_TRUE(p) << code;
        EXPECT_EQ(p->roadNumber, "28");
        EXPECT_EQ(p->roadName, "Landstrasse");
        // Inside Liechtenstein: 47.0 to 47.3 north, 9.45 to 9.65 east.
        EXPECT_GT(p->latE5, 4700000);
        EXPECT_LT(p->latE5, 4730000);
        EXPECT_GT(p->lonE5, 945000);
        EXPECT_LT(p->lonE5, 965000);
        names.push_back(p->firstName);
        code = p->positiveOffset;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Balzers", "Triesen",
                                               "Vaduz-S\xFC"
                                               "d",
                                               "Vaduz", "Schaan", "Nendeln", "Schaanwald"}));
    // Schaan (1005) is type P111, points back to 1004 as its negative offset, and its linear
    // reference is an L3 segment named Vaduz.
    const auto schaan = db.location(1005);
    ASSERT_TRUE(schaan);
    EXPECT_EQ(schaan->typeCode(), "P111");
    EXPECT_EQ(db.subtypeName(schaan->type, schaan->subtype), "Kreuzung");
    EXPECT_EQ(schaan->negativeOffset, 1004);
    EXPECT_FALSE(schaan->diversionPositive.empty());
    const auto segment = db.location(schaan->linearReference);
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->type, "L3");
    EXPECT_EQ(segment->firstName, "Vaduz");
}

TEST_F(ShippedDatabase, HoldsAreasTunnelBridgesAndBorderCrossings) {
    // The country is 1 (A30); the municipality 310 (A110) refers to the area Oberland, which in
    // turn refers to the country.
    const auto country = db.location(1);
    ASSERT_TRUE(country);
    EXPECT_EQ(country->typeCode(), "A30");
    const auto vaduz = db.location(310);
    ASSERT_TRUE(vaduz);
    EXPECT_EQ(vaduz->typeCode(), "A110");
    const auto wahlkreis = db.location(vaduz->areaReference);
    ASSERT_TRUE(wahlkreis);
    EXPECT_EQ(wahlkreis->firstName, "Oberland");
    EXPECT_EQ(wahlkreis->areaReference, 1);
    // An area has no position of its own; a location inside it has.
    EXPECT_FALSE(vaduz->hasPosition());
    // locationInArea finds a location inside area 310 that has a position, which an area itself
    // does not have.
    const auto inside = db.locationInArea(310);
    ASSERT_TRUE(inside);
    EXPECT_TRUE(inside->hasPosition());

    const auto tunnel = db.location(1202);
    ASSERT_TRUE(tunnel);
    EXPECT_EQ(db.subtypeName(tunnel->type, tunnel->subtype), "Tunnel");
    EXPECT_EQ(tunnel->firstName, "Gnalp-Steg");
    const auto border = db.location(1007);
    ASSERT_TRUE(border);
    EXPECT_EQ(db.subtypeName(border->type, border->subtype), "Grenz\xFC"
                                                             "bergang");
    int bridges = 0;
    // A code counts only if it is P32 and its name starts with "Rheinbr" (find returning 0 means a
    // prefix); the bool adds 0 or 1.
    for (int code : {1102, 1303}) {
        const auto b = db.location(code);
        ASSERT_TRUE(b);
        bridges += b->typeCode() == "P32" && b->firstName.find("Rheinbr") == 0;
    }
    EXPECT_EQ(bridges, 2);
    // Location 1401 is urban, and its linear reference is of type L50.
    const auto urban = db.location(1401);
    ASSERT_TRUE(urban);
    EXPECT_TRUE(urban->urban);
    EXPECT_EQ(db.location(urban->linearReference)->typeCode(), "L50");
}

TEST_F(ShippedDatabase, EveryLookUpIsAnIndexSearch) {
    // Each query the lookups run must use an index: its plan must mention USING, and must have no
    // SCAN of a whole table and no TEMP B-TREE, which SQLite builds to sort or group rows on the
    // fly.
    for (const char* sql : {
             "SELECT * FROM EVENTLIST WHERE Code = 1",
             "SELECT * FROM INFORMATION WHERE Event = 1",
             "SELECT * FROM POINTS WHERE LOCATIONCODE = 1",
             "SELECT * FROM POINTS WHERE AREA_REFERENCE = 1 ORDER BY LOCATIONCODE LIMIT 1",
             "SELECT * FROM POINTS WHERE AREA_REFERENCE = 1 AND X_KOORD IS NOT NULL AND Y_KOORD "
             "IS NOT NULL ORDER BY LOCATIONCODE LIMIT 1",
             "SELECT SNATDESC FROM SUBTYPES WHERE CLASS = 'P' AND TCD = 1 AND STCD = 11",
         }) {
        const std::string p = plan(sql);
        EXPECT_NE(p.find("USING"), std::string::npos) << sql << "\n" << p;
        EXPECT_EQ(p.find("SCAN"), std::string::npos) << sql << "\n" << p;
        EXPECT_EQ(p.find("TEMP B-TREE"), std::string::npos) << sql << "\n" << p;
    }
}

TEST_F(ShippedDatabase, IsOpenedReadOnly) {
    // The DELETE must fail and the count stay at 1552, which holds only if open gave a read-only
    // connection.
    EXPECT_FALSE(db.db().exec("DELETE FROM EVENTLIST"));
    EXPECT_EQ(db.db().queryText("SELECT count(*) FROM EVENTLIST").value_or(""), "1552");
}

TEST(TmcDatabaseOpen, RefusesAMissingFileAndADatabaseOfAnotherKind) {
    // A fresh temporary folder, so TMC_DB.res does not exist there; the refusal must leave an
    // error text.
    test::TempDir dir;
    tmc::TmcDatabase db;
    EXPECT_FALSE(db.open(dir.file("TMC_DB.res")));
    EXPECT_FALSE(db.errorText().empty());
    {
        // The inner block closes this database at its end, so the file exists, holding only table
        // T, before TmcDatabase tries it.
        platform::SqliteDb other;
        ASSERT_TRUE(other.open(dir.file("other.res"), platform::SqliteDb::Mode::ReadWrite));
        ASSERT_TRUE(other.exec("CREATE TABLE T (x)"));
    }
    // A database without EVENTLIST is refused, left not open, and the error names the missing
    // table.
    EXPECT_FALSE(db.open(dir.file("other.res")));
    EXPECT_FALSE(db.isOpen());
    EXPECT_NE(db.errorText().find("EVENTLIST"), std::string::npos) << db.errorText();
}

// --- the importer ------------------------------------------------------------------------------

// A small table as an official one is written: Windows-1252, CR LF, one file per record kind,
// columns in another order than ours, a quoted name with a semicolon and quotes in it.
void writeTable(const test::TempDir& dir) {
    // Written in lower case while the other files are upper case, and the names are still expected
    // on the points, so the importer must find this file without regard to case. Name 3 is quoted,
    // with doubled quotes and a semicolon inside, and must come out as one field.
    dir.write("names.dat", "CID;LID;NID;NAME;NCOMMENT;OFFICIAL\r\n"
                           "58;1;1;M\xFCnchen;;1\r\n"
                           "58;1;2;Salzburg;;1\r\n"
                           "58;1;3;\"Kreuz \"\"West\"\"; Nord\";;1\r\n"
                           "58;1;4;O'Brien-Platz;;1\r\n"
                           "58;1;5;Bayern;;1\r\n");
    // Area 266, class A, type 7, subtype 0, named by name 5; it comes out as type code A70.
    dir.write("ADMINISTRATIVEAREA.DAT", "CID;TABCD;LCD;CLASS;TCD;STCD;NID;POL_LCD\r\n"
                                        "58;1;266;A;7;0;5;1\r\n");
    // Road 5000 takes its first and second names from names 1 and 2.
    dir.write("ROADS.DAT", "CID;TABCD;LCD;CLASS;TCD;STCD;ROADNUMBER;RNID;N1ID;N2ID;POL_LCD;"
                           "PES_LEV\r\n"
                           "58;1;5000;L;1;1;A8;;1;2;266;0\r\n");
    // Segment 5100 refers to road 5000 through ROA_LCD, which becomes its linear reference.
    dir.write("SEGMENTS.DAT", "CID;TABCD;LCD;CLASS;TCD;STCD;ROADNUMBER;RNID;N1ID;N2ID;ROA_LCD;"
                              "SEG_LCD;POL_LCD\r\n"
                              "58;1;5100;L;3;0;A8;;1;2;5000;;266\r\n");
    // Both offsets of the segment are empty.
    dir.write("SOFFSETS.DAT", "CID;TABCD;LCD;NEG_OFF_LCD;POS_OFF_LCD\r\n58;1;5100;;\r\n");
    // Point 6001 takes names 3 and 4, diversion 7 and the coordinates +01155000 east and +04813000
    // north as given. The second row for 6002 and the row with the code x are the two the importer
    // is expected to skip.
    dir.write("POINTS.DAT",
              "CID;TABCD;LCD;CLASS;TCD;STCD;JUNCTIONNUMBER;RNID;N1ID;N2ID;POL_LCD;OTH_LCD;"
              "SEG_LCD;ROA_LCD;INPOS;INNEG;OUTPOS;OUTNEG;PRESENTPOS;PRESENTNEG;DIVERSIONPOS;"
              "DIVERSIONNEG;XCOORD;YCOORD;INTERRUPTSROAD;URBAN\r\n"
              "58;1;6001;P;1;1;1;;3;4;266;;5100;5000;1;1;1;1;1;1;7;;+01155000;+04813000;0;0\r\n"
              "58;1;6002;P;1;3;2;;2;;266;;5100;5000;1;1;1;1;1;1;;8;+01300000;+04780000;0;0\r\n"
              "58;1;6002;P;1;3;2;;1;;266;;5100;5000;1;1;1;1;1;1;;;+0;+0;0;0\r\n"
              "58;1;x;P;1;3;2;;1;;266;;5100;5000;1;1;1;1;1;1;;;+0;+0;0;0\r\n");
    // LCD stands first here, unlike the other files, so the importer must place columns by their
    // header names: 6001 points forward to 6002, 6002 back to 6001.
    dir.write("POFFSETS.DAT", "LCD;CID;TABCD;POS_OFF_LCD;NEG_OFF_LCD\r\n"
                              "6001;58;1;6002;\r\n"
                              "6002;58;1;;6001\r\n");
    // SNATDESC is the name subtypeName hands out: 6001, of class P, type 1, subtype 1, gets "AK".
    dir.write("SUBTYPES.DAT", "CLASS;TCD;STCD;SDESC;SNATCODE;SNATDESC\r\n"
                              "P;1;1;motorway intersection;;AK\r\n"
                              "P;1;3;motorway junction;;AS\r\n");
}

TEST(LocationImport, FlattensAnExchangeFormatTableIntoPoints) {
    test::TempDir dir;
    writeTable(dir);
    const std::string path = dir.file("TMC_DB.res");
    {
        // The scope closes this connection before TmcDatabase opens the file; EVENTLIST and
        // INFORMATION are made first because open refuses a database without EVENTLIST.
        platform::SqliteDb out;
        ASSERT_TRUE(out.open(path, platform::SqliteDb::Mode::ReadWrite));
        ASSERT_TRUE(out.exec("CREATE TABLE EVENTLIST (Code INTEGER, \"Text (German)\" TEXT, C, D, "
                             "N, T, U); CREATE TABLE INFORMATION (Event INTEGER, Bezeichnung)"));
        const tmc::LocationImport r = tmc::importLocationTable(dir.path(), out);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.areas, 1);
        EXPECT_EQ(r.roads, 1);
        EXPECT_EQ(r.segments, 1);
        EXPECT_EQ(r.points, 3);
        EXPECT_EQ(r.skipped, 2); // the code given twice and the code "x"
        EXPECT_EQ(r.subtypes, 2);
    }
    tmc::TmcDatabase db;
    ASSERT_TRUE(db.open(path)) << db.errorText();
    const auto p = db.location(6001);
    ASSERT_TRUE(p);
    // The type code joins class, type and subtype: P, 1 and 1 give P11, as A, 7 and 0 give A70
    // below.
    EXPECT_EQ(p->typeCode(), "P11");
    EXPECT_EQ(p->firstName, "Kreuz \"West\"; Nord");
    EXPECT_EQ(p->secondName, "O'Brien-Platz");
    EXPECT_EQ(p->roadNumber, "A8");
    EXPECT_EQ(p->linearReference, 5100);
    EXPECT_EQ(p->areaReference, 266);
    EXPECT_EQ(p->positiveOffset, 6002);
    // An empty offset column reads as 0.
    EXPECT_EQ(p->negativeOffset, 0);
    EXPECT_EQ(p->lonE5, 1155000);
    EXPECT_EQ(p->latE5, 4813000);
    EXPECT_EQ(p->diversionPositive, "7");
    EXPECT_EQ(db.subtypeName(p->type, p->subtype), "AK");
    const auto second = db.location(6002);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->firstName, "Salzburg"); // the first row of a code wins
    EXPECT_EQ(second->negativeOffset, 6001);
    const auto road = db.location(5000);
    ASSERT_TRUE(road);
    EXPECT_EQ(road->firstName, "M\xFC"
                               "nchen");
    EXPECT_EQ(road->secondName, "Salzburg");
    EXPECT_EQ(db.location(5100)->linearReference, 5000);
    EXPECT_EQ(db.location(266)->typeCode(), "A70");
}

TEST(LocationImport, AFolderWithoutPointsLeavesTheDatabaseAsItWas) {
    test::TempDir table;
    writeTable(table);
    test::TempDir empty;
    platform::SqliteDb out;
    ASSERT_TRUE(out.open(table.file("db.res"), platform::SqliteDb::Mode::ReadWrite));
    // The first import fills POINTS; the second, from a folder with no POINTS.DAT, must fail with
    // an error naming that file and must leave the five rows of the first import in place.
    ASSERT_TRUE(tmc::importLocationTable(table.path(), out).ok);
    const tmc::LocationImport r = tmc::importLocationTable(empty.path(), out);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("POINTS.DAT"), std::string::npos);
    EXPECT_EQ(out.queryText("SELECT count(*) FROM POINTS").value_or(""), "5");
}

TEST(LocationImport, ReadsUtf8TablesAndColumnsByName) {
    test::TempDir dir;
    // UTF-8 with a byte order mark, LF line ends and only a few columns; the name comes back as
    // the single Windows-1252 byte 0xDF.
    dir.write("NAMES.DAT", "\xEF\xBB\xBFNID;NAME\n1;Stra\xC3\x9F"
                           "e\n");
    dir.write("POINTS.DAT", "LCD;N1ID;CLASS;TCD;STCD;XCOORD;YCOORD\n"
                            "7;1;P;1;3;9.52;47.14\n");
    platform::SqliteDb out;
    ASSERT_TRUE(out.open(dir.file("db.res"), platform::SqliteDb::Mode::ReadWrite));
    ASSERT_TRUE(out.exec("CREATE TABLE EVENTLIST (Code INTEGER, \"Text (German)\" TEXT, C, D, N, "
                         "T, U); CREATE TABLE INFORMATION (Event INTEGER, Bezeichnung)"));
    ASSERT_TRUE(tmc::importLocationTable(dir.path(), out).ok);
    // Closed before TmcDatabase opens the same file.
    out.close();
    tmc::TmcDatabase db;
    ASSERT_TRUE(db.open(dir.file("db.res")));
    const auto p = db.location(7);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->firstName, "Stra\xDF"
                            "e");
    // Degrees with a decimal point are taken as degrees.
    EXPECT_EQ(p->lonE5, 952000);
    EXPECT_EQ(p->latE5, 4714000);
}

} // namespace
