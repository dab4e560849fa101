// What a traffic message costs after the receiver path: TMC_Daten per call on the shipped TMC
// database for every message that the live path hands over from the generated and the demo
// stream (median, 99th percentile and worst; the calls that stored a message apart from the
// repetitions within their second), the heap of a message list of 200 complete traffic entries
// (mallinfo2), and the message window TMCInfo (offscreen) rebuilding its tree for those 200
// entries: the first build and an unchanged rebuild, each also with the repaint that follows.
//   bench_tmc [GROUPS of the generated stream, default 100000]

#include <malloc.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QTreeWidget>

#include "base/app_state.h"
#include "base/clock.h"
#include "core/language.h"
#include "core/language_file.h"
#include "core/menu_model.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "gps/gps_state.h"
#include "ortavis_paths.h"
#include "poi/meldung.h"
#include "poi/poi_categories.h"
#include "tmc/tmc_database.h"
#include "tmc/tmc_daten.h"
#include "tmc/tmc_decoder.h"
#include "tmc/tmc_stations.h"
#include "tmc/ui/tmc_info.h"
#include "tmc_streams.h"

using namespace ortavis;
using namespace std::chrono;

namespace {

const std::string kData = ORTAVIS_SOURCE_DATA_DIR;

// Seconds of this thread's CPU: on a machine shared with other work the wall time of a call says
// more about the others than about the call.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Timing {
    double wallMs = 0;
    double cpuMs = 0;
};

