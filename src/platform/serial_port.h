#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ortavis::platform {

// How far an open got.
enum class SerialOpen {
    Ok,
    OpenFailed,         // no such device, no permission, or in use by another program
    SettingsReadFailed, // opened and the speed set, but the first read of the settings failed
    BaudFailed,         // opened, but the speed could not be set or reads back different
};

// One serial device opened with termios, or one virtual port that the program makes itself: a
// pseudo-terminal whose slave side is published as a symlink, so that a navigation program can
// open that path as if it were the receiver. Not copyable; closing (or destroying) it releases
// the device and removes the symlink.
//
// A virtual port outlives re-opens: opening it again with the same target only applies the new
// speed, so a navigation program that opened the link keeps reading the same pseudo-terminal.
// While it is open, a lock file beside the link ("PATH.lock", flock) tells other instances that
// the link is live; they never replace it.
class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort() { close(); }
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;
    SerialPort(SerialPort&& other) noexcept { *this = std::move(other); }
    SerialPort& operator=(SerialPort&& other) noexcept;

    // target: a device path, or a virtual port "pty:PATH [group=NAME] [mode=OCTAL]" (a PATH
    // without a folder lies in virtualPortFolder(); group and mode are given to the
    // pseudo-terminal so that a navigation program of another user can open it). baud: bits per
    // second; no value leaves the speed as it is and makes the open fail with BaudFailed. Raw
    // 8N1, exclusive, non-blocking. On a virtual port that is open with the same target, only
    // the speed is set (and a failure keeps the port).
    SerialOpen open(const std::string& target, std::optional<long> baud);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    bool isVirtual() const { return m_lockFd >= 0; }
    int handle() const { return m_fd; }
    // The symlink of a virtual port; empty for a device.
    const std::string& publishedPath() const { return m_link; }
    // Why the last open of a virtual port was refused (its folder, its link, another instance,
    // the port map's options); empty when it was not refused.
    const std::string& problem() const { return m_problem; }

    // Up to max bytes that are waiting; waits at most waitMs for the first of them.
    std::string read(std::size_t max, int waitMs);
    // Writes in one call; the number of bytes written, -1 on an error.
    long write(std::string_view bytes);
    // Discards both queues; false when that failed.
    bool reset();

private:
    SerialOpen openDevice(const std::string& path, std::optional<long> baud);
    SerialOpen openVirtual(const std::string& spec, std::optional<long> baud);

    int m_fd = -1;
    int m_slaveFd =
        -1; // a virtual port keeps its slave open, so the port works before a reader comes
    int m_dirFd = -1;  // the folder of the link, held so that the link is removed where it was made
    int m_lockFd = -1; // the lock file beside the link, locked while the port lives
    std::string m_target; // what the virtual port was opened for
    std::string m_link;
    std::string m_linkName; // the link's name inside its folder
    std::string m_problem;
};

// Sets raw 8N1 at the given speed on an open terminal (also a pseudo-terminal master, which
// changes the slave side). False when the speed is not one termios knows or does not stick.
bool setRawSpeed(int fd, long baud, bool* settingsReadFailed = nullptr);
// The speed of an open terminal in bits per second; 0 when unknown.
long terminalSpeed(int fd);

// The port map's target names a virtual port ("pty:...").
bool isVirtualPortTarget(const std::string& target);

// The folder for virtual ports without a folder of their own: $XDG_RUNTIME_DIR/ortavis, or
// /tmp/ortavis-UID when the session has no runtime folder. It is used only while it is a real
// folder (not a symlink) of this user with mode 0700; a missing one is made so.
std::string virtualPortFolder();

// The device behind COM port n: key "COM" + n of section "Ports" in iniFile, else the default
// map (COM1-4 /dev/ttyS0-3, COM5-12 /dev/ttyUSB0-7, COM13-20 /dev/ttyACM0-7, COM21-30
// /dev/rfcomm0-9). Empty for a number outside the map.
std::string portMapTarget(const std::string& iniFile, int comNumber);

} // namespace ortavis::platform
