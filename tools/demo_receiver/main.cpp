// ortavis-demo-receiver: a simulated GPS receiver for trying the program without one. It
// replays a recorded drive on a pseudo-terminal at 4800 baud and the receiver's own pace, one
// second of sentences each second, and maps the terminal to a COM number in the program INI,
// so the program's own port search finds it like a receiver on a serial port. With the FM
// stations of the drive (AppDir/Demo/tmc) it is a TMC receiver: it answers the program's probe
// and tune commands and sends the tuned station's RDS groups between the sentences, at 9600
// baud, as 4800 baud cannot carry both.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/app_dir.h"
#include "base/ini_file.h"
#include "demo_port.h"
#include "drive_recording.h"
#include "fm_tuner.h"

namespace {

using Clock = std::chrono::steady_clock;

// 4800 baud, 8 data bits, no parity, 1 stop bit: ten bit times per byte; a TMC receiver runs
// at 9600.
constexpr double kBytesPerSecond = 480.0;
constexpr double kTmcBytesPerSecond = 960.0;

volatile std::sig_atomic_t g_stop = 0;
void requestStop(int) {
    g_stop = 1;
}

struct Options {
    std::string appDir;
    int com = 9;
    std::string file;
    std::string link;
    std::string tmc;
    double speedup = 1.0;
};

const char* const kUsage =
    "usage: ortavis-demo-receiver [--appdir DIR] [--com N] [--file FILE] [--link PATH] "
    "[--speedup X]\n"
    "  --appdir DIR  the program's AppDir (default: $ORTAVIS_APPDIR, else\n"
    "                $XDG_DATA_HOME/Ortavis); its Ortavis.ini gets the port map key\n"
    "  --com N       the COM number to map the receiver to (default 9)\n"
    "  --file FILE   the recorded drive (default: AppDir/Demo/demo-drive.nmea)\n"
    "  --link PATH   where to publish the terminal (default:\n"
    "                $XDG_RUNTIME_DIR/ortavis/demo-gps)\n"
    "  --speedup X   replay X seconds of the drive each second (for tests)\n"
    "  --tmc DIR     the FM stations, RDS Spy logs named after their frequency\n"
    "                (default: AppDir/Demo/tmc; \"none\" for a receiver without TMC)\n";

std::optional<Options> parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return std::nullopt;
        if (i + 1 >= argc) {
            std::fprintf(stderr, "ortavis-demo-receiver: %s needs a value\n", arg.c_str());
            return std::nullopt;
        }
        const std::string value = argv[++i];
        char* end = nullptr;
        if (arg == "--appdir") {
            o.appDir = value;
        } else if (arg == "--file") {
            o.file = value;
        } else if (arg == "--link") {
            o.link = value;
        } else if (arg == "--tmc") {
            o.tmc = value;
        } else if (arg == "--com") {
            const long n = std::strtol(value.c_str(), &end, 10);
            if (*end != '\0' || n < 1 || n > 255) {
                std::fprintf(stderr, "ortavis-demo-receiver: --com wants 1 to 255\n");
                return std::nullopt;
            }
            o.com = static_cast<int>(n);
        } else if (arg == "--speedup") {
            o.speedup = std::strtod(value.c_str(), &end);
            if (*end != '\0' || !(o.speedup > 0) || o.speedup > 10000) {
                std::fprintf(stderr, "ortavis-demo-receiver: --speedup wants a number above 0\n");
                return std::nullopt;
            }
        } else {
            std::fprintf(stderr, "ortavis-demo-receiver: unknown option %s\n", arg.c_str());
            return std::nullopt;
        }
    }
    if (o.appDir.empty()) o.appDir = ortavis::core::defaultAppDir();
    if (o.file.empty()) o.file = o.appDir + "/Demo/demo-drive.nmea";
    if (o.tmc.empty()) o.tmc = o.appDir + "/Demo/tmc";
    if (o.link.empty()) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        o.link = runtime && *runtime ? std::string(runtime) + "/ortavis/demo-gps"
                                     : "/tmp/ortavis-" + std::to_string(::getuid()) + "/demo-gps";
    }
    return o;
}

