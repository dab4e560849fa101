// What the OSM map costs, on the project's Liechtenstein extract or on N copies of it side by
// side (osm_replicate): installing the map beside libosmium's own passes over the same file,
// building the map cache for a zoom-14 view, drawing frames at 1280 x 800 along the demo drive,
// and the program's resident memory with the map window. Prints figures; asserts nothing.
//   bench_map [--copies N] [--repeat R] [--every S] [--peer] [--wide]   (work folder in $TMPDIR)
// --copies N: N copies of the extract (3000 are about Germany's volume; default 1)
// --repeat R: runs of each cache build and each frame (default 5)
// --every S: a frame position every S seconds of the demo drive (default 60)
// --peer:     the same frames drawn by Mapnik (python3-mapnik; scripts/bench-map installs it) from
//             the geometry, colours and widths that our renderer drew, without labels
// --wide:     frames drawn from the wide cache (three views each way) that the map window keeps
//             while it follows, instead of the "Fast" one of the view with its margins
// --extract F: the N copies made before (osm_replicate liechtenstein.osm.pbf F N), not made anew
// --appdir D: an AppDir where that extract is installed already (ortavis-osm-import --appdir D):
//             no import is measured (for a country-sized run whose import was measured alone)
// Times are wall-clock on a machine that may be shared: the load average is printed beside them.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QTimer>

#pragma GCC diagnostic ignored "-Wstringop-overread"
#include <osmium/area/assembler.hpp>
#include <osmium/area/multipolygon_manager.hpp>
#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/relations/relations_manager.hpp>
#include <osmium/visitor.hpp>

#include "gps/gps_state.h"
#include "gps/nmea_parser.h"
#include "map/map_view.h"
#include "map/osm_cache.h"
#include "map/osm_engine.h"
#include "map/osm_import.h"
#include "map/osm_renderer.h"
#include "ortavis_paths.h"
#include "replicate.h"

using namespace ortavis;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Processor time of this thread: a frame is drawn on the calling thread, so this is its cost
// whatever else the machine runs.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Spread {
    double median = 0, p95 = 0, max = 0;
};

Spread spread(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    auto at = [&](double q) {
        return v[std::min(v.size() - 1, static_cast<std::size_t>(std::ceil(q * v.size())) - 1)];
    };
    return {at(0.5), at(0.95), v.back()};
}

std::string loadAverage() {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) < 1) return "?";
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %.1f %.1f", load[0], load[1], load[2]);
    return text;
}

// --- Child processes: their peak resident memory is theirs alone ---------------------------------

struct ChildRun {
    bool ok = false;
    double wallMs = 0, cpuMs = 0;
    long peakKb = 0;
};

ChildRun runChild(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
    ChildRun run;
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) return run;
    if (pid == 0) {
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.wallMs = msSince(start);
    run.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    run.peakKb = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

int childImport(const std::string& file, const std::string& mapsDir, const std::string& locations) {
    map::ImportRequest r;
    r.inputFile = file;
    r.mapsDir = mapsDir;
    if (locations == "memory") r.nodeLocations = map::NodeLocations::Memory;
    if (locations == "file") r.nodeLocations = map::NodeLocations::File;
    const map::ImportResult result = map::importOsm(r);
    if (!result.ok) std::fprintf(stderr, "import: %s\n", result.error.c_str());
    return result.ok ? 0 : 1;
}

// libosmium's own passes: decoding every object, and the pass an importer needs (relations
// first, then node locations for the ways and the multipolygons assembled).
int childOsmium(const std::string& kind, const std::string& file) {
    struct Count : osmium::handler::Handler {
        std::size_t objects = 0, areas = 0;
        void osm_object(const osmium::OSMObject&) { ++objects; }
        void area(const osmium::Area&) { ++areas; }
    } count;
    const osmium::io::File input(file);
    if (kind == "decode") {
        osmium::io::Reader reader{input, osmium::io::read_meta::no};
        osmium::apply(reader, count);
        reader.close();
        return count.objects > 0 ? 0 : 1;
    }
    osmium::area::Assembler::config_type config;
    osmium::area::MultipolygonManager<osmium::area::Assembler> areas{config};
    osmium::relations::read_relations(input, areas);
    using Index = osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
    Index index;
    osmium::handler::NodeLocationsForWays<Index> locations{index};
    locations.ignore_errors();
    osmium::io::Reader reader{input, osmium::io::read_meta::no};
    osmium::apply(reader, locations, count,
                  areas.handler([&count](osmium::memory::Buffer&& b) { osmium::apply(b, count); }));
    reader.close();
    return count.objects > 0 ? 0 : 1;
}

// --- The demo drive ----------------------------------------------------------------------------

struct DrivePoint {
    double lon = 0, lat = 0, course = 0;
};

// A position with a fix every `every` seconds of the recorded drive.
std::vector<DrivePoint> drivePoints(int every) {
    std::ifstream in(std::string(ORTAVIS_SOURCE_DATA_DIR) + "/Demo/demo-drive.nmea");
    std::vector<DrivePoint> points;
    gps::GpsState state;
    std::string line;
    int second = 0;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (line.size() < 7 || line[0] != '$') continue;
        gps::decodeSentence(state, line, {});
        if (gps::sentenceType(line) != "RMC") continue;
        if (second++ % every != 0 || state.FixQuality == 0 || state.Latitude == 0) continue;
        points.push_back({state.Longitude, state.Latitude, state.Course});
    }
    return points;
}

