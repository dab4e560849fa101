/*
 * Tests TrackStore, which records GPS points into a database file under Log/Tracking of a data
 * folder. It splits each day into numbered pieces, and loads, thins, titles, deletes, exports and
 * imports them as GPX. Most tests build points with at(), which places a fix at noon of 2024-05-01
 * plus some seconds and some metres north. The fixture creates a fresh store in a temporary folder
 * before each test. Failures leave a reason in errorText(), which clearError() wipes, and many
 * checks read it after a false return. The GPX tests set a time zone so local and UTC times
 * differ, and a forked child checks that accepted points survive a kill.
 */
#include "core/track_store.h"

#include <csignal>
#include <filesystem>
#include <set>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace ortavis::core {
namespace {

using test::TempDir;

// Day number of 2024-05-01 on the scale oleDate uses: whole days counted from 1899-12-30, as
// TrackTime checks, with the time of day as a fraction.
const double kDay = oleDate(2024, 5, 1);
// One second as a fraction of a day, 1/86400; every test time is kDay plus multiples of this.
const double kSecond = 1.0 / 86400;
const double kMinute = 60 * kSecond;

// A point at kDay + t seconds, `north` metres north of 48 N 11 E.
TrackPoint at(double seconds, double north = 0, int kmh = 50, int course = 0, int alt = 500) {
    TrackPoint p;
    // Offsets count from noon, so at(3600) is 13:00:00. at(43199) still falls on the same day,
    // while at(43200) would already be the next one.
    p.time = kDay + 12.0 / 24 + seconds * kSecond;
    // Dividing by 111194.9 metres per degree of latitude turns metres into degrees; 20 m gives
    // about 0.00018 degrees. The float keeps only about six decimals near 48, which is why bounds
    // checks allow 1e-5.
    p.latDeg = static_cast<float>(48.0 + north / 111194.9);
    p.lonDeg = 11.0f;
    p.kmh = kmh;
    p.courseDeg = course;
    p.altitudeM = alt;
    p.satellites = 7;
    return p;
}

class TrackStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failing create aborts the test and prints the store's reason.
        ASSERT_TRUE(store.create(kTrackStoreStartValue, dir.path())) << store.errorText();
    }
    // Records n points, one a second, 20 m apart.
    void record(int n, double startSecond = 0) {
        // Metres north restart at 0 on every call, so a second record() lays its points over the
        // first; only the time separates the pieces. The last of n points lies 20*(n-1) m north,
        // 180 m for n = 10.
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(store.addPoint(at(startSecond + i, 20.0 * i))) << store.errorText();
    }

    // Declared before the store, so the store is destroyed first while its folder still exists.
    TempDir dir;
    TrackStore store;
};

TEST_F(TrackStoreTest, CreateMakesTheDefaultDatabaseInTheTrackingFolder) {
    EXPECT_TRUE(store.errorText().empty());
    // An empty currentDatabase() means the default Tracks.res, which create makes inside the
    // Log/Tracking folder.
    EXPECT_EQ(store.folder(), dir.path() + "/Log/Tracking");
    EXPECT_TRUE(std::filesystem::exists(dir.file("Log/Tracking/Tracks.res")));
    EXPECT_EQ(store.currentDatabase(), "");
}

TEST(TrackStoreCreate, UnknownStartValueIsAnError) {
    TempDir dir;
    TrackStore store;
    // Only kTrackStoreStartValue is accepted; 99 makes create fail and leave a reason.
    EXPECT_FALSE(store.create(99, dir.path()));
    EXPECT_FALSE(store.errorText().empty());
}

TEST(TrackStoreCreate, DatabaseOfJunkGivesErrorTextAndTheStoreGoesOn) {
    TempDir dir;
    std::string junk;
    // 5000 bytes from a fixed formula fill the database file, so the file exists but cannot be
    // opened as a database.
    for (int i = 0; i < 5000; ++i) junk += static_cast<char>((i * 37 + 11) & 0xFF);
    dir.write("Log/Tracking/Tracks.res", junk);
    TrackStore store;
    EXPECT_FALSE(store.create(kTrackStoreStartValue, dir.path()));
    // The error text names the broken file.
    EXPECT_NE(store.errorText().find("Tracks.res"), std::string::npos) << store.errorText();
    // Every later call fails the same way without harm.
    store.clearError();
    // The error was cleared first, so the text checked next can only come from addPoint itself.
    EXPECT_FALSE(store.addPoint(at(0)));
    EXPECT_FALSE(store.errorText().empty());
    EXPECT_TRUE(store.listTracks().empty());
    EXPECT_EQ(store.loadTrack("2024-05-01", ""), 0);
    store.maintenance();
    EXPECT_EQ(dir.read("Log/Tracking/Tracks.res"), junk); // the user's file is left alone
    // Another database still works.
    store.clearError();
    // The import database is a separate file, so switching to it gets past the broken default; the
    // store object stays usable after the failed create.
    store.selectDatabase(kImportTrackDatabase);
    EXPECT_TRUE(store.addPoint(at(0))) << store.errorText();
    EXPECT_TRUE(store.errorText().empty());
}

