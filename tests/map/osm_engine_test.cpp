#include "map/osm_engine.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <pthread.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include "map/osm_cache.h"
#include "map/osm_import.h"
#include "platform/sqlite_db.h"
#include "support/temp_dir.h"

namespace ortavis::map {
namespace {

using platform::SqliteDb;

std::string extract(const char* file) {
    return std::string(OSM_EXTRACTS_DIR) + "/" + file;
}

std::int64_t e5(double deg) {
    return std::llround(deg * 1e5);
}

std::int64_t count(SqliteDb& db, const std::string& sql) {
    auto q = db.prepare(sql);
    return q.step() ? q.columnInt(0) : -1;
}

// Collects the engine's events; wait() hands out the next one in order, running the event loop
// until it has arrived (two may arrive in one pass of the loop; the guard only ends a hung test,
// the test asserts no time).
class EngineEvents {
public:
    explicit EngineEvents(OsmEngine& engine) {
        QObject::connect(&engine, &OsmEngine::WorkEnde, [this](int r, const QString&) {
            results.push_back(r);
            m_loop.quit();
        });
    }
    int wait() {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &m_loop, &QEventLoop::quit);
        guard.start(120000);
        while (results.size() == m_seen && guard.isActive()) m_loop.exec();
        return results.size() > m_seen ? results[m_seen++] : -1;
    }
    std::vector<int> results;

private:
    QEventLoop m_loop;
    std::size_t m_seen = 0;
};

// An extract that arrives through named pipes only when the test lets it: the reader waits in
// its open until then. An import reads its input twice, so the link it opens leads to a second
// pipe before the first one ends.
class GatedExtract {
public:
    explicit GatedExtract(const std::string& source) {
        std::ifstream in(source, std::ios::binary);
        m_bytes.assign(std::istreambuf_iterator<char>(in), {});
        m_ok = !m_bytes.empty() && ::mkfifo(pipe(0).c_str(), 0600) == 0 &&
               ::mkfifo(pipe(1).c_str(), 0600) == 0 &&
               ::symlink(pipe(0).c_str(), path().c_str()) == 0;
    }
    ~GatedExtract() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    bool ok() const { return m_ok; }
    // What the import opens.
    std::string path() const { return m_dir.file("gated.osm.pbf"); }
    // From now on the reader gets the extract.
    void release() {
        m_thread = std::thread([this] { feed(); });
    }

private:
    std::string pipe(int pass) const { return m_dir.file("pass" + std::to_string(pass)); }
    void feed() {
        // A reader that goes away makes the write fail instead of ending the process.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        for (int pass = 0; pass < 2; ++pass) {
            // Without a reader the open fails at once; the reader comes when the worker is there.
            int fd = -1;
            while (!m_stop && (fd = ::open(pipe(pass).c_str(), O_WRONLY | O_NONBLOCK)) < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (fd < 0) return;
            ::fcntl(fd, F_SETFL, 0);
            bool whole = true;
            for (std::size_t at = 0; whole && at < m_bytes.size();) {
                const ssize_t n = ::write(fd, m_bytes.data() + at, m_bytes.size() - at);
                whole = n > 0;
                if (whole) at += static_cast<std::size_t>(n);
            }
            if (pass == 0) {
                // The reader sees the end of the first pipe only after the link has moved on.
                const std::string next = m_dir.file("next");
                ::symlink(pipe(1).c_str(), next.c_str());
                ::rename(next.c_str(), path().c_str());
            }
            ::close(fd);
            if (!whole) return;
        }
    }

    test::TempDir m_dir;
    std::string m_bytes;
    bool m_ok = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class OsmCacheTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new test::TempDir();
        for (const char* name : {"liechtenstein", "monaco"}) {
            ImportRequest r;
            r.inputFile = extract((std::string(name) + ".osm.pbf").c_str());
            r.mapsDir = mapsDir();
            ASSERT_TRUE(importOsm(r).ok);
        }
    }
    static void TearDownTestSuite() { delete s_dir; }
    static std::string mapsDir() { return s_dir->path() + "/Maps/OSM"; }
    static test::TempDir* s_dir;
};
test::TempDir* OsmCacheTest::s_dir = nullptr;