// --- Recording what the renderer draws, for the peer -------------------------------------------

// A paint device that keeps the filled and stroked geometry with its colours and widths (text,
// pictures and boxes are left out: the peer draws no labels), one line per drawing command:
//   L r g b a width cap x y x y ...       a stroked line (cap: 0 flat, 1 square, 2 round)
//   P r g b a x y x y ... ; x y ...       a filled area of rings, even-odd
class RecordingEngine : public QPaintEngine {
public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState& s) override {
        if (s.state() & DirtyPen) m_pen = s.pen();
        if (s.state() & DirtyBrush) m_brush = s.brush();
        if (s.state() & DirtyTransform) m_transform = s.transform();
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        QPolygonF polygon(count);
        std::copy(points, points + count, polygon.begin());
        if (mode == PolylineMode) {
            stroke(polygon);
            return;
        }
        QPainterPath path;
        path.addPolygon(polygon);
        path.closeSubpath();
        drawPath(path);
    }
    void drawLines(const QLineF* lines, int count) override {
        for (int i = 0; i < count; ++i) stroke(QPolygonF({lines[i].p1(), lines[i].p2()}));
    }
    void drawPath(const QPainterPath& path) override {
        const auto rings = m_transform.map(path).toSubpathPolygons();
        if (m_brush.style() != Qt::NoBrush) {
            m_out += "P " + colour(m_brush.color());
            for (std::size_t i = 0; i < static_cast<std::size_t>(rings.size()); ++i) {
                if (i > 0) m_out += " ;";
                for (const QPointF& p : rings[i]) m_out += coordinates(p);
            }
            m_out += '\n';
        }
        if (m_pen.style() != Qt::NoPen)
            for (const QPolygonF& ring : rings) stroke(ring, false);
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
    }
    void drawTextItem(const QPointF&, const QTextItem&) override {}
    void drawRects(const QRectF*, int) override {}
    std::string take() { return std::exchange(m_out, {}); }

private:
    static std::string colour(const QColor& c) {
        return std::to_string(c.red()) + ' ' + std::to_string(c.green()) + ' ' +
               std::to_string(c.blue()) + ' ' + std::to_string(c.alpha());
    }
    static std::string coordinates(QPointF p) {
        char text[48];
        std::snprintf(text, sizeof text, " %.2f %.2f", p.x(), p.y());
        return text;
    }
    void stroke(const QPolygonF& line, bool transform = true) {
        if (m_pen.style() == Qt::NoPen || line.size() < 2) return;
        const QPolygonF l = transform ? m_transform.map(line) : line;
        const int cap = m_pen.capStyle() == Qt::FlatCap     ? 0
                        : m_pen.capStyle() == Qt::SquareCap ? 1
                                                            : 2;
        char head[32];
        std::snprintf(head, sizeof head, " %.2f %d", m_pen.widthF(), cap);
        m_out += "L " + colour(m_pen.color()) + head;
        for (const QPointF& p : l) m_out += coordinates(p);
        m_out += '\n';
    }
    QPen m_pen;
    QBrush m_brush;
    QTransform m_transform;
    std::string m_out;
};

class RecordingDevice : public QPaintDevice {
public:
    RecordingDevice(int width, int height) : m_width(width), m_height(height) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    RecordingEngine& engine() { return m_engine; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth:
            return m_width;
        case PdmHeight:
            return m_height;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return 1000;
        }
    }