TEST_F(TrackStoreTest, RecordedPointsFormOnePieceOfTheDay) {
    record(10);
    EXPECT_TRUE(store.trackOpen());
    // Ten points one second apart form one open piece, numbered 1.
    ASSERT_EQ(store.currentPoints().size(), 10u);
    EXPECT_EQ(store.currentPoints().back().TrackNr, 1);

    auto list = store.listTracks();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, "2024-05-01");
    // Recording adds no waypoints, so the day counts none.
    EXPECT_EQ(list[0].waypoints, 0);

    // An empty piece string loads the whole day; the return value is the number of points loaded.
    ASSERT_EQ(store.loadTrack("2024-05-01", ""), 10);
    const StoredPoint& first = store.loadedPoints().front();
    // Stored points keep longitude in X and latitude in Y.
    EXPECT_NEAR(first.X, 11.0, 1e-6);
    EXPECT_NEAR(first.Y, 48.0, 1e-6);
    EXPECT_EQ(zeitText(first.Zeit), "2024-05-01 12:00:00");
    EXPECT_EQ(first.kmh, 50);
    EXPECT_EQ(first.TrackNr, 1);
    EXPECT_EQ(first.altitudeM, 500);
    EXPECT_EQ(store.loadedPieceCount(), 1);
    auto box = store.loadedBounds();
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->minLat, 48.0, 1e-6);
    EXPECT_NEAR(box->maxLat, 48.0 + 180 / 111194.9, 1e-5); // stored as float
    EXPECT_NEAR(box->minLon, 11.0, 1e-6);
    EXPECT_NEAR(box->maxLon, 11.0, 1e-6);

    // Piece id "1A" is accepted and gives piece 1; start and end are the times of its first and
    // last points, 12:00:00 and 12:00:09.
    auto piece = store.pieceDetails("2024-05-01", "1A");
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->piece, 1);
    EXPECT_EQ(piece->start, "2024-05-01 12:00:00");
    EXPECT_EQ(piece->end, "2024-05-01 12:00:09");
    EXPECT_EQ(piece->points, 10);
    EXPECT_EQ(piece->day, "2024-05-01");
}

TEST_F(TrackStoreTest, GapStartsANewPieceAndPiecesLoadAlone) {
    record(5);
    // The first piece ends at 12:00:04 and the next point comes at 13:00:00. That gap of 3596 s
    // opens piece 2.
    record(5, 3600); // an hour later
    // currentPoints() holds only the open piece: the 5 new points, not all 10.
    EXPECT_EQ(store.currentPoints().size(), 5u);
    EXPECT_EQ(store.currentPoints().front().TrackNr, 2);
    EXPECT_EQ(store.loadTrack("2024-05-01", ""), 10);
    EXPECT_EQ(store.loadedPieceCount(), 2);
    EXPECT_EQ(store.loadTrack("2024-05-01", "2"), 5);
    EXPECT_EQ(store.loadedPoints().front().TrackNr, 2);
    EXPECT_EQ(store.pieceDetails("2024-05-01", "2").value().start, "2024-05-01 13:00:00");
    // A piece number past the last gives an empty optional.
    EXPECT_FALSE(store.pieceDetails("2024-05-01", "3"));
}

TEST_F(TrackStoreTest, FinishTrackClosesThePieceAndTheNextPointOpensAnother) {
    record(3);
    // finishTrack() closes the piece and empties currentPoints(). The next accepted point opens
    // piece 2, though it comes only 3 s later.
    store.finishTrack();
    EXPECT_FALSE(store.trackOpen());
    EXPECT_TRUE(store.currentPoints().empty());
    ASSERT_TRUE(store.addPoint(at(5, 100)));
    EXPECT_EQ(store.currentPoints().front().TrackNr, 2);
}

TEST_F(TrackStoreTest, RestartWithinTheGapContinuesThePiece) {
    record(3);
    {
        // A second store on the same folder continues the open piece. Its point at 60 s comes 58 s
        // after the last one at 2 s and joins piece 1 as the fourth point.
        TrackStore again;
        ASSERT_TRUE(again.create(kTrackStoreStartValue, dir.path()));
        ASSERT_TRUE(again.addPoint(at(60, 500)));
        EXPECT_EQ(again.currentPoints().size(), 4u);
        EXPECT_EQ(again.currentPoints().back().TrackNr, 1);
    }
    TrackStore later;
    ASSERT_TRUE(later.create(kTrackStoreStartValue, dir.path()));
    // This point comes 360 s after the one at 60 s and starts piece 2. The gap that still
    // continues a piece therefore lies above 58 s and below 360 s.
    ASSERT_TRUE(later.addPoint(at(60 + 6 * 60, 900)));
    EXPECT_EQ(later.currentPoints().size(), 1u);
    EXPECT_EQ(later.currentPoints().back().TrackNr, 2);
}

TEST_F(TrackStoreTest, ANewDayStartsAtPieceOne) {
    record(2);
    TrackPoint next = at(0);
    // 08:00 on the next day: the day changes, so numbering restarts at piece 1 and the list holds
    // two days.
    next.time = kDay + 1 + 8.0 / 24;
    ASSERT_TRUE(store.addPoint(next));
    EXPECT_EQ(store.currentPoints().size(), 1u);
    EXPECT_EQ(store.currentPoints().front().TrackNr, 1);
    EXPECT_EQ(store.listTracks().size(), 2u);
}

