/*
 * Runs a gpsd binary as a ChildProcess on a free loopback port and talks to it over TCP. connectTo
 * is the loopback connector they share: waitUntilListening uses it to probe whether gpsd accepts
 * connections, and GpsdWatch uses it to open a client. The client sends a WATCH command and splits
 * the bytes that arrive into report lines. jsonNumber and jsonString pick single fields out of a
 * report by text search, without parsing the JSON.
 */
#include "support/gpsd_process.h"
#include "support/test_servers.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ortavis::test {

namespace {

constexpr const char* kGpsd = "/usr/sbin/gpsd";

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect closes the socket and returns -1, so callers only test the result for being
    // negative.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool GpsdProcess::available() {
    return ::access(kGpsd, X_OK) == 0;
}

GpsdProcess::GpsdProcess(std::vector<std::string> arguments) {
    m_port = freePort();
    // Without -G gpsd listens on the loopback only.
    arguments.insert(arguments.begin(), {kGpsd, "-S", std::to_string(m_port)});
    m_process = std::make_unique<ChildProcess>(std::move(arguments));
}

bool GpsdProcess::waitUntilListening(int waitMs) {
    return waitFor(
               [this] {
                   // A gpsd that has exited ends the wait at once; the running() check after
                   // waitFor then turns that into false.
                   if (!m_process->running()) return true;
                   const int fd = connectTo(m_port);
                   if (fd < 0) return false;
                   ::close(fd);
                   return true;
               },
               waitMs) &&
           m_process->running();
}

GpsdWatch::GpsdWatch(int port) {
    m_fd = connectTo(port);
    // Enables JSON reports, so gpsd streams every report to this client without further requests.
    static const std::string kWatch = "?WATCH={\"enable\":true,\"json\":true};\n";
    // When the command cannot be sent, the socket is dropped, so connected() is false and lines()
    // returns nothing.
    if (m_fd >= 0 && ::write(m_fd, kWatch.data(), kWatch.size()) < 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

GpsdWatch::~GpsdWatch() {
    if (m_fd >= 0) ::close(m_fd);
}

std::vector<std::string> GpsdWatch::lines(int waitMs) {
    std::vector<std::string> out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (m_fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        // The time left is worked out again each round, so the whole call never takes much longer
        // than waitMs.
        if (left.count() <= 0) break;
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buf[4096];
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        // A read of zero bytes means gpsd closed the connection, and the call ends with what it
        // has.
        if (n <= 0) break;
        m_pending.append(buf, static_cast<std::size_t>(n));
        // A partial line stays in m_pending for the next call. For example, "{a}\n{b" gives "{a}"
        // and keeps "{b".
        for (auto nl = m_pending.find('\n'); nl != std::string::npos; nl = m_pending.find('\n')) {
            out.push_back(m_pending.substr(0, nl));
            m_pending.erase(0, nl + 1);
        }
    }
    return out;
}

bool jsonNumber(const std::string& json, const std::string& key, double& value) {
    const std::string k = "\"" + key + "\":";
    const auto at = json.find(k);
    if (at == std::string::npos) return false;
    char* end = nullptr;
    value = std::strtod(json.c_str() + at + k.size(), &end);
    // Only the first match of the key counts. "\"lat\":52.5" gives 52.5, while "\"lat\":null"
    // returns false because strtod consumed nothing.
    return end != json.c_str() + at + k.size();
}

std::string jsonString(const std::string& json, const std::string& key) {
    const std::string k = "\"" + key + "\":\"";
    const auto at = json.find(k);
    if (at == std::string::npos) return {};
    const auto end = json.find('"', at + k.size());
    // The text between the opening quote and the next quote, with no handling of escapes. Empty
    // when the key is missing.
    return json.substr(at + k.size(), end - at - k.size());
}

} // namespace ortavis::test