private:
    int m_width, m_height;
    mutable RecordingEngine m_engine;
};

// --- Measurements ------------------------------------------------------------------------------

struct Options {
    int copies = 1;
    int repeat = 5;
    int every = 60;
    bool peer = false;
    bool wide = false;
    std::string extract; // copies made before
    std::string appDir;  // installed before
};

void printSpread(const char* what, const std::vector<double>& times) {
    const Spread s = spread(times);
    std::printf("  %-44s median %7.1f ms  p95 %7.1f ms  max %7.1f ms  (%zu runs)\n", what, s.median,
                s.p95, s.max, times.size());
}

// StartCache through the engine, as the map window asks for it, until its WorkEnde 1.
std::vector<double> timeStartCache(map::OsmEngine& engine, const map::MapView& view, int mode,
                                   int repeat) {
    std::vector<double> times;
    QEventLoop loop;
    QObject::connect(&engine, &map::OsmEngine::WorkEnde, &loop, [&](int r, const QString&) {
        if (r == 1) loop.quit();
    });
    for (int i = 0; i < repeat; ++i) {
        engine.SetZielBild(view.zoomLevel(), view.southEast().latE5, view.northWest().lonE5,
                           view.northWest().latE5, view.southEast().lonE5);
        engine.ReCache();
        const auto start = Clock::now();
        engine.StartCache(mode);
        loop.exec();
        times.push_back(msSince(start));
    }
    return times;
}

map::MapView viewAt(double lon, double lat, int level, int width, int height) {
    map::MapView view;
    view.setWindowSize(width, height);
    view.setZoomFactor(map::zoomFactorForLevel(level));
    view.centreOn(lon, lat);
    return view;
}