TEST_F(TrackStoreTest, ImpossiblePositionsAreRefusedWithoutAnError) {
    TrackPoint bad = at(0);
    // A latitude beyond 90, a NaN longitude and a zero time each make addPoint return false.
    // errorText() stays empty and nothing is stored.
    bad.latDeg = 91;
    EXPECT_FALSE(store.addPoint(bad));
    bad = at(0);
    bad.lonDeg = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(store.addPoint(bad));
    bad = at(0);
    bad.time = 0;
    EXPECT_FALSE(store.addPoint(bad));
    EXPECT_TRUE(store.errorText().empty());
    EXPECT_TRUE(store.listTracks().empty());
}

// The recording rules, as a table: each step offers a point (seconds, metres north, km/h,
// course) and says whether it must be stored.
struct Offer {
    // Offset from noon in seconds, as at() takes it.
    double seconds;
    double north;
    int kmh;
    int course;
    // The result addPoint must give for this offer.
    bool stored;
};
struct RecordingCase {
    const char* name;
    // Three limits. In the cases below, the first acts as metres, the second as seconds and the
    // third as degrees of course change.
    RecordingSettings settings;
    std::vector<Offer> offers;
};

// Lets gtest name a failing case by its name instead of dumping its bytes.
void PrintTo(const RecordingCase& c, std::ostream* os) {
    *os << c.name;
}

class TrackRecording : public ::testing::TestWithParam<RecordingCase> {};

TEST_P(TrackRecording, StoresWhatTheSettingsAskFor) {
    TempDir dir;
    TrackStore store;
    ASSERT_TRUE(store.create(kTrackStoreStartValue, dir.path()));
    // Limits are set before any offer. Every offer goes through at(), so all points have altitude
    // 500.
    store.setRecording(GetParam().settings);
    int i = 0;
    for (const Offer& o : GetParam().offers) {
        // On failure, the index names the offer in the table.
        EXPECT_EQ(store.addPoint(at(o.seconds, o.north, o.kmh, o.course)), o.stored)
            << "offer " << i;
        ++i;
    }
    // Dropping a point is never reported as an error.
    EXPECT_TRUE(store.errorText().empty());
}