TEST(OsmCacheBox, FastMarginsFollowTheDrawingQueryBox) {
    struct Case {
        BoxE5 view;
        bool turning;
        BoxE5 box;
    };
    const Case cases[] = {
        // A narrow view gets exactly 1500 on each side.
        {{950000, 4710000, 951000, 4711000}, false, {948500, 4708500, 952500, 4712500}},
        // A quarter of the view each side.
        {{900000, 4700000, 908000, 4708000}, false, {898000, 4698000, 910000, 4710000}},
        // Turning: half the width and two thirds of the height (then clamped at 20000).
        {{900000, 4700000, 908000, 4712000}, true, {896000, 4692000, 912000, 4720000}},
        {{0, 0, 200000, 200000}, false, {-20000, -20000, 220000, 220000}},
    };
    for (const Case& c : cases) {
        const BoxE5 b = cacheBox({14, c.view}, CacheMode::Fast, c.turning);
        EXPECT_EQ(b.west, c.box.west);
        EXPECT_EQ(b.south, c.box.south);
        EXPECT_EQ(b.east, c.box.east);
        EXPECT_EQ(b.north, c.box.north);
    }
    const BoxE5 wide = cacheBox({14, {100, 100, 200, 300}}, CacheMode::Wide, false);
    EXPECT_EQ(wide.west, -200);
    EXPECT_EQ(wide.east, 500);
    EXPECT_EQ(wide.south, -500);
    EXPECT_EQ(wide.north, 900);
}

TEST_F(OsmCacheTest, HoldsWholeWaysWhoseBoxMeetsTheRequestOnce) {
    const auto stores = installedStores(mapsDir());
    ASSERT_EQ(stores.size(), 2u);
    test::TempDir out;
    const std::string cache = out.file("OSMCache.tmp");
    // A small box on the Rhine: its bank area reaches far beyond it.
    const BoxE5 box{e5(9.5075), e5(47.1400), e5(9.5090), e5(47.1415)};
    // The same extract installed twice under another name must not double any way.
    std::filesystem::copy_file(stores[0], out.file("copy.store"));
    const CacheBuild built =
        buildOsmCache({stores[0], stores[1], out.file("copy.store")}, cache, box, 15);
    ASSERT_TRUE(built.ok) << built.error;
    SqliteDb db;
    ASSERT_TRUE(db.open(cache, SqliteDb::Mode::ReadOnly));
    std::int64_t total = 0;
    for (int n = 1; n <= 15; ++n) {
        const std::string t = "Level_" + std::to_string(n);
        total += count(db, "SELECT COUNT(*) FROM " + t);
        EXPECT_EQ(count(db, "SELECT COUNT(*) FROM (SELECT WayID, POINTNR FROM " + t +
                                " GROUP BY WayID, POINTNR HAVING COUNT(*) > 1)"),
                  0)
            << t;
    }
    EXPECT_GT(total, 0);
    // The Rhine's bank area (closed way 123503275, 25 km long) is there with all its points,
    // most far outside the box.
    const std::string bank = std::to_string(123503275LL * 4 + 1);
    EXPECT_GT(count(db, "SELECT COUNT(*) FROM Level_5 WHERE WayID=" + bank), 50);
    EXPECT_GT(count(db, "SELECT COUNT(*) FROM Level_5 WHERE WayID=" + bank +
                            " AND (Lat > 4714150 OR Lat < 4714000)"),
              20);
    EXPECT_GE(count(db, "SELECT COUNT(*) FROM Ways WHERE Name='Rhein'"), 1);
    // Monaco lies far away: nothing of it.
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM Level_12 WHERE Lon < 800000"), 0);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM Nav"), 0);
}

TEST_F(OsmCacheTest, LevelLimitKeepsMinorWaysOut) {
    const auto stores = installedStores(mapsDir());
    test::TempDir out;
    const BoxE5 box{e5(9.50), e5(47.13), e5(9.53), e5(47.15)};
    ASSERT_TRUE(buildOsmCache(stores, out.file("c.tmp"), box, 6).ok);
    SqliteDb db;
    ASSERT_TRUE(db.open(out.file("c.tmp"), SqliteDb::Mode::ReadOnly));
    for (int n = 7; n <= 15; ++n)
        EXPECT_EQ(count(db, "SELECT COUNT(*) FROM Level_" + std::to_string(n)), 0) << n;
    EXPECT_GT(count(db, "SELECT COUNT(*) FROM Level_5"), 0);
}

