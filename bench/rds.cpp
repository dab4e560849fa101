// Speed of the TMC receiver path against Debian's libv4l2rds, on two streams: a long generated
// log of a German TMC station (lost groups, repeated groups, neighbours out of order) and the
// demo receiver's three stations. Ours is the live path: the frames cut out of the receive
// buffer between the GGA sentences and decoded by TMC_Auswerten into the station slots, the
// status line and the multi-group assembly, with TMC_Daten stubbed (it only counts); beside it
// the decoder of ortavis-rds on the same groups. libv4l2rds decodes the same groups block by
// block. Prints groups per second (best of five runs) and instructions per group (valgrind's
// callgrind, counted inside the decoding call only), and the ratios to libv4l2rds.
//   bench_rds [GROUPS of the generated stream, default 200000]

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <libv4l2rds.h>

#include "core/language.h"
#include "core/language_file.h"
#include "core/menu_model.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "ortavis_paths.h"
#include "tmc/rds_stream.h"
#include "tmc/tmc_decoder.h"
#include "tmc_streams.h"

using namespace ortavis;
using namespace std::chrono;

namespace {

struct Counts {
    std::size_t messages = 0; // handed to TMC_Daten, or decoded by ortavis-rds
};

// The program's records the receiver path reads: the language (status line, captions), the
// settings defaults, and TMC_Daten replaced by a counter. The list counts as empty until the
// first message, as at the program's start.
void setUpLivePath(Counts& counts) {
    core::loadSettingsDefaults(core::settings());
    core::MenuModel menus;
    core::OpenLanguage(std::string(ORTAVIS_SOURCE_DATA_DIR) + "/Data/Language/Standard.lng",
                       core::language(), menus);
    tmc::TmcMessageSink& sink = tmc::tmcMessageSink();
    sink.decode = [&counts](const tmc::TmcMessage&) {
        ++counts.messages;
        return std::string();
    };
    sink.listEmpty = [&counts] { return counts.messages == 0; };
}

std::size_t runLive(const bench::RdsStream& s) {
    bench::LiveReceiver receiver;
    receiver.run(s.groups);
    return s.groups.size();
}

std::size_t runStream(const bench::RdsStream& s, Counts& counts) {
    tmc::RdsStreamDecoder decoder([&](const tmc::DecodedGroup& d) {
        if (d.message) ++counts.messages;
    });
    for (const bench::TimedGroup& g : s.groups) decoder.group(g.group, true, g.atMs);
    return s.groups.size();
}

std::size_t runV4l2(const bench::RdsStream& s) {
    v4l2_rds* h = v4l2_rds_create(false);
    std::size_t updates = 0;
    auto block = [&](std::uint16_t v, int id) {
        v4l2_rds_data d{};
        d.lsb = static_cast<std::uint8_t>(v & 0xFF);
        d.msb = static_cast<std::uint8_t>(v >> 8);
        d.block = static_cast<std::uint8_t>(id);
        updates += v4l2_rds_add(h, &d) != 0;
    };
    for (const bench::TimedGroup& t : s.groups) {
        const tmc::RdsGroup& g = t.group;
        block(g.pi, V4L2_RDS_BLOCK_A);
        block(g.b, V4L2_RDS_BLOCK_B);
        block(g.c, V4L2_RDS_BLOCK_C);
        block(g.d, V4L2_RDS_BLOCK_D);
    }
    v4l2_rds_destroy(h);
    return updates;
}

template <typename F> double best(F&& f, int runs) {
    double b = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = steady_clock::now();
        f();
        b = std::min(b, duration<double>(steady_clock::now() - t0).count());
    }
    return b;
}

constexpr std::size_t kCountedGroups = 30000;

// The named stream; of the demo's at most `count` groups.
bench::RdsStream stream(const std::string& name, std::size_t count) {
    if (name != "demo") return bench::generatedStream(count);
    bench::RdsStream s = bench::demoStream();
    s.groups.resize(std::min(s.groups.size(), count));
    return s;
}

// The call that callgrind counts: one decoder over one stream.
[[gnu::noinline]] std::size_t measuredDecoding(const std::string& path, const bench::RdsStream& s,
                                               Counts& counts) {
    if (path == "live") return runLive(s);
    if (path == "stream") return runStream(s, counts);
    return runV4l2(s);
}

// Instructions per group of one decoder on one stream, counted by callgrind in a child run of
// this program inside measuredDecoding only (stream generation and set-up left out).
std::optional<double> instructionsPerGroup(const char* self, const char* path, const char* name,
                                           std::size_t groups) {
    const std::string log = "/tmp/bench_rds_callgrind_" + std::to_string(getpid()) + ".txt";
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string n = std::to_string(groups);
        const std::string out = "--log-file=" + log;
        execlp("valgrind", "valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
               "--collect-atstart=no", "--toggle-collect=*measuredDecoding*", out.c_str(), self,
               "--only", path, name, n.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream f(log);
    std::stringstream text;
    text << f.rdbuf();
    std::remove(log.c_str());
    const std::string t = text.str();
    const std::size_t p = t.find("Collected : ");
    if (p == std::string::npos || groups == 0) return std::nullopt;
    return std::strtod(t.c_str() + p + 12, nullptr) / static_cast<double>(groups);
}

void report(const char* self, const std::string& name, std::size_t count) {
    const bench::RdsStream s = stream(name, count);
    Counts live, decoded;
    setUpLivePath(live);
    runLive(s);
    const std::size_t handed = live.messages;
    runStream(s, decoded);
    const double tLive = best([&] { runLive(s); }, 5);
    Counts scratch;
    const double tStream = best([&] { runStream(s, scratch); }, 5);
    const double tV4l2 = best([&] { runV4l2(s); }, 5);
    const double n = static_cast<double>(s.groups.size());
    std::printf("\n%s stream: %zu groups; %zu messages handed to TMC_Daten, %zu decoded by "
                "ortavis-rds\n",
                name.c_str(), s.groups.size(), handed, decoded.messages);
    std::printf("  groups/s: live path %.0f, ortavis-rds decoder %.0f, libv4l2rds %.0f\n",
                n / tLive, n / tStream, n / tV4l2);
    std::printf("  time ratio to libv4l2rds: live path %.2f, ortavis-rds decoder %.2f "
                "(aim: at most 5)\n",
                tLive / tV4l2, tStream / tV4l2);
    // Callgrind runs some fifty times slower; the counts are exact, so a part of the long
    // stream is enough.
    const std::size_t counted = std::min<std::size_t>(s.groups.size(), kCountedGroups);
    const auto iLive = instructionsPerGroup(self, "live", name.c_str(), counted);
    const auto iStream = instructionsPerGroup(self, "stream", name.c_str(), counted);
    const auto iV4l2 = instructionsPerGroup(self, "v4l2", name.c_str(), counted);
    if (iLive && iStream && iV4l2)
        std::printf("  instructions per group: live path %.0f, ortavis-rds decoder %.0f, "
                    "libv4l2rds %.0f; ratios %.2f and %.2f (aim: at most 5)\n",
                    *iLive, *iStream, *iV4l2, *iLive / *iV4l2, *iStream / *iV4l2);
    else
        std::printf("  instructions per group: valgrind not available\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--only") {
        const bench::RdsStream s = stream(argv[3], std::strtoul(argv[4], nullptr, 10));
        Counts counts;
        setUpLivePath(counts);
        return measuredDecoding(argv[2], s, counts) == 0;
    }
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200000;
    report(argv[0], "generated", count);
    report(argv[0], "demo", kCountedGroups);
    return 0;
}
