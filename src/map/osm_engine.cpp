/*
 * Runs the map work on one worker thread. The public calls become Job entries in a mutex-guarded
 * queue. run() takes them one at a time and hands each to runCache, runStreets or runImport, which
 * call the cache and import functions. The worker never touches the visible state: report() queues
 * each result back to the thread that owns the engine, which sets StatusTxt and LastError and then
 * raises WorkEnde or cacheFailed. A cache job is skipped when the recorded covered box and level
 * already hold the view; ReCache, OSMDBCache(false) and each import clear that record through
 * m_forget.
 */
#include "map/osm_engine.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "base/ini_file.h"
#include "map/osm_import.h"

namespace ortavis::map {

// The ".dat" files are sorted by path, so the entries come in file-name order. A folder that
// cannot be read leaves ec set and gives an empty list. Example: an "alps.dat" with no OSMMap keys
// gives "Setup (alps - )".
std::vector<std::string> installedMapEntries(const std::string& mapsDir) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(mapsDir, ec))
        if (entry.path().extension() == ".dat") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> entries;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const core::IniFile dat(std::string((std::istreambuf_iterator<char>(in)), {}));
        const auto value = [&](const char* key, const std::string& fallback) {
            const auto v = dat.value("OSMMap", key);
            return v && !v->empty() ? *v : fallback;
        };
        entries.push_back(value("Import", "Setup") + " (" + value("Name", file.stem().string()) +
                          " - " + value("Date", "") + ")");
    }
    return entries;
}

OsmEngine::OsmEngine(std::string mapsDir, QObject* parent)
    : QObject(parent), m_mapsDir(std::move(mapsDir)), m_thread([this] { run(); }) {}

// The order matters. Quit and the cleared queue are set under the lock, so run() takes no further
// job. m_cancel stops a cache build in progress, and only then is the thread joined, which
// otherwise would wait for the whole build.
OsmEngine::~OsmEngine() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_jobs.clear();
    }
    m_cancel = true;
    m_wake.notify_all();
    m_thread.join();
}

void OsmEngine::SetZielBild(int level, std::int64_t south, std::int64_t west, std::int64_t north,
                            std::int64_t east) {
    // BoxE5 is filled west, south, east, north, so the arguments are reordered here. The view is
    // copied into each job when it is made, so a later call does not change jobs already queued.
    m_view = {level, {west, south, east, north}};
}

void OsmEngine::StartCache(int mode) {
    Job job;
    job.kind = JobKind::Cache;
    job.view = m_view;
    // Any mode other than 2 means Wide.
    job.mode = mode == 2 ? CacheMode::Fast : CacheMode::Wide;
    job.turning = m_turning;
    enqueue(job);
}

void OsmEngine::StopCache() {
    std::lock_guard lock(m_mutex);
    // The cancel reaches the running cache build, which reads m_cancel. run() clears the flag when
    // it takes the next job, so a stop never carries over to later work.
    std::erase_if(m_jobs, [](const Job& j) { return j.kind == JobKind::Cache; });
    m_cancel = true;
}

void OsmEngine::ReCache() {
    m_forget = true;
}

void OsmEngine::OSMDBCache(bool ok) {
    if (ok) return;
    m_forget = true;
    // m_forget clears the covered record first, so the cache is rebuilt for the current view even
    // when its box still matches.
    StartCache(2);
}

void OsmEngine::StartLoadStreets() {
    Job job;
    job.kind = JobKind::Streets;
    job.view = m_view;
    enqueue(job);
}

void OsmEngine::ImportOSM(const std::string& file, const std::string& name) {
    Job job;
    job.kind = JobKind::Import;
    job.file = file;
    job.name = name;
    enqueue(job);
}

bool OsmEngine::OSMCacheOpen() const {
    return std::filesystem::exists(cacheFile());
}

std::string OsmEngine::cacheFile() const {
    return (std::filesystem::path(m_mapsDir) / "OSMCache.tmp").string();
}

// At most one cache job waits at a time: a new one drops any waiting cache job, while streets and
// import jobs keep their order.
void OsmEngine::enqueue(Job job) {
    {
        std::lock_guard lock(m_mutex);
        if (job.kind == JobKind::Cache)
            std::erase_if(m_jobs, [](const Job& j) { return j.kind == JobKind::Cache; });
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void OsmEngine::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            // Quit wins even while jobs are still queued.
            m_wake.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
            if (m_quit) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            // Reset under the lock, so a StopCache aimed at the previous job cannot cancel this
            // one.
            m_cancel = false;
        }
        switch (job.kind) {
        case JobKind::Cache:
            runCache(job);
            break;
        case JobKind::Streets:
            runStreets(job);
            break;
        case JobKind::Import:
            runImport(job);
            break;
        }
    }
}

