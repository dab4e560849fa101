#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace ortavis::test {

// A real gpsd started by a test, listening on a free port of the loopback, killed when the
// object goes, whatever the test did.
class GpsdProcess {
public:
    // True when the gpsd binary is installed (tests skip without it).
    static bool available();

    // "gpsd -N -n -b <device>": in the foreground, reading the device without waiting for a
    // client, never reconfiguring it.
    explicit GpsdProcess(const std::string& device)
        : GpsdProcess(std::vector<std::string>{"-N", "-n", "-b", device}) {}
    // gpsd's command line after "gpsd" (options, then devices); "-S <port>" is put in front.
    explicit GpsdProcess(std::vector<std::string> arguments);

    int port() const { return m_port; }
    pid_t pid() const { return m_process->pid(); }
    bool running() { return m_process->running(); }
    // Waits until gpsd accepts connections; false after waitMs.
    bool waitUntilListening(int waitMs);
    // gpsd has this device open (for a link: the file it leads to).
    bool holds(const std::string& device) const { return m_process->holdsFile(device); }

private:
    int m_port = 0;
    std::unique_ptr<ChildProcess> m_process;
};

// A client of gpsd's JSON protocol on 127.0.0.1, watching all reports.
class GpsdWatch {
public:
    explicit GpsdWatch(int port);
    ~GpsdWatch();
    GpsdWatch(const GpsdWatch&) = delete;
    GpsdWatch& operator=(const GpsdWatch&) = delete;

    bool connected() const { return m_fd >= 0; }
    // The report lines (JSON objects) that arrived within waitMs.
    std::vector<std::string> lines(int waitMs);

private:
    int m_fd = -1;
    std::string m_pending;
};

// A number field of a JSON report ("lat", "lon"); false when missing.
bool jsonNumber(const std::string& json, const std::string& key, double& value);
std::string jsonString(const std::string& json, const std::string& key);

} // namespace ortavis::test