template <typename F> Timing timed(F&& f) {
    const double c0 = cpuSeconds();
    const auto t0 = steady_clock::now();
    f();
    return {duration<double, std::milli>(steady_clock::now() - t0).count(),
            (cpuSeconds() - c0) * 1000};
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// The times of a sequence of calls over several runs of the same sequence: per call the best of
// the runs (a preemption by other work on the machine seldom hits the same call in every run),
// and the worst that any run saw.
class CallTimes {
public:
    void startRun() { m_at = 0; }
    void add(const Timing& t) {
        if (m_at == m_best.size()) {
            m_best.push_back(t);
        } else {
            m_best[m_at].wallMs = std::min(m_best[m_at].wallMs, t.wallMs);
            m_best[m_at].cpuMs = std::min(m_best[m_at].cpuMs, t.cpuMs);
        }
        ++m_at;
        m_worstWall = std::max(m_worstWall, t.wallMs);
    }
    void print(const char* what) const {
        std::vector<double> wall, cpu;
        for (const Timing& t : m_best) {
            wall.push_back(t.wallMs);
            cpu.push_back(t.cpuMs);
        }
        std::printf("  %-30s %6zu calls; wall ms median %.4f, p99 %.4f, worst %.3f; CPU ms "
                    "median %.4f, worst %.3f; worst wall of any run %.3f\n",
                    what, m_best.size(), percentile(wall, 0.5), percentile(wall, 0.99),
                    percentile(wall, 1), percentile(cpu, 0.5), percentile(cpu, 1), m_worstWall);
    }

private:
    std::vector<Timing> m_best;
    std::size_t m_at = 0;
    double m_worstWall = 0;
};

constexpr int kRuns = 3;

// The program as TMC_Daten sees it: the shipped data folder, settings defaults with speech off
// (the announcement goes to the notice line and the sound player, which are not measured here),
// the German language file, and a car in Vaduz heading north at 50 km/h.
void setUpProgram() {
    core::app().appDir = kData;
    core::loadSettingsDefaults(core::settings());
    core::settings().setCheck(225, false);
    core::MenuModel menus;
    core::OpenLanguage(kData + "/Data/Language/Standard.lng", core::language(), menus);
    gps::GpsState& g = gps::gpsState();
    g.Latitude = 47.1410;
    g.Longitude = 9.5209;
    g.Speed = 50;
    g.Course = 0;
    poi::poiState().rows.resize(1);
    poi::poiState().rows[0].DisplayName = "Verkehr";
    poi::poiState().rows[0].TableName = "Traffic";
    poi::poiState().rows[0].Active = "1";
}

std::size_t storedThisSecond(poi::DateTime now) {
    const poi::Meldungen& list = poi::meldungen();
    std::size_t n = 0;
    for (int i = 1; i <= list.count(); ++i) n += list[i].ReceivedAt == now;
    return n;
}

// TMC_Daten for each message the live path hands over, on an empty list at the stream's start;
// expired messages go as the program lets them go.
void daten(const bench::RdsStream& s) {
    tmc::connectTrafficMessages();
    CallTimes all, stored;
    tmc::TmcMessageSink& sink = tmc::tmcMessageSink();
    sink.sort = {};
    sink.decode = [&](const tmc::TmcMessage& m) {
        const poi::DateTime now = core::clock().now();
        const std::size_t before = storedThisSecond(now);
        const Timing t = timed([&] { tmc::TMC_Daten(m); });
        all.add(t);
        if (storedThisSecond(now) > before) stored.add(t);
        // The notice and the sort after an announced message are not TMC_Daten's.
        return std::string();
    };
    for (int run = 0; run < kRuns; ++run) {
        poi::meldungen().clear();
        all.startRun();
        stored.startRun();
        bench::LiveReceiver receiver;
        receiver.run(s.groups);
    }
    std::printf("\nTMC_Daten, %s stream (%zu groups, %d entries at the end), best of %d runs:\n",
                s.name.c_str(), s.groups.size(), poi::meldungen().count(), kRuns);
    all.print("every call");
    stored.print("calls that stored the message");
    std::printf("  aims: median 0.2 ms, worst 5 ms\n");
}

// 200 different multi-group messages with their free-format data, each along a stretch of the
// table: every text field of an entry filled.
std::vector<tmc::TmcMessage> fullMessages(tmc::TmcDatabase& db) {
    std::vector<int> events;
    for (int code = 1; code < 2048; ++code)
        if (db.event(code)) events.push_back(code);
    const int locations[] = {1002, 1003, 1004, 1005, 1006, 1202, 1203,
                             1302, 1402, 1403, 1412, 1413, 1414};
    std::vector<tmc::TmcMessage> out;
    for (int i = 0; i < poi::Meldungen::kCapacity; ++i) {
        tmc::TmcMessage m;
        m.countryCode = 13;
        m.event = events[static_cast<std::size_t>(i) * events.size() / poi::Meldungen::kCapacity];
        m.location = locations[i % std::size(locations)];
        m.direction = i % 2;
        m.extent = 1 + i % 3;
        m.duration = 1 + i % 7;
        m.diversion = true;
        m.station = "A1";
        m.singleGroup = false;
        m.complete = true;
        m.freeFormat = test::FreeFormatWriter()
                           .label(2, 1 + i % 20)
                           .label(3, 8 + i % 10)
                           .label(8, 60 + i % 40)
                           .label(1, 5)
                           .label(10, 1401)
                           .groups();
        out.push_back(m);
    }
    return out;
}

// The entries as TMC_Daten makes them: the first group, then the whole message.
std::vector<poi::Meldung> fullEntries(tmc::TmcDatabase& db,
                                      const std::vector<tmc::TmcMessage>& messages) {
    tmc::TrafficEnvironment env;
    env.clock = {sys_days(2015y / July / 16) + hours(10), 4};
    env.now = env.clock.utc + hours(2);
    env.vehicle = poi::currentVehicle();
    env.language = &core::language();
    std::vector<poi::Meldung> out;
    for (const tmc::TmcMessage& full : messages) {
        auto scratch = std::make_unique<poi::Meldungen>();
        tmc::TmcMessage first = full;
        first.complete = false;
        first.freeFormat.clear();
        tmc::storeTrafficMessage(*scratch, db, first, env);
        tmc::storeTrafficMessage(*scratch, db, full, env);
        if (scratch->count() == 1) out.push_back((*scratch)[1]);
    }
    return out;
}

// TMC_Daten on a busy day: the list holds the entries, and each of the messages arrives again a
// second after the one before (no repetition within its second).
void datenOnAFullList(const std::vector<poi::Meldung>& entries,
                      const std::vector<tmc::TmcMessage>& messages) {
    CallTimes calls;
    for (int run = 0; run < kRuns; ++run) {
        poi::meldungen().clear();
        for (const poi::Meldung& e : entries) poi::meldungen()[poi::meldungen().append()] = e;
        core::ManualClock clock(sys_days(2015y / July / 16) + hours(12));
        core::setClock(&clock);
        tmc::tmcStations().clock = tmc::RdsClock{sys_days(2015y / July / 16) + hours(10), 4};
        calls.startRun();
        for (const tmc::TmcMessage& m : messages) {
            clock.advanceMs(1000);
            calls.add(timed([&] { tmc::TMC_Daten(m); }));
        }
        core::setClock(nullptr);
    }
    std::printf("\nTMC_Daten on a list of %zu complete entries, best of %d runs:\n", entries.size(),
                kRuns);
    calls.print("each message again");
    std::printf("  aims: median 0.2 ms, worst 5 ms\n");
}

// Bytes in use on the heap, the chunks malloc maps of their own included.
std::size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void heap(const std::vector<poi::Meldung>& entries) {
    const std::size_t h0 = heapInUse();
    auto list = std::make_unique<poi::Meldungen>();
    const std::size_t h1 = heapInUse();
    std::size_t text = 0;
    for (const poi::Meldung& e : entries) {
        (*list)[list->append()] = e;
        text += e.DisplayText.size() + e.SpokenName.size() + e.GroupData.size() +
                e.ExtentPoints.size() + e.DiversionText.size() + e.DurationText.size() +
                e.TableName.size();
    }
    const std::size_t h2 = heapInUse();
    std::printf("\nHeap of the message list with %d complete traffic entries (mallinfo2):\n",
                list->count());
    std::printf("  the list's records: %zu bytes (%zu bytes a record, slot 0 included)\n", h1 - h0,
                sizeof(poi::Meldung));
    std::printf("  their texts on the heap: %zu bytes (%zu characters of text)\n", h2 - h1, text);
    std::printf("  together: %.1f KB (aim: 512 KB)\n", static_cast<double>(h2 - h0) / 1024);
}

// The window opened on the 200 entries (INITForm and the first paint), then in other windows the
// first build of the tree for them (the window showed the empty list before) and an unchanged
// rebuild, each alone and with the repaint after it; median and worst of `rounds` fresh windows.
void window(const std::vector<poi::Meldung>& entries, int rounds) {
    std::vector<Timing> opening, first, again, firstPaint, againPaint;
    for (int r = 0; r < rounds; ++r) {
        poi::meldungen().clear();
        for (const poi::Meldung& e : entries) poi::meldungen()[poi::meldungen().append()] = e;
        tmc::TMCInfo w;
        w.resize(1024, 700);
        opening.push_back(timed([&] {
            w.INITForm();
            w.show();
            w.repaint();
        }));
    }
    for (int r = 0; r < rounds; ++r) {
        poi::meldungen().clear();
        tmc::TMCInfo w;
        w.resize(1024, 700);
        w.INITForm();
        w.show();
        QApplication::processEvents();
        for (const poi::Meldung& e : entries) poi::meldungen()[poi::meldungen().append()] = e;
        first.push_back(timed([&] { w.TMC_Meldungen_anzeigen(); }));
        firstPaint.push_back(timed([&] { w.repaint(); }));
        again.push_back(timed([&] { w.TMC_Meldungen_anzeigen(); }));
        againPaint.push_back(timed([&] { w.repaint(); }));
        if (w.messageTree()->topLevelItemCount() != static_cast<int>(entries.size()))
            std::printf("  (the tree shows %d roots)\n", w.messageTree()->topLevelItemCount());
    }
    std::printf("\nTMCInfo with %zu entries (offscreen), %d fresh windows:\n", entries.size(),
                rounds);
    const auto line = [](const char* what, const std::vector<Timing>& t) {
        std::vector<double> wall, cpu;
        for (const Timing& x : t) {
            wall.push_back(x.wallMs);
            cpu.push_back(x.cpuMs);
        }
        std::printf("  %-32s wall ms median %.2f, worst %.2f; CPU ms median %.2f\n", what,
                    percentile(wall, 0.5), percentile(wall, 1), percentile(cpu, 0.5));
    };
    line("opening (INITForm, first paint)", opening);
    line("first build", first);
    line("  its repaint", firstPaint);
    line("unchanged rebuild", again);
    line("  its repaint", againPaint);
    std::printf("  aims: first build 50 ms, unchanged rebuild 10 ms\n");
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The window stores its sort mode and filters: into a registry file of its own.
    const std::string registry = (std::filesystem::temp_directory_path() /
                                  ("bench_tmc_" + std::to_string(getpid()) + ".ini"))
                                     .string();
    setenv("ORTAVIS_REGISTRY", registry.c_str(), 1);
    QApplication app(argc, argv);
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    setUpProgram();

    tmc::TmcDatabaseHolder& holder = tmc::tmcDatabase();
    const Timing open = timed([&] { holder.db.open(poi::trafficDatabasePath()); });
    holder.state = holder.db.isOpen() ? tmc::TmcDbState::Open : tmc::TmcDbState::Failed;
    std::printf("TMC database %s: opened in %.2f ms\n", poi::trafficDatabasePath().c_str(),
                open.wallMs);
    daten(bench::generatedStream(count));
    daten(bench::demoStream());

    const std::vector<tmc::TmcMessage> messages = fullMessages(holder.db);
    const std::vector<poi::Meldung> entries = fullEntries(holder.db, messages);
    datenOnAFullList(entries, messages);
    heap(entries);
    window(entries, 5);
    poi::meldungen().clear();
    std::filesystem::remove(registry);
    return 0;
}