void OsmEngine::runCache(const Job& job) {
    const BoxE5 box = cacheBox(job.view, job.mode, job.turning);
    // The renderer draws the display levels up to the zoom level + 1.
    const int maxLevel = std::min(job.view.level + 1, 15);
    // Example: with a covered box from west 100 to east 500 at level 13, a new box from 200 to 400
    // at level 13 returns at once. A different level or a deleted cache file always rebuilds.
    if (m_forget.exchange(false)) m_covered = false;
    if (m_covered && m_coveredLevel == maxLevel && m_coveredBox.west <= box.west &&
        m_coveredBox.east >= box.east && m_coveredBox.south <= box.south &&
        m_coveredBox.north >= box.north && std::filesystem::exists(cacheFile()))
        return; // the cache already holds this view: nothing changed, no event
    // The cache lives beside the installed maps; without any map there is an empty one, so
    // the window still learns that the view is complete.
    std::error_code ec;
    std::filesystem::create_directories(m_mapsDir, ec);
    const CacheBuild built =
        buildOsmCache(installedStores(m_mapsDir), cacheFile(), box, maxLevel, &m_cancel);
    // A cancelled build reports nothing and leaves the covered record as it was.
    if (built.cancelled) return;
    if (!built.ok) {
        report(0, {}, QStringLiteral("OSM Cache"), QString::fromStdString(built.error));
        return;
    }
    m_covered = true;
    m_coveredBox = box;
    m_coveredLevel = maxLevel;
    // The cache holds what could be read; LastError names an installed map that could not be.
    std::string problem = built.error;
    // A missing store is named only when the build named no unreadable map, and then only the
    // first one.
    for (const std::string& store : missingStores(m_mapsDir))
        if (problem.empty()) problem = store + ": the map store is missing";
    report(1, QString::number(built.ways), QStringLiteral("OSM Cache"),
           QString::fromStdString(problem));
}

void OsmEngine::runStreets(const Job& job) {
    const BoxE5& v = job.view.box;
    // 2000 units on each side is 0.02 degrees.
    const BoxE5 box{v.west - 2000, v.south - 2000, v.east + 2000, v.north + 2000};
    // Streets are written into an existing cache's Ways table, so without a cache file result 11
    // asks the caller to try again later.
    if (!std::filesystem::exists(cacheFile())) {
        report(11, {}, QStringLiteral("OSM Streets"), QStringLiteral("no map cache yet"));
        return;
    }
    const CacheBuild built = loadStreets(installedStores(m_mapsDir), cacheFile(), box);
    if (!built.ok) {
        report(11, {}, QStringLiteral("OSM Streets"), QString::fromStdString(built.error));
        return;
    }
    report(10, QString::number(built.ways), QStringLiteral("OSM Streets"), {});
}

void OsmEngine::runImport(const Job& job) {
    ImportRequest request;
    request.inputFile = job.file;
    request.name = job.name;
    request.mapsDir = m_mapsDir;
    request.importKind = "Download";
    const ImportResult r = importOsm(request);
    // Set whether or not the import succeeded, so the next cache request builds afresh.
    m_forget = true; // a new map changes what every view shows
    const QString name = QString::fromStdString(r.name);
    if (r.ok)
        report(2, name, QStringLiteral("OK"), {});
    else
        report(2, name, {}, QString::fromStdString(r.error));
}

// The lambda runs on the owning thread through a queued call. Result 0 is a failed cache build and
// raises cacheFailed only when it carries error text; every other result raises WorkEnde.
void OsmEngine::report(int result, QString text, QString status, QString error) {
    QMetaObject::invokeMethod(
        this,
        [this, result, text = std::move(text), status = std::move(status),
         error = std::move(error)] {
            m_statusTxt = status;
            m_lastError = error;
            if (result != 0)
                emit WorkEnde(result, text);
            else if (!m_lastError.isEmpty())
                emit cacheFailed(m_lastError);
        },
        Qt::QueuedConnection);
}

} // namespace ortavis::map
