// Traffic messages turned into entries of the message list, on the shipped TMC database with
// our Liechtenstein location table and the shipped German language file.

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/app_state.h"
#include "base/clock.h"
#include "core/language_file.h"
#include "core/menu_model.h"
#include "core/notices.h"
#include "core/settings.h"
#include "gps/gps_state.h"
#include "ortavis_paths.h"
#include "platform/sqlite_db.h"
#include "poi/meldung.h"
#include "rds_log_generator.h"
#include "support/temp_dir.h"
#include "tmc/location_import.h"
#include "tmc/rds_stream.h"
#include "tmc/tmc_daten.h"
#include "tmc/tmc_decoder.h"
#include "tmc/tmc_stations.h"

using namespace ortavis;
using namespace std::chrono;

namespace {

// The source data folder, holding the database, the language file and the demo log.
const std::string kData = ORTAVIS_SOURCE_DATA_DIR;

// A single-group message from station "0D", which reaches the entry as SenderPI.
tmc::TmcMessage single(int location, int event, int direction = 0, int extent = 0,
                       int duration = 0) {
    tmc::TmcMessage m;
    m.location = location;
    m.event = event;
    m.direction = direction;
    m.extent = extent;
    m.duration = duration;
    m.station = "0D";
    return m;
}

class TrafficMessages : public ::testing::Test {
protected:
    // Opens the shipped database and the German language file; the RDS clock carries an offset of
    // 4 half hours, so local time is UTC plus two hours, and env.now is set to that local time.
    // The announce and sound callbacks only record what they get.
    void SetUp() override {
        ASSERT_TRUE(db.open(kData + "/Data/TMC/TMC_DB.res")) << db.errorText();
        core::MenuModel menus;
        core::OpenLanguage(kData + "/Data/Language/Standard.lng", language, menus);
        // 2015-07-16 10:00 UTC, summer time: 12:00 local.
        env.clock = {sys_days(2015y / July / 16) + hours(10), 4};
        env.now = env.clock.utc + hours(2);
        env.vehicle = {47.1410, 9.5209, 50, 0}; // Vaduz, heading north
        env.speech = true;
        env.announceKm = 50;
        env.language = &language;
        env.announce = [this](const std::string& text, int kind) {
            announced.emplace_back(text, kind);
        };
        env.playTrafficSound = [this] { ++sounds; };
    }
    // The notice that storeTrafficMessage returns is empty when there is nothing to report, as for
    // a repeat or an unknown location.
    std::string send(const tmc::TmcMessage& m) {
        return tmc::storeTrafficMessage(*list, db, m, env);
    }
    // Moves the program's time and the RDS clock together, so they stay two hours apart.
    void later(seconds s) {
        env.now += s;
        env.clock.utc += s;
    }