// Sleeps until `when`; what the reader sends meanwhile goes to the tuner, which answers at once.
void waitUntil(ortavis::demo::DemoPort& port, ortavis::demo::FmTuner& tuner,
               Clock::time_point when) {
    while (!g_stop) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now());
        if (left.count() <= 0) return;
        const std::string got =
            port.drainInput(static_cast<int>(std::min<long long>(left.count(), 20)));
        if (!got.empty() && !tuner.empty()) {
            const std::string answer = tuner.command(got);
            if (!answer.empty()) port.send(answer, 1 << 20);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const Options& o = *options;

    // The shipped files go into a new AppDir first, so the program INI written below does not
    // stand in for the shipped one.
    if (!ortavis::core::fillAppDir(o.appDir, ortavis::core::shippedDataDir())) {
        std::fprintf(stderr, "ortavis-demo-receiver: cannot create %s\n", o.appDir.c_str());
        return 1;
    }
    const std::optional<ortavis::demo::DriveRecording> recording =
        ortavis::demo::DriveRecording::load(o.file);
    if (!recording) {
        std::fprintf(stderr, "ortavis-demo-receiver: no sentences in %s\n", o.file.c_str());
        return 1;
    }

    ortavis::demo::FmTuner tuner;
    if (o.tmc != "none") tuner.load(o.tmc);

    struct sigaction action {};
    action.sa_handler = requestStop; // no SA_RESTART: a wait ends at once
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);

    ortavis::demo::DemoPort port;
    if (!port.open(o.link)) {
        std::fprintf(stderr, "ortavis-demo-receiver: %s\n", port.error().c_str());
        return 1;
    }
    // The key comes first, so the program finds it once the link is there.
    const std::string ini = o.appDir + "/Ortavis.ini";
    const std::string key = "COM" + std::to_string(o.com);
    if (!ortavis::core::IniWrite(ini, "Ports", key, o.link)) {
        std::fprintf(stderr, "ortavis-demo-receiver: cannot write %s\n", ini.c_str());
        return 1;
    }
    if (!port.publish()) {
        std::fprintf(stderr, "ortavis-demo-receiver: %s\n", port.error().c_str());
        return 1;
    }
    std::fprintf(stderr, "ortavis-demo-receiver: %s = %s (%s), replaying %s (%zu s)%s\n",
                 key.c_str(), o.link.c_str(), port.devicePath().c_str(), o.file.c_str(),
                 recording->seconds(), tuner.empty() ? "" : " with TMC");

    // Each second's sentences start on the second and leave at the line's speed; a second
    // that holds more than the line carries in a second delays the next one, as on a wire.
    const double rate = (tuner.empty() ? kBytesPerSecond : kTmcBytesPerSecond) * o.speedup;
    const auto secondLength = std::chrono::duration<double>(1.0 / o.speedup);
    const std::size_t chunk = std::max<std::size_t>(1, static_cast<std::size_t>(rate / 50));
    // What a reader leaves unread for two seconds is lost, as a receiver's sentences are when
    // nobody reads the port.
    const std::size_t stale = std::max<std::size_t>(2 * chunk, std::min(2 * rate, 3000.0));
    const Clock::time_point start = Clock::now();
    Clock::time_point lineFree = start;
    for (std::size_t n = 0; !g_stop; ++n) {
        const Clock::time_point due = std::max(
            start + std::chrono::duration_cast<Clock::duration>(n * secondLength), lineFree);
        const std::string block = ortavis::demo::interleave(recording->second(n), tuner.frames(n));
        for (std::size_t pos = 0; pos < block.size() && !g_stop; pos += chunk) {
            waitUntil(port, tuner,
                      due + std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(pos / rate)));
            port.send(std::string_view(block).substr(pos, chunk), stale);
        }
        lineFree = due + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>(block.size() / rate));
    }
    port.close();
    return 0;
}
