/*
 * Opens, reads, writes and closes the program's serial ports, each kept in a PortRecord whose
 * Handle, IsOpen, LastError and Busy fields track the device. OpenPort turns the COM number into a
 * target through the port map in the program INI and maps the device's open result to a LastError
 * code. ReadPort and WritePort move at most kPortChunk bytes and return at once while Busy is set.
 * Virtual ports survive ClosePort and go only through ReleasePort or ReleaseVirtualPorts.
 */
#include "gps/ports.h"

#include "base/app_state.h"
#include "base/debug_log.h"
#include "gps/formats.h"

namespace ortavis::gps {

PortRecord GpsPort;
PortRecord TmcPort;
PortRecord SplitterPort;
PortRecord SplitterPort2;

namespace {

constexpr const char* kDefaultSettings = "4800,n,8,1";
constexpr int kReadWaitMs = 5;

// Only the number before the first comma counts; parity, data and stop bits are always n,8,1.
std::optional<long> baudOf(const std::string& settings) {
    // Example: "4800,n,8,1" gives "4800" and so 4800, while ",n,8,1", "4800a" or more than nine
    // digits give nullopt, so stol never sees a non-digit or an oversized number.
    const std::string first = settings.substr(0, settings.find(','));
    if (first.empty() || first.find_first_not_of("0123456789") != std::string::npos ||
        first.size() > 9)
        return std::nullopt;
    return std::stol(first);
}

void markClosed(PortRecord& port) {
    port.Handle = -1;
    port.IsOpen = false;
}

} // namespace

std::string programIniPath() {
    return core::appPath("Ortavis.ini");
}

void OpenPort(PortRecord& port) {
    if (port.IsOpen) ClosePort(port);
    if (port.Settings.empty()) port.Settings = kDefaultSettings;
    if (core::app().debugMode)
        core::WriteDebug("", "PortAPI 1 -> Port: " + signBlank(port.PortNumber));

    using platform::SerialOpen;
    const SerialOpen result = port.device.open(
        platform::portMapTarget(programIniPath(), port.PortNumber), baudOf(port.Settings));
    switch (result) {
    case SerialOpen::Ok:
        port.Handle = port.device.handle();
        port.IsOpen = true;
        port.LastError = 0;
        break;
    case SerialOpen::OpenFailed:
        markClosed(port);
        port.LastError = kOpenFailed;
        break;
    case SerialOpen::SettingsReadFailed:
        markClosed(port);
        port.LastError = kSettingsReadFailed;
        break;
    case SerialOpen::BaudFailed:
        markClosed(port);
        port.LastError = kBaudFailed;
        break;
    }
    // A refused virtual port is written down in any mode: the user needs the reason to mend
    // the folder or the port map.
    if (!port.device.problem().empty())
        core::WriteDebug("", "Virtual Port Refused -> " + port.device.problem());
    if (core::app().debugMode)
        core::WriteDebug("", "PortAPI 2 -> Err: " + signBlank(port.LastError) +
                                 " Handle: " + signBlank(port.Handle));
}

std::string ReadPort(PortRecord& port) {
    if (!port.IsOpen || port.Busy) return {};
    // Busy brackets the read, so a ReadPort or WritePort on the same record that is reached while
    // this one runs returns without touching the device.
    port.Busy = true;
    std::string text = port.device.read(kPortChunk, kReadWaitMs);
    port.Busy = false;
    return text;
}

void WritePort(PortRecord& port, const std::string& text) {
    if (port.Busy || port.Handle == -1 || !port.IsOpen) return;
    port.Busy = true;
    const std::string chunk = text.substr(0, kPortChunk);
    const long written = port.device.write(chunk);
    if (written == static_cast<long>(chunk.size())) {
        port.LastError = 0;
    } else {
        // A short write leaves the port in an unknown state; start it afresh.
        ResetPort(port);
        // ResetPort has just set LastError to 0 or -1, so the sum is kWriteReset (2) after a good
        // reset and kWriteResetFailed (1) after a failed one.
        port.LastError += 2;
    }
    port.Busy = false;
}

void ResetPort(PortRecord& port) {
    port.LastError = port.device.reset() ? 0 : -1;
}

void ClosePort(PortRecord& port) {
    // Only a record with Handle -1 and IsOpen false is skipped; any other ends marked closed, even
    // a virtual one whose device stays open.
    if (port.Handle == -1 && !port.IsOpen) return;
    if (!port.device.isVirtual()) port.device.close();
    markClosed(port);
}

void ReleasePort(PortRecord& port) {
    port.device.close();
    markClosed(port);
}

void ReleaseVirtualPorts() {
    for (PortRecord* port : {&GpsPort, &TmcPort, &SplitterPort, &SplitterPort2})
        if (port->device.isVirtual()) ReleasePort(*port);
}

} // namespace ortavis::gps