    tmc::TmcDatabase db;
    core::LanguageTable language;
    tmc::TrafficEnvironment env;
    // This list is separate from the process-wide poi::meldungen(), so these tests leave nothing
    // behind in it.
    std::unique_ptr<poi::Meldungen> list = std::make_unique<poi::Meldungen>();
    std::vector<std::pair<std::string, int>> announced;
    int sounds = 0;
};

TEST_F(TrafficMessages, JamAlongTheLandstrasseIsStoredWithItsStretchAndAnnouncedOnce) {
    // Vaduz towards Balzers (negative direction), one step: the jam reaches Vaduz-Süd.
    const std::string notice = send(single(1004, 101, 1, 1, 1));
    ASSERT_EQ(list->count(), 1);
    const poi::Meldung& e = (*list)[1];
    EXPECT_EQ(e.Code, 101);
    // RadiusKm carries the location code 1004 in a traffic entry.
    EXPECT_EQ(static_cast<int>(e.RadiusKm), 1004);
    EXPECT_EQ(e.TableName, "28 Landstrasse");
    EXPECT_NE(e.DisplayText.find("28 Landstrasse"), std::string::npos) << e.DisplayText;
    EXPECT_NE(e.DisplayText.find("Stau"), std::string::npos) << e.DisplayText;
    EXPECT_NE(e.DisplayText.find("Kreuzung Vaduz-S\xFC"
                                 "d"),
              std::string::npos)
        << e.DisplayText;
    EXPECT_NE(e.DisplayText.find("Balzers -> Vaduz"), std::string::npos) << e.DisplayText;
    // The length mark without label 2 stays as the character 160.
    EXPECT_NE(e.SpokenName.find('\xA0'), std::string::npos);
    // The walk visits as many locations as the extent says; the last offset read is the end.
    EXPECT_EQ(e.ExtentPoints, "4714093,952089,");
    EXPECT_NEAR(e.Latitude, 47.14093, 1e-9);
    EXPECT_NEAR(e.Latitude2, 47.11957, 1e-9);
    // The vehicle stands at Vaduz, the nearer end, so the distance is about zero.
    EXPECT_NEAR(e.DistanceKm, 0, 0.1); // the nearer end is where we are
    EXPECT_EQ(e.PictureName, "TMC_Stau");
    EXPECT_EQ(e.SenderPI, "0D");
    EXPECT_EQ(e.SayText, 1);
    // Duration code 1 stands for 15 minutes, the same 15 that the expiry below adds.
    EXPECT_EQ(e.DurationText, "Die Situation wird voraussichtlich 15 Minuten andauern.");
    // Counted on the local RDS time, which the list's expiry compares with.
    EXPECT_EQ(e.Expires, env.clock.local() + minutes(15));
    EXPECT_EQ(e.MessageTime, env.clock.local());
    // The notice is the display text with the distance in kilometres appended.
    EXPECT_EQ(notice, e.DisplayText + " (0 Kilometer)");
    ASSERT_EQ(announced.size(), 1u);
    // The announcement goes out once, with kind 105 and one traffic sound, and the entry is marked
    // as announced.
    EXPECT_EQ(announced[0].second, 105);
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(e.Announced, 1);

    // The same message again within the second: nothing happens.
    const poi::Meldung before = e;
    // A repeat within the same second returns an empty notice and leaves LastSeen as it was.
    EXPECT_EQ(send(single(1004, 101, 1, 1, 1)), "");
    EXPECT_EQ((*list)[1].LastSeen, before.LastSeen);
    // Later with another event of the same update class: the same entry, new text, no second
    // announcement.
    later(seconds(30));
    // Event 108 replaces 101 in the same entry and takes the new message time, without a second
    // announcement.
    EXPECT_EQ(send(single(1004, 108, 1, 1, 1)), "");
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ((*list)[1].Code, 108);
    EXPECT_EQ((*list)[1].MessageTime, env.clock.local());
    EXPECT_EQ(announced.size(), 1u);
}

TEST_F(TrafficMessages, EventTextsOfTheEdges) {
    // The display text of event 1476 ends with a CR LF and a sentence of 60 characters, 62 in all.
    send(single(1005, 1476));
    const std::string& security = (*list)[1].DisplayText;
    EXPECT_EQ(security.substr(security.size() - 62), "\r\nN\xE4here Informationen erhalten sie \xFC"
                                                     "ber die \xF6rtlichen Medien.");
    // Event 0 is unknown: the spoken name says so, quoting the code, but the entry is stored as
    // its location is known.
    send(single(1006, 0));
    EXPECT_EQ((*list)[2].SpokenName, "Eintrag nicht gefunden...(0)");
    EXPECT_EQ(list->count(), 2); // stored all the same: the location is known
    // Unknown locations, 4321 and 0, store nothing and return an empty notice.
    EXPECT_EQ(send(single(4321, 101)), "");
    EXPECT_EQ(send(single(0, 101)), "");
    EXPECT_EQ(list->count(), 2);
}

TEST_F(TrafficMessages, MultiGroupMessageIsStoredPlainThenWithItsLabels) {
    // The first group of a multi-group message: stored at once in category row 6, without voice,
    // and not announced until the message is complete.
    tmc::TmcMessage first = single(1202, 2, 0, 0);
    first.singleGroup = false;
    first.complete = false;
    first.duration = 3; // continuity index
    send(first);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ((*list)[1].CategoryRow, 6);
    EXPECT_FALSE((*list)[1].Voice);
    EXPECT_EQ((*list)[1].Announced, 0); // waits for the whole message
    EXPECT_TRUE(announced.empty());

    tmc::TmcMessage complete = first;
    complete.complete = true;
    // Four labels with their values; the whole message must give the spoken sentence, the 17:00
    // end, speed code 1 and the diversion advice checked below.
    complete.freeFormat =
        test::FreeFormatWriter().label(2, 3).label(3, 16).label(8, 60).label(1, 5).groups();
    const std::string notice = send(complete); // the same second: it completes, it is no repeat
    ASSERT_EQ(list->count(), 1);
    const poi::Meldung& e = (*list)[1];
    EXPECT_TRUE(e.Voice);
    EXPECT_EQ(e.SpokenName, "3 km Stau mit Stop-and-go-Verkehr, Staugefahr bis 17:00 Uhr, "
                            "Geschwindigkeitsbegrenzung auf 80 km/h");
    // Expires is on the local scale of env.clock.local(), so 17:00 here is 17:00 local time and
    // replaces the 15 minutes of a duration.
    EXPECT_EQ(e.Expires, sys_days(2015y / July / 16) + hours(17));
    EXPECT_EQ(e.SpeedCode, 1);
    EXPECT_EQ(e.DiversionText, "Es wird empfohlen den Bereich zu umfahren!");
    EXPECT_FALSE(notice.empty());
    ASSERT_EQ(announced.size(), 1u);

    // The station repeats the first group: the entry keeps the labelled text.
    later(seconds(20));
    send(first);
    EXPECT_EQ((*list)[1].SpokenName, e.SpokenName);
    EXPECT_EQ(announced.size(), 1u);
}

TEST_F(TrafficMessages, SilentUpdateQuotesTheOldTextAndMakesTheEntryAnnounceableAgain) {
    // Speech is off: the silent update must still mark the entry as announced.
    env.speech = false;
    send(single(1005, 101, 0, 1, 0));
    const std::string old = (*list)[1].SpokenName;
    later(seconds(60));
    // Expiry after the silent update is 8 minutes from the local RDS time.
    send(single(1005, 128, 0, 1, 0)); // "Meldung aufgehoben", silent, same update class
    ASSERT_EQ(list->count(), 1);
    const poi::Meldung& e = (*list)[1];
    EXPECT_TRUE(e.Silent);
    EXPECT_EQ(e.SpokenName, "Meldung aufgehoben [" + old + "]");
    EXPECT_EQ(e.Expires, env.clock.local() + minutes(8));
    EXPECT_EQ(e.Announced, 1); // made announceable, announced at once as speech is off
}

TEST_F(TrafficMessages, AFullListGivesTheLastEntryToANewMessage) {
    // Fills the list to 180 entries with code -2; the new message takes entry 180, and entry 179
    // still holds "POI 178", since i counts from 0 and entries from 1.
    for (int i = 0; i < 180; ++i) {
        const int at = list->append();
        (*list)[at].Code = -2;
        (*list)[at].DisplayText = "POI " + std::to_string(i);
    }
    send(single(1005, 201));
    EXPECT_EQ(list->count(), 180);
    EXPECT_EQ((*list)[180].Code, 201);
    EXPECT_EQ((*list)[179].DisplayText, "POI 178");
}

TEST_F(TrafficMessages, WithoutPositionOnlyExtremelyUrgentMessagesAreAnnounced) {
    // Without a vehicle position, event 201 returns no notice and stays at latitude 0, yet is
    // marked as announced; the urgent event 897 still gives a notice and the one announcement.
    env.vehicle = {};
    EXPECT_EQ(send(single(1005, 201)), "");
    EXPECT_EQ((*list)[1].Latitude, 0);
    EXPECT_EQ((*list)[1].Announced, 1);
    EXPECT_FALSE(send(single(1006, 897)).empty()); // urgency X
    EXPECT_EQ(announced.size(), 1u);
}

TEST_F(TrafficMessages, MilesShowTheDistanceInMiles) {
    env.miles = true;
    // The notice gives lround(km * 0.621) miles: 12 km gives lround(7.452), "(7 Meilen)".
    env.vehicle = {47.2500, 9.5200, 0, 0}; // about 12 km north of Vaduz
    const std::string notice = send(single(1004, 201));
    const double km = (*list)[1].DistanceKm;
    ASSERT_GT(km, 5);
    EXPECT_NE(notice.find("(" + std::to_string(std::lround(km * 0.621)) + " Meilen)"),
              std::string::npos)
        << notice;
}

TEST_F(TrafficMessages, AreaMessagesNameTheAreaAndFindAPlaceInIt) {
    // rfind with position 0 checks a prefix. The municipality gets the position of a place inside
    // it; the country has none and keeps latitude 0.
    send(single(310, 1)); // the municipality of Vaduz, no extent
    const poi::Meldung& vaduz = (*list)[1];
    EXPECT_EQ(vaduz.DisplayText.rfind("Vaduz: ", 0), 0u) << vaduz.DisplayText;
    EXPECT_NE(vaduz.Latitude, 0); // a located place inside the municipality
    send(single(1, 1));           // the whole country
    const poi::Meldung& country = (*list)[2];
    EXPECT_EQ(country.DisplayText.rfind("Liechtenstein: ", 0), 0u) << country.DisplayText;
    EXPECT_EQ(country.Latitude, 0);
}

TEST_F(TrafficMessages, UrbanStreetMessagesCarryTheirAreas) {
    // Urban street 1402 with extent 1: the text starts with its areas, then names the Äulestrasse.
    send(single(1402, 1, 0, 1));
    const poi::Meldung& e = (*list)[1];
    EXPECT_EQ(e.DisplayText.rfind("Oberland / Vaduz - ", 0), 0u) << e.DisplayText;
    EXPECT_NE(e.DisplayText.find("\xC4ulestrasse"), std::string::npos) << e.DisplayText;
}

TEST_F(TrafficMessages, DiversionNumbersAlongTheStretchBecomeAdvice) {
    // From Nendeln back towards Vaduz (negative direction) past Schaan, which starts the U 12.
    tmc::TmcMessage m = single(1006, 201, 1, 2);
    m.diversion = true;
    send(m);
    EXPECT_EQ((*list)[1].DiversionText,
              "Umleitung empfohlen! Sie k\xF6nnen den Bereich ab Schaan \xFC"
              "ber die U 12 umfahren.");
}

// A table whose offsets run in a circle and whose names hold quotes: the walk stops where it
// started, and the names pass through as text.
TEST(TrafficMessageTable, ACircleOfOffsetsEndsTheWalkAndQuotesAreText) {
    test::TempDir dir;
    // Road 500 takes number B1 and name 4, "Ring"; each point names one of names 1 to 3.
    dir.write("NAMES.DAT", "NID;NAME\n1;O'Brien\n2;Kreuz \"Nord\"\n3;Drei\n4;Ring\n");
    dir.write("ROADS.DAT", "LCD;CLASS;TCD;STCD;ROADNUMBER;RNID;N1ID;N2ID\n500;L;1;2;B1;4;1;3\n");
    dir.write("POINTS.DAT", "LCD;CLASS;TCD;STCD;N1ID;ROA_LCD;XCOORD;YCOORD\n"
                            "601;P;1;3;1;500;+00950000;+04710000\n"
                            "602;P;1;3;2;500;+00951000;+04711000\n"
                            "603;P;1;3;3;500;+00952000;+04712000\n");
    // 601, 602 and 603 point to each other in both directions, so the positive walk from 601 comes
    // back to it after three steps.
    dir.write("POFFSETS.DAT",
              "LCD;NEG_OFF_LCD;POS_OFF_LCD\n601;603;602\n602;601;603\n603;602;601\n");
    {
        platform::SqliteDb out;
        ASSERT_TRUE(out.open(dir.file("db.res"), platform::SqliteDb::Mode::ReadWrite));
        // EVENTLIST holds only event 101, enough for decodeMessage to find the event.
        ASSERT_TRUE(out.exec("CREATE TABLE EVENTLIST (Code INTEGER, \"Text (German)\" TEXT, C, D, "
                             "N, T, U); INSERT INTO EVENTLIST VALUES (101, 'Stau', '1', '1', '', "
                             "'D', ''); CREATE TABLE INFORMATION (Event INTEGER, Bezeichnung)"));
        ASSERT_TRUE(tmc::importLocationTable(dir.path(), out).ok);
    }
    tmc::TmcDatabase db;
    ASSERT_TRUE(db.open(dir.file("db.res")));
    tmc::TmcMessage m;
    m.location = 601;
    m.event = 101;
    m.extent = 7;
    const tmc::DecodedMessage d =
        tmc::decodeMessage(db, m, {}, {sys_days(2015y / July / 16) + hours(10), 4});
    EXPECT_TRUE(d.located);
    // Extent 7, but the walk stops on coming back to 601, so there are three pairs, latitude
    // first, from YCOORD and XCOORD.
    EXPECT_EQ(d.extentPoints, "4710000,950000,4711000,951000,4712000,952000,");
    EXPECT_EQ(d.primaryName, "O'Brien");
    EXPECT_EQ(d.secondaryName, "O'Brien"); // the walk came back round to the start
    // The road text joins the road number B1 and the road name Ring.
    EXPECT_EQ(d.roadText, "B1 Ring");
}

TEST(TrafficMessageDatabase, AMissingDatabaseIsReportedOnceAndNothingIsStored) {
    test::TempDir dir;
    // Points the program at an empty folder and resets the process-wide database, so the next
    // TMC_Daten must try to open it and fail.
    core::app().appDir = dir.path();
    tmc::tmcDatabase().db.close();
    tmc::tmcDatabase().state = tmc::TmcDbState::NotOpened;
    core::language().languageName = "german";
    tmc::TmcMessage m;
    m.location = 1004;
    m.event = 101;
    // The first call fails the open, sets the state to Failed and leaves the window caption and
    // info text.
    EXPECT_EQ(tmc::TMC_Daten(m), "");
    EXPECT_EQ(tmc::tmcDatabase().state, tmc::TmcDbState::Failed);
    EXPECT_EQ(tmc::tmcWindowCaption(), "Bitte installieren sie die TMC-Datenbank.");
    EXPECT_NE(core::app().infoText.find("Datenbank f\xFCr Verkehrsmeldungen"), std::string::npos)
        << core::app().infoText;
    // A second call returns empty too, and nothing reaches the process-wide list.
    EXPECT_EQ(tmc::TMC_Daten(m), "");
    EXPECT_TRUE(poi::meldungen().empty());
    // Puts the process-wide state back; only EXPECTs come before, so this always runs.
    tmc::tmcDatabase().db.close();
    tmc::tmcDatabase().state = tmc::TmcDbState::NotOpened;
    tmc::tmcWindowCaption().clear();
}

} // namespace