// With {0,5,0}, points at 2 and 4 s are dropped and 5 s is kept, then 6 s is only 1 s later. With
// {25,0,0}, 24 m is dropped and 26 m kept. In the stop case, speed 0 is kept after 1 s and 2 m,
// standing still 29 s later is dropped, and moving again at 60 s is kept. A 45 degree turn is kept
// after only 28 m and 2 s, but 10 degrees is not.
INSTANTIATE_TEST_SUITE_P(
    Rules, TrackRecording,
    ::testing::Values(
        RecordingCase{"AllOffKeepsEveryPoint",
                      {0, 0, 0},
                      {{0, 0, 50, 0, true}, {1, 0, 50, 0, true}, {2, 1, 50, 0, true}}},
        RecordingCase{"SecondFixOfTheSameSecondIsDropped",
                      {0, 0, 0},
                      {{0, 0, 50, 0, true}, {0.4, 5, 50, 0, false}, {1, 10, 50, 0, true}}},
        RecordingCase{"MinimumTime",
                      {0, 5, 0},
                      {{0, 0, 50, 0, true},
                       {2, 30, 50, 0, false},
                       {4, 60, 50, 0, false},
                       {5, 75, 50, 0, true},
                       {6, 90, 50, 0, false}}},
        RecordingCase{"MinimumDistance",
                      {25, 0, 0},
                      {{0, 0, 50, 0, true},
                       {1, 10, 50, 0, false},
                       {2, 24, 50, 0, false},
                       {3, 26, 50, 0, true}}},
        RecordingCase{"StopAndStartAreKeptSoStandingTimeShows",
                      {25, 5, 0},
                      {{0, 0, 50, 0, true},
                       {1, 2, 0, 0, true},
                       {30, 2, 0, 0, false},
                       {60, 3, 5, 0, true},
                       {61, 4, 5, 0, false}}},
        RecordingCase{"TurnIsKeptWhileMoving",
                      {100, 10, 30},
                      {{0, 0, 50, 0, true},
                       {1, 14, 50, 10, false},
                       {2, 28, 50, 45, true},
                       {3, 42, 5, 120, false}, // under 10 km/h the course means nothing
                       {4, 43, 5, 300, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Thirty points are asked for with at most 10. The first and last are kept, and the bounds still
// reach the northmost point, 29 * 20 = 580 m north.
TEST_F(TrackStoreTest, LoadThinsEvenlyAndKeepsBothEndsAndTheWholeBox) {
    record(30);
    ASSERT_EQ(store.loadTrack("2024-05-01", "", 10), 10);
    EXPECT_EQ(zeitText(store.loadedPoints().front().Zeit), "2024-05-01 12:00:00");
    EXPECT_EQ(zeitText(store.loadedPoints().back().Zeit), "2024-05-01 12:00:29");
    EXPECT_NEAR(store.loadedBounds()->maxLat, 48.0 + 580 / 111194.9, 1e-5);
    EXPECT_EQ(store.loadTrack("2024-05-01", "", 7), 7);
    // Even a limit of 1 yields exactly one point.
    EXPECT_EQ(store.loadTrack("2024-05-01", "", 1), 1);
}

TEST_F(TrackStoreTest, TitlesAndRemarksOfDaysAndPiecesAreStoredVerbatim) {
    record(3);
    record(3, 3600);
    // Quotes, a semicolon and comment dashes must come back as plain title text.
    const std::string sqlish = "Robert'); DROP TABLE Points;--";
    const std::string umlauts = "Stra\xDF"
                                "e nach M\xFCnchen"; // Windows-1252
    // "Titel" and "Bemerkung" are the attribute names; an empty piece sets them on the day.
    ASSERT_TRUE(store.setTrackAttribute("2024-05-01", "", "Titel", sqlish)) << store.errorText();
    ASSERT_TRUE(store.setTrackAttribute("2024-05-01", "", "Bemerkung", umlauts));
    ASSERT_TRUE(store.setTrackAttribute("2024-05-01", "2", "Titel", "Heimweg"));
    // Percent, underscore, asterisk, double quote and backslash are stored exactly as given.
    ASSERT_TRUE(store.setTrackAttribute("2024-05-01", "2", "Bemerkung", "%_*\"\\"));

    auto list = store.listTracks();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].title, sqlish);
    EXPECT_EQ(list[0].remark, umlauts);
    auto day = store.pieceDetails("2024-05-01", "");
    ASSERT_TRUE(day);
    // Piece 0 in the details stands for the whole day and carries the day's title and remark.
    EXPECT_EQ(day->piece, 0);
    EXPECT_EQ(day->title, sqlish);
    EXPECT_EQ(day->remark, umlauts);
    auto piece = store.pieceDetails("2024-05-01", "2A");
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->title, "Heimweg");
    EXPECT_EQ(piece->remark, "%_*\"\\");
    // Piece 1 got no attribute, so its title stays empty.
    EXPECT_TRUE(store.pieceDetails("2024-05-01", "1").value().title.empty());
    EXPECT_EQ(store.loadTrack("2024-05-01", ""), 6); // the points are all still there
}

TEST_F(TrackStoreTest, AttributeOfAnUnknownTrackOrNameIsAnError) {
    record(2);
    // "Farbe" is not a name the store accepts, so the call fails with a reason.
    EXPECT_FALSE(store.setTrackAttribute("2024-05-01", "", "Farbe", "rot"));
    EXPECT_FALSE(store.errorText().empty());
    store.clearError();
    EXPECT_FALSE(store.setTrackAttribute("2024-05-02", "", "Titel", "x"));
    EXPECT_FALSE(store.setTrackAttribute("2024-05-01", "7", "Titel", "x"));
    // A day id with a quote and query-like text matches no day, and the call fails.
    EXPECT_FALSE(store.setTrackAttribute("2024-05-01' OR 1=1 --", "", "Titel", "x"));
    EXPECT_FALSE(store.errorText().empty());
}

TEST_F(TrackStoreTest, DeletingAPieceRenumbersTheLaterOnes) {
    record(2);
    record(3, 3600);
    record(4, 7200);
    ASSERT_TRUE(store.setTrackAttribute("2024-05-01", "3", "Titel", "dritte"));
    // The pieces hold 2, 3 and 4 points. Removing piece 2 leaves 6 points in 2 pieces, and the old
    // piece 3 becomes piece 2, keeping its title.
    ASSERT_TRUE(store.deleteTrack("2024-05-01", "2")) << store.errorText();
    EXPECT_EQ(store.loadTrack("2024-05-01", ""), 6);
    EXPECT_EQ(store.loadedPieceCount(), 2);
    EXPECT_EQ(store.loadTrack("2024-05-01", "2"), 4);
    EXPECT_EQ(store.pieceDetails("2024-05-01", "2").value().title, "dritte");
    EXPECT_FALSE(store.pieceDetails("2024-05-01", "3"));
}

TEST_F(TrackStoreTest, DeletingADayRemovesItFromTheList) {
    record(2);
    TrackPoint other = at(0);
    // Adding one day moves the point to noon of 2024-05-02.
    other.time += 1;
    ASSERT_TRUE(store.addPoint(other));
    ASSERT_TRUE(store.deleteTrack("2024-05-01", ""));
    auto list = store.listTracks();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, "2024-05-02");
    // Deleting a day that is already gone fails and leaves a reason.
    EXPECT_FALSE(store.deleteTrack("2024-05-01", ""));
    EXPECT_FALSE(store.errorText().empty());
}

TEST_F(TrackStoreTest, ListByTitleOrdersByTitle) {
    for (int d = 0; d < 3; ++d) {
        TrackPoint p = at(0);
        // One point on each of three days; each day then gets a one-letter title.
        p.time += d;
        ASSERT_TRUE(store.addPoint(p));
    }
    store.setTrackAttribute("2024-05-01", "", "Titel", "c");
    store.setTrackAttribute("2024-05-02", "", "Titel", "A");
    store.setTrackAttribute("2024-05-03", "", "Titel", "b");
    auto byId = store.listTracks();
    auto byTitle = store.listTracks(TrackOrder::ByTitle);
    EXPECT_EQ(byId[0].id, "2024-05-01");
    // ByTitle gives "A", "b", "c"; the plain list keeps day order.
    EXPECT_EQ(byTitle[0].title, "A");
    EXPECT_EQ(byTitle[1].title, "b");
    EXPECT_EQ(byTitle[2].title, "c");
}

TEST_F(TrackStoreTest, ResetEmptiesTheDatabaseOnlyWithTheFlag) {
    record(3);
    // Without the flag, reset() leaves the data alone.
    store.reset(0);
    EXPECT_EQ(store.listTracks().size(), 1u);
    store.setResetFlag(true);
    store.reset(0);
    EXPECT_TRUE(store.errorText().empty());
    EXPECT_TRUE(store.listTracks().empty());
    store.reset(0); // the flag fell back
    ASSERT_TRUE(store.addPoint(at(100)));
    // After the emptying reset, piece numbering starts again at 1.
    EXPECT_EQ(store.currentPoints().front().TrackNr, 1);
}

TEST_F(TrackStoreTest, MaintenanceDropsEmptyDaysAndKeepsTitledOnes) {
    record(2);
    TrackPoint other = at(0);
    other.time += 1;
    ASSERT_TRUE(store.addPoint(other));
    ASSERT_TRUE(store.setTrackAttribute("2024-05-02", "", "Titel", "bleibt"));
    // Deleting the only piece of day 2 leaves a titled day with no points.
    ASSERT_TRUE(store.deleteTrack("2024-05-02", "1")); // titled day without points stays
    // maintenance() sets a status text. Here it keeps both days and the two points of day 1.
    store.maintenance();
    EXPECT_TRUE(store.errorText().empty()) << store.errorText();
    EXPECT_FALSE(store.statusText().empty());
    EXPECT_EQ(store.listTracks().size(), 2u);
    EXPECT_EQ(store.loadTrack("2024-05-01", ""), 2);
}

TEST_F(TrackStoreTest, SelectDatabaseSwitchesBetweenDefaultAndImport) {
    record(2);
    // A path with backslashes is still understood: the import file is created beside Tracks.res,
    // and switching leaves no track open.
    store.selectDatabase(dir.path() + "\\Log\\Tracking\\Track_Import.res");
    EXPECT_TRUE(store.listTracks().empty());
    EXPECT_FALSE(store.trackOpen());
    EXPECT_TRUE(std::filesystem::exists(dir.file("Log/Tracking/Track_Import.res")));
    // An empty name returns to the default database, where the recorded day is still listed.
    store.selectDatabase("");
    EXPECT_EQ(store.listTracks().size(), 1u);
}

TEST(TrackTime, DatesAndTexts) {
    // Day 0 is 1899-12-30 and 1970-01-01 is day 25569.
    EXPECT_DOUBLE_EQ(oleDate(1899, 12, 30), 0);
    EXPECT_DOUBLE_EQ(oleDate(1970, 1, 1), 25569);
    EXPECT_EQ(trackDayId(oleDate(2024, 2, 29, 23, 59, 59.6)), "2024-03-01"); // rounds to 00:00:00
    EXPECT_EQ(zeitText(oleDate(2024, 12, 31, 7, 5, 3)), "2024-12-31 07:05:03");
    EXPECT_EQ(parseZeitText("2024-12-31 07:05:03"), oleDate(2024, 12, 31, 7, 5, 3));
    // A space or a T between date and time is accepted, and a date alone means midnight.
    EXPECT_EQ(parseZeitText("2024-12-31T07:05:03"), oleDate(2024, 12, 31, 7, 5, 3));
    EXPECT_EQ(parseZeitText("2024-12-31"), oleDate(2024, 12, 31));
    // Month 13, missing seconds or free text give an empty optional.
    EXPECT_FALSE(parseZeitText("2024-13-01"));
    EXPECT_FALSE(parseZeitText("2024-12-31 07:05"));
    EXPECT_FALSE(parseZeitText("yesterday"));
}

// ---- GPX ----

class TrackGpxTest : public TrackStoreTest {
protected:
    void SetUp() override {
        TrackStoreTest::SetUp();
        // For every GPX test of the default store, local time is UTC plus 2 hours.
        store.setTimeZone(2);
    }
    // A store on the import database, as the map window prepares it for an import.
    void prepareImport(TrackStore& importer, double zone = 2) {
        // The importer is its own store object on the same folder. It is switched to the import
        // database, with waypoints and routes taken in.
        ASSERT_TRUE(importer.create(kTrackStoreStartValue, dir.path()));
        importer.selectDatabase(kImportTrackDatabase);
        importer.setWaypointOption(true);
        importer.setRouteOption(true);
        importer.setTimeZone(zone);
    }
};

TEST_F(TrackGpxTest, ExportWritesGpx11WithUtcTimes) {
    record(3);
    // exportTrack returns the number of points written.
    ASSERT_EQ(store.exportTrack(dir.file("out.gpx"), "2024-05-01", ""), 3) << store.errorText();
    EXPECT_FALSE(store.statusText().empty());
    const std::string gpx = dir.read("out.gpx");
    EXPECT_NE(gpx.find("<gpx xmlns=\"http://www.topografix.com/GPX/1/1\""), std::string::npos);
    EXPECT_NE(gpx.find("version=\"1.1\""), std::string::npos);
    EXPECT_NE(gpx.find("<trkseg>"), std::string::npos);
    // Coordinates are written with seven decimal places.
    EXPECT_NE(gpx.find("<trkpt lat=\"48.0000000\" lon=\"11.0000000\">"), std::string::npos);
    EXPECT_NE(gpx.find("<ele>500</ele>"), std::string::npos);
    // 12:00 local at two hours east of UTC.
    EXPECT_NE(gpx.find("<time>2024-05-01T10:00:00Z</time>"), std::string::npos) << gpx;
    EXPECT_NE(gpx.find("<sat>7</sat>"), std::string::npos);
}

TEST_F(TrackGpxTest, ExportImportRoundTripKeepsTimesElevationsAndTitles) {
    record(4);
    // Three points an hour later start piece 2 with another speed, course and altitude: 7 points
    // in 2 pieces.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(store.addPoint(at(3600 + i, 5000 + 30.0 * i, 72, 90, 1234 + i)));
    // Markup characters and Windows-1252 bytes in titles must survive export and import unchanged.
    ASSERT_TRUE(store.setTrackAttribute("2024-05-01", "", "Titel", "Ausflug <&> \"M\xFC\"nchen"));
    ASSERT_TRUE(store.setTrackAttribute("2024-05-01", "", "Bemerkung", "sch\xF6n"));
    ASSERT_TRUE(store.setTrackAttribute("2024-05-01", "2", "Titel",
                                        "R\xFC"
                                        "ckweg"));
    ASSERT_EQ(store.exportTrack(dir.file("day.gpx"), "2024-05-01", ""), 7) << store.errorText();

    TrackStore importer;
    prepareImport(importer);
    // The importer also uses zone 2, so the file's UTC times turn back into the same local times.
    ASSERT_EQ(importer.importFile(dir.file("day.gpx")), 7) << importer.errorText();
    EXPECT_TRUE(importer.errorText().empty());
    auto list = importer.listTracks(TrackOrder::ByTitle);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, "2024-05-01");
    EXPECT_EQ(list[0].title, "Ausflug <&> \"M\xFC\"nchen");
    EXPECT_EQ(list[0].remark, "sch\xF6n");
    EXPECT_EQ(importer.pieceDetails("2024-05-01", "2").value().title, "R\xFC"
                                                                      "ckweg");

    ASSERT_EQ(importer.loadTrack("2024-05-01", ""), 7);
    ASSERT_EQ(store.loadTrack("2024-05-01", ""), 7);
    // Point by point, time, altitude, speed, piece, course and position must match between the
    // recorded and the imported day.
    for (int i = 0; i < 7; ++i) {
        const StoredPoint& a = store.loadedPoints()[i];
        const StoredPoint& b = importer.loadedPoints()[i];
        EXPECT_EQ(zeitText(a.Zeit), zeitText(b.Zeit)) << i;
        EXPECT_EQ(a.altitudeM, b.altitudeM) << i;
        EXPECT_EQ(a.kmh, b.kmh) << i;
        EXPECT_EQ(a.TrackNr, b.TrackNr) << i;
        EXPECT_EQ(a.courseDeg, b.courseDeg) << i;
        EXPECT_NEAR(a.X, b.X, 1e-6);
        EXPECT_NEAR(a.Y, b.Y, 1e-6);
    }
    // The same file again adds nothing.
    EXPECT_EQ(importer.importFile(dir.file("day.gpx")), 0);
    EXPECT_NE(importer.statusText().find("already imported"), std::string::npos);
    EXPECT_EQ(importer.loadTrack("2024-05-01", ""), 7);
}