TEST_F(OsmCacheTest, EngineRaisesCacheReadyOnlyWhenTheCacheChanged) {
    OsmEngine engine(mapsDir());
    EngineEvents events(engine);
    std::filesystem::remove(engine.cacheFile());
    EXPECT_FALSE(engine.OSMCacheOpen());
    const BoxE5 view{e5(9.50), e5(47.135), e5(9.52), e5(47.145)};
    engine.SetZielBild(14, view.south, view.west, view.north, view.east);
    engine.StartCache(2);
    EXPECT_EQ(events.wait(), 1);
    EXPECT_TRUE(engine.OSMCacheOpen());
    EXPECT_TRUE(engine.LastError().isEmpty());

    // The same view again is covered: no event. The streets job behind it shows the order.
    engine.StartCache(2);
    engine.StartLoadStreets();
    EXPECT_EQ(events.wait(), 10);
    EXPECT_EQ(events.results, (std::vector<int>{1, 10}));
    SqliteDb db;
    ASSERT_TRUE(db.open(engine.cacheFile(), SqliteDb::Mode::ReadOnly));
    EXPECT_GT(count(db, "SELECT COUNT(*) FROM Ways"), 10);
    db.close();

    // After ReCache the same view is built again.
    engine.ReCache();
    engine.StartCache(2);
    EXPECT_EQ(events.wait(), 1);
}

TEST_F(OsmCacheTest, NewerCacheRequestReplacesAWaitingOne) {
    OsmEngine engine(mapsDir());
    EngineEvents events(engine);
    engine.ReCache();
    // An import keeps the worker busy while three cache requests arrive; only the last runs. Its
    // extract comes only once all of them are in, however the threads are scheduled.
    GatedExtract gated(extract("monaco.osm.pbf"));
    ASSERT_TRUE(gated.ok());
    engine.ImportOSM(gated.path(), "monaco2");
    for (double lon : {9.50, 9.51, 9.52}) {
        engine.SetZielBild(13, e5(47.13), e5(lon), e5(47.14), e5(lon + 0.01));
        engine.StartCache(2);
    }
    engine.StartLoadStreets();
    gated.release();
    EXPECT_EQ(events.wait(), 2);
    EXPECT_EQ(engine.StatusTxt(), "OK");
    EXPECT_EQ(events.wait(), 1);
    EXPECT_EQ(events.wait(), 10);
    EXPECT_EQ(events.results, (std::vector<int>{2, 1, 10}));
    SqliteDb db;
    ASSERT_TRUE(db.open(engine.cacheFile(), SqliteDb::Mode::ReadOnly));
    // The cache is the last view's: nothing west of the first view's east edge beyond margins.
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM Level_5 WHERE Lon BETWEEN 950000 AND 950100 AND "
                        "WayID IN (SELECT WayID FROM Level_5 GROUP BY WayID HAVING MAX(Lon) < "
                        "951000)"),
              0);
    std::filesystem::remove(mapsDir() + "/monaco2.dat");
    std::filesystem::remove(mapsDir() + "/monaco2.store");
}

// StopCache drops the cache request still waiting behind another job; the job after it runs.
TEST_F(OsmCacheTest, StopCacheDropsAWaitingRequest) {
    OsmEngine engine(mapsDir());
    EngineEvents events(engine);
    engine.ReCache(); // the request below would build the cache and raise WorkEnde 1
    GatedExtract gated(extract("monaco.osm.pbf"));
    ASSERT_TRUE(gated.ok());
    engine.ImportOSM(gated.path(), "monaco3");
    engine.SetZielBild(13, e5(47.13), e5(9.50), e5(47.14), e5(9.51));
    engine.StartCache(2);
    engine.StopCache();
    engine.StartLoadStreets();
    gated.release();
    EXPECT_EQ(events.wait(), 2);
    const int streets = events.wait();
    EXPECT_TRUE(streets == 10 || streets == 11) << streets;
    EXPECT_EQ(events.results.size(), 2u);
    std::filesystem::remove(mapsDir() + "/monaco3.dat");
    std::filesystem::remove(mapsDir() + "/monaco3.store");
}

// An installed map that cannot be read: the cache holds the others, WorkEnde 1 still comes and
// LastError names the map.
struct DamageCase {
    const char* name;
    void (*damage)(const std::string& store);
};