namespace {

// The demo's German station through the program's own path: frames into TMC_Auswerten, messages
// through TMC_Daten into the process-wide message list, on the program's clock.
class DemoStation : public ::testing::Test {
protected:
    // Sets the program clock to 06:42 UTC, points the program at the source data so it finds the
    // database, loads the language into the process-wide table, and tunes slot 1 to 1014, the
    // frequency of the log played, with the GPS position at Vaduz.
    void SetUp() override {
        m_clock.setNow(sys_days(2015y / July / 16) + hours(6) + minutes(42));
        core::setClock(&m_clock);
        m_savedDir = core::app().appDir;
        core::app().appDir = kData;
        core::MenuModel menus;
        core::OpenLanguage(kData + "/Data/Language/Standard.lng", core::language(), menus);
        core::settings().setCheck(225, false);
        tmc::tmcStations() = tmc::TmcStations{};
        tmc::tmcStations().slot(1).frequency = 1014;
        gps::gpsState().Latitude = 47.1410;
        gps::gpsState().Longitude = 9.5209;
        poi::meldungen().clear();
        tmc::connectTrafficMessages();
        m_log.open(kData + "/Demo/tmc/1014.spy");
    }
    // Undoes each process-wide change of SetUp, so later tests see a blank list, sink, database
    // and station table and the real clock.
    void TearDown() override {
        poi::meldungen().clear();
        tmc::tmcMessageSink() = tmc::TmcMessageSink{};
        tmc::tmcDatabase().db.close();
        tmc::tmcDatabase().state = tmc::TmcDbState::NotOpened;
        tmc::tmcStations() = tmc::TmcStations{};
        gps::gpsState().Latitude = gps::gpsState().Longitude = 0;
        core::app().appDir = m_savedDir;
        core::setClock(nullptr);
    }
    // Plays the log up to that many minutes after its start.
    void playUntil(int minute) {
        // The log and the clock keep their place between calls, so playUntil(6) then playUntil(12)
        // plays minutes 6 to 12 in the second call.
        const auto end = sys_days(2015y / July / 16) + hours(6) + minutes(42 + minute);
        std::string line;
        // The clock is checked before the next line is read, so the line whose stamp passes the
        // end is still fed, and the next call starts after it.
        while (m_clock.now() < end && std::getline(m_log, line)) {
            const auto spy = tmc::parseSpyLine(line);
            // Lines that do not parse or carry no time stamp are skipped.
            if (!spy || !spy->stampMs) continue;
            const auto at = system_clock::time_point(milliseconds(*spy->stampMs));
            // The clock only goes forward; a stamp earlier than now leaves it where it is.
            if (at > m_clock.now())
                m_clock.advanceMs(duration_cast<milliseconds>(at - m_clock.now()).count());
            tmc::TMC_Auswerten(tmc::frameFromGroup(spy->group), 0);
        }
    }
    // Searches the process-wide list from entry 1 and gives the first entry with the code, or
    // nullptr; the pointer stays good only until the list changes.
    const poi::Meldung* entry(int code) {
        for (int i = 1; i <= poi::meldungen().count(); ++i)
            if (poi::meldungen()[i].Code == code) return &poi::meldungen()[i];
        return nullptr;
    }

