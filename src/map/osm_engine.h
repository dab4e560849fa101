#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QObject>
#include <QString>

#include "map/osm_cache.h"

namespace ortavis::map {

// OSMMapsRead: one entry per installed map of the maps folder (its ".dat" files, by file name),
// "Import (Name - Date)"; an entry without Import says "Setup".
std::vector<std::string> installedMapEntries(const std::string& mapsDir);

// The OSM map engine: owns the installed maps of "Maps/OSM" and the map cache "OSMCache.tmp"
// beside them. Its jobs (cache, streets, import) run one at a time on its own worker thread; the
// results arrive on the thread that owns the engine as WorkEnde(result, text):
// 1 cache ready (only when the cache changed; LastError then names an installed map that could
// not be read), 2 import finished, 10 streets loaded, 11 streets could not be loaded yet (ask
// again). A cache that could not be written at all raises cacheFailed instead.
class OsmEngine : public QObject {
    Q_OBJECT
public:
    explicit OsmEngine(std::string mapsDir, QObject* parent = nullptr);
    ~OsmEngine() override;

    // The view the next cache request is for: zoom level and corners in 1e-5 degree units.
    void SetZielBild(int level, std::int64_t south, std::int64_t west, std::int64_t north,
                     std::int64_t east);
    void setTurning(bool turning) { m_turning = turning; }
    // 2 "Fast": the view with the drawing margins; 0: three views each way. A newer request
    // replaces one still waiting.
    void StartCache(int mode);
    // Cancels the running cache job and drops a waiting one.
    void StopCache();
    // Forgets what the cache covers, so the next request builds it again.
    void ReCache();
    // false: the cache is unusable (a drawing could not open it): build it again now.
    void OSMDBCache(bool ok);
    // Every road of the view widened by 2000 units into the cache's Ways table.
    void StartLoadStreets();
    // Installs an extract as map NAME (WorkEnde 2).
    void ImportOSM(const std::string& file, const std::string& name);

    const QString& StatusTxt() const { return m_statusTxt; }
    const QString& LastError() const { return m_lastError; }
    bool OSMCacheOpen() const;
    std::string cacheFile() const;
    const std::string& mapsDir() const { return m_mapsDir; }

signals:
    void WorkEnde(int result, const QString& text);
    // The cache could not be written (LastError says why); the old one, if any, stays.
    void cacheFailed(const QString& error);

private:
    enum class JobKind { Cache, Streets, Import };
    struct Job {
        JobKind kind = JobKind::Cache;
        CacheView view;
        CacheMode mode = CacheMode::Fast;
        bool turning = false;
        bool force = false;
        std::string file, name;
    };
    void enqueue(Job job);
    void run();
    void runCache(const Job& job);
    void runStreets(const Job& job);
    void runImport(const Job& job);
    // Hands a result to the owning thread, where the state changes and the event is raised.
    void report(int result, QString text, QString status, QString error);

    const std::string m_mapsDir;
    CacheView m_view;
    bool m_turning = false;
    QString m_statusTxt;
    QString m_lastError;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_quit = false;
    std::atomic<bool> m_cancel{false};
    // Worker thread only: what the current cache file holds.
    bool m_covered = false;
    BoxE5 m_coveredBox;
    int m_coveredLevel = 0;
    std::atomic<bool> m_forget{false};
    std::thread m_thread;
};

} // namespace ortavis::map