TEST_F(TrackGpxTest, ExportOfAnUnknownDayIsAnErrorAndWritesNothing) {
    // With no day recorded, the export returns 0, reports an error and creates no file.
    EXPECT_EQ(store.exportTrack(dir.file("none.gpx"), "2024-05-01", ""), 0);
    EXPECT_FALSE(store.errorText().empty());
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.gpx")));
}

TEST_F(TrackGpxTest, ForeignGpxWithRoutesAndWaypointsIsImported) {
    TrackStore importer;
    prepareImport(importer);
    // Two segments of a track, one route, one point with latitude 95 left out.
    EXPECT_EQ(importer.importFile(std::string(TEST_DATA_DIR) + "/foreign_routes.gpx"), 8)
        << importer.errorText();
    // The route and both track segments count as 3 tracks, and the left-out point is reported.
    EXPECT_NE(importer.statusText().find("3 tracks"), std::string::npos) << importer.statusText();
    EXPECT_NE(importer.statusText().find("1 points without"), std::string::npos);

    auto list = importer.listTracks(TrackOrder::ByTitle);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, "2023-07-14");
    EXPECT_EQ(list[0].title, "Alpenfahrt S\xFC"
                             "d");
    EXPECT_EQ(list[0].remark, "\xDC"
                              "ber den Pass");
    EXPECT_EQ(list[0].waypoints, 2);

    // The route becomes piece 1 and the two segments become pieces 2 and 3, 8 points together.
    ASSERT_EQ(importer.loadTrack("2023-07-14", ""), 8);
    EXPECT_EQ(importer.loadedPieceCount(), 3);
    auto route = importer.pieceDetails("2023-07-14", "1");
    ASSERT_TRUE(route);
    EXPECT_EQ(route->title, "Geplante Route");
    EXPECT_EQ(route->start, "2023-07-14 08:00:00"); // no times: the file's time, made local
    auto driven = importer.pieceDetails("2023-07-14", "2");
    ASSERT_TRUE(driven);
    EXPECT_EQ(driven->title, "Gefahren");
    EXPECT_EQ(driven->start, "2023-07-14 08:00:00"); // 08:00+02:00 is 06:00 UTC, local again
    EXPECT_EQ(driven->end, "2023-07-14 08:01:01");
    EXPECT_EQ(driven->points, 3);
    EXPECT_EQ(importer.pieceDetails("2023-07-14", "3").value().start, "2023-07-14 09:30:00");

    ASSERT_EQ(importer.loadTrack("2023-07-14", "2"), 3);
    EXPECT_EQ(importer.loadedPoints()[0].kmh, 36); // 10 m/s
    EXPECT_EQ(importer.loadedPoints()[0].altitudeM, 574);
    EXPECT_EQ(importer.loadedPoints()[0].courseDeg, 180);
    EXPECT_EQ(importer.loadedPoints()[1].kmh, 45);
    EXPECT_GT(importer.loadedPoints()[2].kmh, 0); // from distance and time

    auto wpts = importer.waypoints("2023-07-14", "");
    ASSERT_EQ(wpts.size(), 2u);
    EXPECT_EQ(wpts[0].Name, "Innsbruck Hbf");
    EXPECT_EQ(wpts[0].Bemerkung, "Treffpunkt");
    EXPECT_EQ(wpts[0].Link, "https://example.org/innsbruck?a=1&b=2");
    EXPECT_EQ(wpts[0].altitudeM, 574);
    EXPECT_NEAR(wpts[0].Y, 47.266, 1e-9);
    EXPECT_EQ(wpts[1].Name, "Brennerpass");
    EXPECT_EQ(wpts[1].Bemerkung, "1370 m");
    // A third argument limits how many waypoints are returned.
    EXPECT_EQ(importer.waypoints("2023-07-14", "", 1).size(), 1u);
}