    core::ManualClock m_clock;
    std::string m_savedDir;
    std::ifstream m_log;
};

TEST_F(DemoStation, MessagesAlongTheDriveReachTheMessageList) {
    playUntil(6);
    const poi::Meldung* jam = entry(101);
    ASSERT_NE(jam, nullptr);
    EXPECT_NE(jam->DisplayText.find("Kreuzung Triesen"), std::string::npos) << jam->DisplayText;
    const poi::Meldung* works = entry(701);
    ASSERT_NE(works, nullptr);
    EXPECT_TRUE(works->Voice);
    EXPECT_NE(works->DisplayText.find("Tunnel Gnalp-Steg: 1 km Baustelle bis 19:00 Uhr, "
                                      "Geschwindigkeitsbegrenzung auf 40 km/h"),
              std::string::npos)
        << works->DisplayText;
    const poi::Meldung* storm = entry(1155);
    ASSERT_NE(storm, nullptr);
    EXPECT_EQ(storm->DisplayText, "Liechtenstein: Gewitter erwartet");
    const poi::Meldung* accident = entry(201);
    ASSERT_NE(accident, nullptr);
    EXPECT_NE(accident->DiversionText.find("U 12"), std::string::npos) << accident->DiversionText;

    // Entry 108 has replaced 101, with extent 2.
    playUntil(12); // the jam has grown to Vaduz
    EXPECT_EQ(entry(101), nullptr);
    ASSERT_NE(entry(108), nullptr);
    EXPECT_EQ(entry(108)->Extent, 2);
    playUntil(18); // and cleared
    ASSERT_NE(entry(126), nullptr);
    playUntil(27); // the accident is lifted without a word
    const poi::Meldung* lifted = entry(334);
    ASSERT_NE(lifted, nullptr);
    EXPECT_TRUE(lifted->Silent);
    EXPECT_NE(lifted->SpokenName.find("[Unfall"), std::string::npos) << lifted->SpokenName;
    // Updates and lifts reuse entries, so after 27 minutes the list holds five entries at most.
    EXPECT_LE(poi::meldungen().count(), 5);
}

} // namespace
