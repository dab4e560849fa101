#pragma once

#include <string>

#include "platform/serial_port.h"

namespace ortavis::gps {

// One serial port of the program, addressed by its COM number (the port map turns the number
// into a device or a virtual port). Text goes in and out as one character per byte.
struct PortRecord {
    int Handle = -1;    // -1 while closed
    int PortNumber = 0; // COM number, 1 = COM1
    bool IsOpen = false;
    std::string Settings; // "baud,parity,data bits,stop bits"; empty means "4800,n,8,1"
    int LastError = 0;    // see the kOpen... and kWrite... codes
    bool Busy = false;    // a read or write on this record is running
    platform::SerialPort device;
};

// LastError codes.
constexpr int kOpenFailed = -1;
constexpr int kQueuesFailed = 252; // kept for the table; Linux ports have no queue sizes to set
constexpr int kBaudFailed = 253;
constexpr int kSettingsReadFailed = 254;
constexpr int kWriteResetFailed = 1;
constexpr int kWriteReset = 2;

// At most this many bytes go through one read or one write.
constexpr std::size_t kPortChunk = 512;

// A virtual port ("pty:" in the port map) lives from its first open until ReleasePort: OpenPort on
// it again only applies the settings, and ClosePort only stops reading and writing, so that the
// navigation program on the other end never loses its line. When its folder or link is refused,
// the reason goes to the debug log and stays in device.problem().
void OpenPort(PortRecord& port);
std::string ReadPort(PortRecord& port);
void WritePort(PortRecord& port, const std::string& text);
void ResetPort(PortRecord& port);
void ClosePort(PortRecord& port);
// Closes the port for good, a virtual one too (its link goes).
void ReleasePort(PortRecord& port);
// At disconnect and exit: every virtual port of the four records is released.
void ReleaseVirtualPorts();

// The receiver, a separate TMC receiver module, the virtual port toward a navigation program
// and the second virtual port of the splitter.
extern PortRecord GpsPort;
extern PortRecord TmcPort;
extern PortRecord SplitterPort;
extern PortRecord SplitterPort2;

// The port map file AppDir/Ortavis.ini.
std::string programIniPath();

} // namespace ortavis::gps