TEST_F(TrackGpxTest, WithoutTheOptionsRoutesAndWaypointsAreLeftOut) {
    TrackStore importer;
    prepareImport(importer);
    // With both options off, the route and the waypoints are skipped: 5 points in 2 pieces remain.
    importer.setWaypointOption(false);
    importer.setRouteOption(false);
    EXPECT_EQ(importer.importFile(std::string(TEST_DATA_DIR) + "/foreign_routes.gpx"), 5);
    EXPECT_EQ(importer.listTracks()[0].waypoints, 0);
    importer.loadTrack("2023-07-14", "");
    EXPECT_EQ(importer.loadedPieceCount(), 2);
}

TEST_F(TrackGpxTest, ImportAddsTheTimeZoneToUtcTimes) {
    // One time ends in Z and one has no zone; both are read as UTC.
    dir.write("utc.gpx", R"(<gpx version="1.1"><trk><trkseg>
        <trkpt lat="1" lon="2"><time>2024-05-01T23:30:00Z</time></trkpt>
        <trkpt lat="1" lon="2.001"><time>2024-05-01T23:31:00</time></trkpt>
        </trkseg></trk></gpx>)");
    TrackStore importer;
    // In zone 1, 23:30 UTC becomes 00:30 on 2024-05-02, so the piece is found under the next day.
    prepareImport(importer, 1);
    ASSERT_EQ(importer.importFile(dir.file("utc.gpx")), 2) << importer.errorText();
    // 23:30 UTC plus one hour is the next day locally; a time without zone counts as UTC.
    auto piece = importer.pieceDetails("2024-05-02", "1");
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->start, "2024-05-02 00:30:00");
    EXPECT_EQ(piece->end, "2024-05-02 00:31:00");
}