// Installing the map beside libosmium's own passes over the same file; the program's own choice
// of where to keep the node locations is installed into mapsDir, for the measurements after.
bool measureImport(const std::string& self, const std::string& extract, const fs::path& work,
                   const std::string& mapsDir) {
    const double mb = static_cast<double>(fs::file_size(extract)) / (1 << 20);
    std::printf("\nImport of %.1f MB of .osm.pbf (per MB: wall, processor, peak resident)\n", mb);
    auto printRun = [mb](const char* what, const ChildRun& r) {
        std::printf("  %-44s %7.1f ms/MB  cpu %7.1f ms/MB  peak %6.1f MB/MB (%.0f MB)%s\n", what,
                    r.wallMs / mb, r.cpuMs / mb, r.peakKb / 1024.0 / mb, r.peakKb / 1024.0,
                    r.ok ? "" : "  FAILED");
    };
    const ChildRun decode = runChild({self, "--child-osmium", "decode", extract});
    printRun("libosmium: decode only", decode);
    const ChildRun areas = runChild({self, "--child-osmium", "areas", extract});
    printRun("libosmium: node locations and areas", areas);
    // Both ways of keeping the node locations, each into a folder of its own; the program's own
    // choice (by the extract's size) is installed last, for the measurements below.
    for (const char* locations : {"memory", "file"}) {
        const std::string folder = (work / locations).string();
        printRun((std::string("ortavis-osm-import, node locations in ") + locations).c_str(),
                 runChild({self, "--child-import", extract, folder, locations}));
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    const ChildRun import = runChild({self, "--child-import", extract, mapsDir, "automatic"});
    printRun("ortavis-osm-import (its own choice)", import);
    std::printf("  import / libosmium with locations and areas: %.2fx wall, %.2fx cpu (aim 2.5x)\n",
                import.wallMs / areas.wallMs, import.cpuMs / areas.cpuMs);
    std::uintmax_t storeBytes = 0;
    for (const std::string& s : map::installedStores(mapsDir)) storeBytes += fs::file_size(s);
    std::printf("  store: %.1f MB (%.2f MB per MB of .osm.pbf)\n", storeBytes / 1048576.0,
                storeBytes / 1048576.0 / mb);
    return import.ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && !std::strcmp(argv[1], "--child-import"))
        return childImport(argv[2], argv[3], argv[4]);
    if (argc >= 4 && !std::strcmp(argv[1], "--child-osmium")) return childOsmium(argv[2], argv[3]);

    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--copies" && i + 1 < argc)
            o.copies = std::max(1, std::atoi(argv[++i]));
        else if (a == "--repeat" && i + 1 < argc)
            o.repeat = std::max(1, std::atoi(argv[++i]));
        else if (a == "--every" && i + 1 < argc)
            o.every = std::max(1, std::atoi(argv[++i]));
        else if (a == "--peer")
            o.peer = true;
        else if (a == "--wide")
            o.wide = true;
        else if (a == "--extract" && i + 1 < argc)
            o.extract = argv[++i];
        else if (a == "--appdir" && i + 1 < argc)
            o.appDir = argv[++i];
        else {
            std::fprintf(stderr,
                         "usage: bench_map [--copies N] [--repeat R] [--every S] [--peer] [--wide] "
                         "[--extract FILE] [--appdir DIR]\n");
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // The work folder (copies, stores, scratch files) in $TMPDIR, so a large run can be given a
    // disk of its own.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_map.XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("bench_map: work folder");
        return 1;
    }
    const fs::path work = pattern;
    const std::string appDir = o.appDir.empty() ? (work / "app").string() : o.appDir;
    const std::string mapsDir = appDir + "/Maps/OSM";
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("bench_map: %d %s of Liechtenstein; load average %s; %ld cores\n", o.copies,
                o.copies == 1 ? "copy" : "copies", loadAverage().c_str(),
                sysconf(_SC_NPROCESSORS_ONLN));

    // The extract.
    std::string extract = std::string(OSM_EXTRACTS_DIR) + "/liechtenstein.osm.pbf";
    tools::ReplicateResult layout;
    layout.columns = 1;
    if (o.copies > 1 && !o.extract.empty()) {
        layout = tools::replicateLayout(extract, o.copies);
        if (!layout.ok) {
            std::fprintf(stderr, "bench_map: %s\n", layout.error.c_str());
            return 1;
        }
        extract = o.extract;
    } else if (o.copies > 1) {
        const auto start = Clock::now();
        const std::string copies = (work / "copies.osm.pbf").string();
        layout = tools::replicateExtract(extract, copies, o.copies);
        if (!layout.ok) {
            std::fprintf(stderr, "bench_map: %s\n", layout.error.c_str());
            return 1;
        }
        std::printf("osm_replicate: %d x %d grid in %.1f s\n", layout.columns, layout.rows,
                    msSince(start) / 1e3);
        extract = copies;
    }
    if (o.appDir.empty() && !measureImport(self, extract, work, mapsDir)) return 1;

    // StartCache for a zoom-14 view in Vaduz, in the first copy and in the last.
    std::printf("\nStartCache, zoom-14 view 1280x800 in Vaduz (aim: Fast below 100 ms, full below "
                "300 ms)\n");
    map::OsmEngine engine(mapsDir);
    for (int copy : {0, o.copies - 1}) {
        const tools::CopyShift s = layout.shift(copy);
        const map::MapView view =
            viewAt(9.5215 + s.lonE7 / 1e7, 47.1410 + s.latE7 / 1e7, 14, 1280, 800);
        const std::string which = "copy " + std::to_string(copy);
        printSpread((which + ", Fast (2)").c_str(), timeStartCache(engine, view, 2, o.repeat));
        printSpread((which + ", full (0)").c_str(), timeStartCache(engine, view, 0, o.repeat));
        if (o.copies == 1) break;
    }

    // Frames along the demo drive at 1280 x 800, levels 12 to 15, from the view's cache: with the
    // base layer drawn anew (what the map window's drawBase does) and overlay only (the base layer
    // copied, the marker drawn over it).
    const std::vector<DrivePoint> drive = drivePoints(o.every);
    std::printf(
        "\nFrames at 1280x800 along the demo drive, %zu positions x %d runs, %s cache (aim: "
        "base layer below 30 ms, overlay only below 5 ms); processor time of the drawing thread\n",
        drive.size(), o.repeat, o.wide ? "wide" : "\"Fast\"");
    const QImage marker = QImage(QString::fromUtf8(ORTAVIS_SOURCE_DATA_DIR "/Maps/Pos_Arrow.bmp"))
                              .convertToFormat(QImage::Format_ARGB32);
    const std::string cacheFile = (work / "frames.tmp").string();
    const fs::path recordDir = work / "frames";
    fs::create_directories(recordDir);
    std::vector<double> allBase, allBaseNoLabels, allOverlay;
    int recorded = 0;
    for (int level = 12; level <= 15; ++level) {
        std::vector<double> base, overlay;
        for (const DrivePoint& p : drive) {
            const map::MapView view = viewAt(p.lon, p.lat, level, 1280, 800);
            const map::CacheView cv{level,
                                    {view.northWest().lonE5, view.southEast().latE5,
                                     view.southEast().lonE5, view.northWest().latE5}};
            map::buildOsmCache(
                map::installedStores(mapsDir), cacheFile,
                map::cacheBox(cv, o.wide ? map::CacheMode::Wide : map::CacheMode::Fast, false),
                std::min(level + 1, 15));
            QImage surface;
            for (int r = 0; r <= o.repeat; ++r) {
                const double start = threadCpuMs();
                surface = QImage(1280, 800, QImage::Format_ARGB32_Premultiplied);
                surface.fill(QColor(230, 230, 230));
                map::ZeichneOSM(surface, view, cacheFile, {});
                if (r > 0) base.push_back(threadCpuMs() - start); // the first run warms the file
            }
            map::OsmDrawOptions noLabels;
            noLabels.showCities = false;
            for (int r = 0; r <= o.repeat; ++r) {
                const double start = threadCpuMs();
                QImage s(1280, 800, QImage::Format_ARGB32_Premultiplied);
                s.fill(QColor(230, 230, 230));
                map::ZeichneOSM(s, view, cacheFile, noLabels);
                if (r > 0) allBaseNoLabels.push_back(threadCpuMs() - start);
            }
            for (int r = 0; r < o.repeat; ++r) {
                const double start = threadCpuMs();
                QImage shown = surface.copy();
                QPainter painter(&shown);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.translate(640, 400);
                painter.rotate(p.course);
                painter.drawImage(QRectF(-24, -24, 48, 48), marker);
                painter.end();
                overlay.push_back(threadCpuMs() - start);
            }
            if (o.peer) {
                RecordingDevice device(1280, 800);
                map::ZeichneOSM(device, view, cacheFile, noLabels);
                char name[32];
                std::snprintf(name, sizeof name, "frame-%04d.txt", recorded++);
                std::ofstream out(recordDir / name);
                out << "1280 800\n" << device.engine().take();
            }
        }
        printSpread(("level " + std::to_string(level) + ", base layer").c_str(), base);
        printSpread(("level " + std::to_string(level) + ", overlay only").c_str(), overlay);
        allBase.insert(allBase.end(), base.begin(), base.end());
        allOverlay.insert(allOverlay.end(), overlay.begin(), overlay.end());
    }
    printSpread("levels 12-15, base layer", allBase);
    printSpread("levels 12-15, base layer without place names", allBaseNoLabels);
    printSpread("levels 12-15, overlay only", allOverlay);

    if (o.peer) {
        std::printf("\nPeer: Mapnik draws the same %d frames (geometry, colours, widths, casings; "
                    "anti-aliased; no labels; warm process)\n",
                    recorded);
        std::fflush(stdout);
        QProcess peer;
        peer.setProcessChannelMode(QProcess::ForwardedChannels);
        peer.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(BENCH_DIR "/map_peer.py"),
                    QString::fromStdString(recordDir.string()), QString::number(o.repeat)});
        peer.waitForFinished(-1);
        printSpread("ortavis, the same frames without place names", allBaseNoLabels);
    }

    // The program with the map window: resident memory once its base layer is drawn.
    std::printf("\nThe program with the map window (aim: below 300 MB resident)\n");
    const std::string shot = (work / "shot.png").string();
    const ChildRun program = runChild(
        {ORTAVIS_PROGRAM, "--map", "47.1410,9.5215,14", "--size", "1280x800", "--screenshot", shot},
        {"ORTAVIS_APPDIR=" + appDir, "QT_QPA_PLATFORM=offscreen"});
    std::printf(
        "  ortavis --map 47.1410,9.5215,14: peak resident %.0f MB, %.0f ms to the picture%s\n",
        program.peakKb / 1024.0, program.wallMs, program.ok ? "" : "  FAILED");

    // BENCH_MAP_KEEP=1 keeps the work folder (the recorded frames and Mapnik's last picture).
    if (qEnvironmentVariableIsSet("BENCH_MAP_KEEP")) {
        std::printf("\nkept %s\n", work.c_str());
        return 0;
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    return 0;
}
