#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace ortavis::test {

// A real gpsd started by a test: "gpsd -N -n -S <free port> <device>", killed when the object
// goes, whatever the test did.
class GpsdProcess {
public:
    // True when the gpsd binary is installed (tests skip without it).
    static bool available();

    explicit GpsdProcess(const std::string& device);
    ~GpsdProcess();
    GpsdProcess(const GpsdProcess&) = delete;
    GpsdProcess& operator=(const GpsdProcess&) = delete;

    int port() const { return m_port; }
    bool running() const { return m_pid > 0; }
    // Waits until gpsd accepts connections; false after waitMs.
    bool waitUntilListening(int waitMs);

private:
    pid_t m_pid = -1;
    int m_port = 0;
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