struct HostileGpx {
    const char* name;
    std::string content;
};

void PrintTo(const HostileGpx& c, std::ostream* os) {
    *os << c.name;
}

class TrackGpxHostile : public ::testing::TestWithParam<HostileGpx> {};

// A file that is no usable GPX leaves an error text and the database exactly as it was.
TEST_P(TrackGpxHostile, IsRefusedAndChangesNothing) {
    TempDir dir;
    // A real file for the external entity to point at: an import that resolved the entity would
    // read it.
    dir.write("secret.txt", "geheim");
    std::string content = GetParam().content;
    const std::string marker = "SECRET_PATH";
    // The marker is replaced by that file's actual path in this temporary folder.
    if (auto at = content.find(marker); at != std::string::npos)
        content.replace(at, marker.size(), dir.file("secret.txt"));
    dir.write("bad.gpx", content);

    TrackStore store;
    // This store stays on the default database and holds one point before the import. The checks
    // afterwards find that point, with no title and no waypoints, as before.
    ASSERT_TRUE(store.create(kTrackStoreStartValue, dir.path()));
    store.setWaypointOption(true);
    store.setRouteOption(true);
    ASSERT_TRUE(store.addPoint(at(0)));
    EXPECT_EQ(store.importFile(dir.file("bad.gpx")), 0);
    EXPECT_FALSE(store.errorText().empty());
    auto list = store.listTracks();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].title, "");
    EXPECT_EQ(list[0].waypoints, 0);
    EXPECT_EQ(store.loadTrack("2024-05-01", ""), 1);
}

// Five levels of entities, each referring twenty times to the level below, all inside one metadata
// name. The import must refuse the file rather than expand it.
const std::string kBillionLaughs = R"(<?xml version="1.0"?>
<!DOCTYPE gpx [
 <!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">
 <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
 <!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">
 <!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">
 <!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;">
]>
<gpx version="1.1"><metadata><name>&e;</name></metadata>
<trk><trkseg><trkpt lat="1" lon="1"><time>2024-05-01T10:00:00Z</time></trkpt></trkseg></trk></gpx>)";

