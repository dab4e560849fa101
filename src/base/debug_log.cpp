#include "base/debug_log.h"

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "base/app_state.h"
#include "base/clock.h"

namespace ortavis::core {

namespace {

EventPump g_eventPump = nullptr;

// Date and time in the system's short formats (on a German system 11.12.2013 and 18:00:01).
std::string stamp() {
    const auto now = clock().now();
    return shortDateText(now) + " - " + shortTimeText(now);
}

// Opening for append and writing with one call puts the line into the kernel at once, so it
// survives a crash of the program right after the call. The log names places and ports: it is
// the user's alone.
int openLog(const char* name) {
    return ::open(appPath(name).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

void writeAll(int fd, const std::string& text) {
    if (fd < 0) return;
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n <= 0) return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

} // namespace

void WriteDebug(const std::string& detail, const std::string& checkpoint) {
    int logFd = openLog("DebugLog.Txt");
    int txtFd = openLog("DebugTxt.Txt");
    const std::string when = stamp();
    if (!detail.empty()) writeAll(txtFd, when + "\r\n" + detail + "\r\n");
    writeAll(logFd, when + " :" + checkpoint + "\r\n");
    if (logFd >= 0) ::close(logFd);
    if (txtFd >= 0) ::close(txtFd);
    if (g_eventPump) g_eventPump();
}

void debugCheckpoint(const std::string& name, int error) {
    if (!app().debugMode) return;
    WriteDebug("", "Err: " + std::to_string(error) + name);
}

void debugNote(const std::string& checkpoint) {
    if (app().debugMode) WriteDebug("", checkpoint);
}

void setDebugLogEventPump(EventPump pump) {
    g_eventPump = pump;
}

} // namespace ortavis::core
