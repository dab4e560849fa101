// Speed of the TMC receiver path: a long generated receiver stream (NMEA sentences with the
// frames of a German TMC station between them, lost blocks and repeated groups) through the
// frame cutting and the RDS decoding with multi-group assembly, against Debian's libv4l2rds on
// the same groups. Prints groups per second (best of several runs) and instructions per group
// (valgrind's callgrind on this program, the difference of two stream lengths), and the ratios.
//   bench_rds [GROUPS]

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

#include "gps/receive_buffer.h"
#include "rds_log_generator.h"
#include "tmc/rds_stream.h"

using namespace ortavis;
using namespace std::chrono;

namespace {

std::vector<tmc::RdsGroup> groups(std::size_t count) {
    test::StationScript s;
    s.ps = "ANTENNE ";
    s.rt = "Stau auf der A8 zwischen Irschenberg und Weyarn";
    s.ltn = 1;
    s.tuningGroups = true;
    s.clockUtc = sys_days(2015y / July / 16) + hours(12);
    for (int i = 0; i < 6; ++i) {
        test::ScriptedMessage m;
        m.event = 101 + i;
        m.location = 10000 + 17 * i;
        m.extent = i % 8;
        m.duration = i % 8;
        if (i % 2) {
            m.freeFormat = {0x1234567u + static_cast<unsigned>(i), 0x0ABCDEFu};
            m.continuityIndex = 1 + i % 7;
        }
        s.messages.push_back(m);
    }
    auto g = test::stationGroups(s, static_cast<int>(count / 11 + 1));
    g.resize(count);
    return g;
}

// The receiver's stream: a GGA sentence after every ten frames.
std::string receiverStream(const std::vector<tmc::RdsGroup>& gs) {
    const std::string gga =
        "$GPGGA,120000.00,4709.000,N,00931.000,E,1,5,1.2,450.0,M,47.0,M,,*5C\r\n";
    std::string s;
    for (std::size_t i = 0; i < gs.size(); ++i) {
        s += tmc::frameFromGroup(gs[i]);
        if (i % 10 == 9) s += gga;
    }
    return s;
}

std::size_t runOurs(const std::string& stream) {
    std::size_t decoded = 0;
    tmc::RdsStreamDecoder decoder(
        [&](const tmc::DecodedGroup& d) { decoded += d.message ? 2 : 1; });
    std::string buffer;
    for (std::size_t at = 0; at < stream.size(); at += 64) {
        buffer.append(stream, at, 64);
        for (const std::string& f : gps::cutTmcFrames(buffer)) decoder.frame(f);
        for (gps::Framing f = gps::frameSentence(buffer); f.kind != gps::Framing::None;
             f = gps::frameSentence(buffer))
            buffer.erase(0, f.consumed);
    }
    return decoded;
}

std::size_t runV4l2(const std::vector<tmc::RdsGroup>& gs) {
    v4l2_rds* h = v4l2_rds_create(false);
    std::size_t updates = 0;
    auto block = [&](std::uint16_t v, int id) {
        v4l2_rds_data d{};
        d.lsb = static_cast<std::uint8_t>(v & 0xFF);
        d.msb = static_cast<std::uint8_t>(v >> 8);
        d.block = static_cast<std::uint8_t>(id);
        updates += v4l2_rds_add(h, &d) != 0;
    };
    for (const auto& g : gs) {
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

std::optional<double> callgrind(const char* self, const char* which, std::size_t count) {
    const std::string log = "/tmp/bench_rds_callgrind_" + std::to_string(getpid()) + ".txt";
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string n = std::to_string(count);
        const std::string out = "--log-file=" + log;
        execlp("valgrind", "valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
               out.c_str(), self, "--only", which, n.c_str(), nullptr);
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
    if (p == std::string::npos) return std::nullopt;
    return std::strtod(t.c_str() + p + 12, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--only") {
        const auto gs = groups(std::strtoul(argv[3], nullptr, 10));
        if (std::string(argv[2]) == "ours") return runOurs(receiverStream(gs)) == 0;
        return runV4l2(gs) == 0;
    }
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200000;
    const auto gs = groups(count);
    const std::string stream = receiverStream(gs);
    const double ours = best([&] { runOurs(stream); }, 5);
    const double theirs = best([&] { runV4l2(gs); }, 5);
    std::printf("groups: %zu (stream of %zu bytes)\n", count, stream.size());
    std::printf("ortavis (cutting + decoding): %.0f groups/s\n", count / ours);
    std::printf("libv4l2rds (decoding only):   %.0f groups/s\n", count / theirs);
    std::printf("time ratio ortavis/libv4l2rds: %.2f\n", ours / theirs);

    const std::size_t small = 20000, large = 60000;
    const auto o1 = callgrind(argv[0], "ours", small), o2 = callgrind(argv[0], "ours", large);
    const auto v1 = callgrind(argv[0], "v4l2", small), v2 = callgrind(argv[0], "v4l2", large);
    if (o1 && o2 && v1 && v2) {
        const double ip = (*o2 - *o1) / (large - small), iv = (*v2 - *v1) / (large - small);
        std::printf("instructions per group: ortavis %.0f, libv4l2rds %.0f, ratio %.2f\n", ip, iv,
                    ip / iv);
    } else {
        std::printf("instructions per group: valgrind not available\n");
    }
    return 0;
}