// BinaryJunk gives std::string its length of 18 so the embedded zero bytes stay in the content.
// DeepNesting opens 500 extensions elements inside gpx and closes none.
INSTANTIATE_TEST_SUITE_P(
    Files, TrackGpxHostile,
    ::testing::Values(
        HostileGpx{"EntityExpansion", kBillionLaughs},
        HostileGpx{"ExternalEntity",
                   R"(<?xml version="1.0"?><!DOCTYPE gpx [<!ENTITY x SYSTEM "file://SECRET_PATH">]>
<gpx version="1.1"><metadata><name>&x;</name></metadata><trk><trkseg>
<trkpt lat="1" lon="1"><time>2024-05-01T10:00:00Z</time></trkpt></trkseg></trk></gpx>)"},
        HostileGpx{"UndeclaredEntity", R"(<gpx version="1.1"><trk><name>&x;</name><trkseg>
<trkpt lat="1" lon="1"><time>2024-05-01T10:00:00Z</time></trkpt></trkseg></trk></gpx>)"},
        HostileGpx{"TruncatedInTheMiddle",
                   R"(<gpx version="1.1"><trk><name>halb</name><trkseg>
<trkpt lat="1" lon="1"><time>2024-05-01T10:00:00Z</time></trkpt><trkpt lat="1" lo)"},
        HostileGpx{"NotGpx", R"(<html><body><trkpt lat="1" lon="1"/></body></html>)"},
        HostileGpx{"BinaryJunk", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18)},
        HostileGpx{"Empty", ""},
        HostileGpx{"OnlyImpossiblePoints", R"(<gpx version="1.1"><trk><trkseg>
<trkpt lat="NaN" lon="1"/><trkpt lat="1" lon="inf"/><trkpt lat="-91" lon="0"/><trkpt lon="3"/>
</trkseg></trk></gpx>)"},
        HostileGpx{"DeepNesting", std::string("<gpx>") +
                                      [] {
                                          std::string s;
                                          for (int i = 0; i < 500; ++i) s += "<extensions>";
                                          return s;
                                      }()}),
    [](const auto& info) { return std::string(info.param.name); });

// The name holds escaped markup, which becomes plain text with angle brackets once read. The
// export must escape it again, so no raw script tag appears.
TEST_F(TrackGpxTest, MarkupInNamesIsStoredAsTextAndWrittenEscaped) {
    dir.write(
        "names.gpx",
        R"(<gpx version="1.1"><trk><name>&lt;script&gt;x()&lt;/script&gt;'; DELETE FROM Points; --</name><trkseg>
        <trkpt lat="1" lon="2"><time>2024-05-01T10:00:00Z</time></trkpt></trkseg></trk></gpx>)");
    TrackStore importer;
    prepareImport(importer);
    ASSERT_EQ(importer.importFile(dir.file("names.gpx")), 1) << importer.errorText();
    const std::string name = "<script>x()</script>'; DELETE FROM Points; --";
    EXPECT_EQ(importer.listTracks()[0].title, name);
    ASSERT_EQ(importer.exportTrack(dir.file("again.gpx"), "2024-05-01", ""), 1);
    const std::string out = dir.read("again.gpx");
    EXPECT_EQ(out.find("<script>"), std::string::npos);
    EXPECT_NE(out.find("&lt;script"), std::string::npos) << out;
}

// ---- Durability ----

// A child process records one point every 2 ms and reports each accepted point through a pipe;
// it is killed in the middle of recording. Every point it reported must be in the database.
TEST(TrackStoreCrash, EveryAcceptedPointSurvivesAKill) {
    TempDir dir;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The child leaves only through _exit, so it never runs the exit handlers it shares with the
    // parent. Codes 2 and 3 mark a failed create or write, while the parent expects a kill.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        TrackStore store;
        if (!store.create(kTrackStoreStartValue, dir.path())) ::_exit(2);
        // 100000 steps of at least 2 ms last far longer than the parent waits, so the kill comes
        // while the child is recording.
        for (int i = 0; i < 100000; ++i) {
            if (store.addPoint(at(i, 20.0 * i))) {
                // The index is written only after addPoint returned true, so every reported point
                // had been accepted.
                if (::write(fds[1], &i, sizeof i) != sizeof i) ::_exit(3);
            }
            ::usleep(2000);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::set<int> accepted;
    // Reads one report. Returns false after timeoutMs of silence, at end of file, or on a short
    // read.
    auto readReports = [&](int timeoutMs) {
        pollfd pfd{fds[0], POLLIN, 0};
        if (::poll(&pfd, 1, timeoutMs) <= 0) return false;
        int i;
        if (::read(fds[0], &i, sizeof i) != sizeof i) return false;
        accepted.insert(i);
        return true;
    };
    // Collects at least 150 reports, stopping early if the child stays silent for 3 s.
    while (accepted.size() < 150 && readReports(3000)) {
    }
    ::kill(child, SIGKILL);
    while (readReports(3000)) { // reports written before the kill
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A status not caused by a signal means the child ended by itself, so the kill did not land
    // during recording.
    ASSERT_TRUE(WIFSIGNALED(status)) << "child ended by itself, status " << status;
    ASSERT_GE(accepted.size(), 150u);

    TrackStore store;
    ASSERT_TRUE(store.create(kTrackStoreStartValue, dir.path())) << store.errorText();
    // A limit of one million keeps thinning out of the way, so every stored point is loaded.
    store.loadTrack("2024-05-01", "", 1000000);
    std::set<std::string> found;
    for (const StoredPoint& p : store.loadedPoints()) found.insert(zeitText(p.Zeit));
    // Times are compared as text to the second; accepted points are one second apart, so each has
    // its own text.
    for (int i : accepted) EXPECT_TRUE(found.count(zeitText(at(i).time))) << "point " << i;
}

} // namespace
} // namespace ortavis::core