class DamagedMap : public OsmCacheTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedMap, CacheHoldsTheOtherMapsAndLastErrorNamesIt) {
    test::TempDir dir;
    const std::string maps = dir.path() + "/Maps/OSM";
    std::filesystem::create_directories(maps);
    for (const char* file :
         {"liechtenstein.dat", "liechtenstein.store", "monaco.dat", "monaco.store"})
        std::filesystem::copy_file(mapsDir() + "/" + file, maps + "/" + file);
    GetParam().damage(maps + "/monaco.store");
    OsmEngine engine(maps);
    EngineEvents events(engine);
    // A view on Monaco, so that the damaged store is really asked.
    engine.SetZielBild(14, e5(43.73), e5(7.41), e5(43.74), e5(7.43));
    engine.StartCache(2);
    EXPECT_EQ(events.wait(), 1);
    EXPECT_TRUE(engine.LastError().startsWith("monaco.store: ")) << qPrintable(engine.LastError());
    // Liechtenstein is still there for a view on it.
    SqliteDb db;
    engine.SetZielBild(14, e5(47.135), e5(9.50), e5(47.145), e5(9.52));
    engine.StartCache(2);
    EXPECT_EQ(events.wait(), 1);
    ASSERT_TRUE(db.open(engine.cacheFile(), SqliteDb::Mode::ReadOnly));
    EXPECT_GE(count(db, "SELECT COUNT(*) FROM Ways WHERE Name='Rhein'"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Osm, DamagedMap,
    ::testing::Values(DamageCase{"StoreMissing",
                                 [](const std::string& store) { std::filesystem::remove(store); }},
                      DamageCase{"StoreNotADatabase",
                                 [](const std::string& store) {
                                     std::ofstream(store, std::ios::trunc)
                                         << std::string(8192, 'x');
                                 }},
                      DamageCase{"StoreCutShort",
                                 [](const std::string& store) {
                                     std::filesystem::resize_file(
                                         store, std::filesystem::file_size(store) / 3);
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// Without any installed map, even without the maps folder, the cache is there and empty, so the
// window learns that the view is complete. A cache that cannot be written raises cacheFailed.
TEST(OsmEngineErrors, NoMapsGiveAnEmptyCacheAndAnUnwritableCacheFails) {
    test::TempDir dir;
    const std::string maps = dir.path() + "/Maps/OSM";
    {
        OsmEngine engine(maps);
        EngineEvents events(engine);
        engine.SetZielBild(14, e5(47.135), e5(9.50), e5(47.145), e5(9.52));
        engine.StartCache(2);
        EXPECT_EQ(events.wait(), 1);
        EXPECT_TRUE(engine.LastError().isEmpty());
        SqliteDb db;
        ASSERT_TRUE(db.open(engine.cacheFile(), SqliteDb::Mode::ReadOnly));
        EXPECT_EQ(count(db, "SELECT COUNT(*) FROM Level_5"), 0);
    }
    // The new file cannot be made: a folder stands where it would go.
    std::filesystem::remove(maps + "/OSMCache.tmp");
    std::filesystem::create_directories(maps + "/OSMCache.tmp.new/taken");
    OsmEngine engine(maps);
    EngineEvents events(engine);
    QString failure;
    QEventLoop loop;
    QObject::connect(&engine, &OsmEngine::cacheFailed, [&](const QString& error) {
        failure = error;
        loop.quit();
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    engine.SetZielBild(14, e5(47.135), e5(9.50), e5(47.145), e5(9.52));
    engine.StartCache(2);
    loop.exec();
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_EQ(engine.LastError(), failure);
    EXPECT_TRUE(events.results.empty());
    EXPECT_FALSE(engine.OSMCacheOpen());
}

TEST(OsmEngineErrors, StreetsWithoutCacheAskAgainAndBadImportReportsError) {
    test::TempDir dir;
    OsmEngine engine(dir.path());
    EngineEvents events(engine);
    engine.StartLoadStreets();
    EXPECT_EQ(events.wait(), 11);
    engine.ImportOSM(dir.file("missing.osm.pbf"), "");
    EXPECT_EQ(events.wait(), 2);
    EXPECT_FALSE(engine.LastError().isEmpty());
    EXPECT_TRUE(engine.StatusTxt().isEmpty());
}

} // namespace
} // namespace ortavis::map
