#include "platform/serial_port.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "base/ini_file.h"

namespace ortavis::platform {

namespace {

struct SpeedName {
    long baud;
    speed_t code;
};

constexpr SpeedName kSpeeds[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

std::optional<speed_t> speedCode(long baud) {
    for (const auto& s : kSpeeds)
        if (s.baud == baud) return s.code;
    return std::nullopt;
}

void makeRaw8N1(termios& t) {
    cfmakeraw(&t);
    t.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
}

// A pseudo-terminal keeps its exclusive mode after the last close (a real serial port forgets
// it), so the next open by a user other than root would fail: clear it before closing.
void closeFd(int& fd) {
    if (fd >= 0) {
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
    }
    fd = -1;
}

std::filesystem::path linkPathOf(const std::string& path) {
    std::filesystem::path p(path);
    if (!p.has_parent_path()) p = std::filesystem::path(virtualPortFolder()) / p;
    return p;
}

} // namespace

bool setRawSpeed(int fd, long baud, bool* settingsReadFailed) {
    termios t{};
    const bool readOk = ::tcgetattr(fd, &t) == 0;
    if (settingsReadFailed) *settingsReadFailed = !readOk;
    const auto code = speedCode(baud);
    if (!code) return false;
    makeRaw8N1(t);
    if (::cfsetispeed(&t, *code) != 0 || ::cfsetospeed(&t, *code) != 0) return false;
    if (::tcsetattr(fd, TCSANOW, &t) != 0) return false;
    return terminalSpeed(fd) == baud;
}

long terminalSpeed(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return 0;
    const speed_t code = ::cfgetospeed(&t);
    for (const auto& s : kSpeeds)
        if (s.code == code) return s.baud;
    return 0;
}

std::string virtualPortFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/ortavis";
    return "/tmp/ortavis-" + std::to_string(::getuid());
}

std::string portMapTarget(const std::string& iniFile, int comNumber) {
    if (comNumber < 1) return {};
    const std::string mapped =
        core::IniRead(iniFile, "Ports", "COM" + std::to_string(comNumber), "");
    if (!mapped.empty()) return mapped;
    if (comNumber <= 4) return "/dev/ttyS" + std::to_string(comNumber - 1);
    if (comNumber <= 12) return "/dev/ttyUSB" + std::to_string(comNumber - 5);
    if (comNumber <= 20) return "/dev/ttyACM" + std::to_string(comNumber - 13);
    if (comNumber <= 30) return "/dev/rfcomm" + std::to_string(comNumber - 21);
    return {};
}

SerialOpen SerialPort::open(const std::string& target, std::optional<long> baud) {
    close();
    static constexpr std::string_view kVirtual = "pty:";
    const SerialOpen result = target.compare(0, kVirtual.size(), kVirtual) == 0
                                  ? openVirtual(target.substr(kVirtual.size()), baud)
                                  : openDevice(target, baud);
    if (result != SerialOpen::Ok) close();
    return result;
}

SerialOpen SerialPort::openDevice(const std::string& path, std::optional<long> baud) {
    if (path.empty()) return SerialOpen::OpenFailed;
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return SerialOpen::OpenFailed;
    // TIOCEXCL keeps other openers out (except root); flock tells programs that honour it
    // (gpsd, ModemManager, other instances of this program) that the port is taken.
    if (::ioctl(fd, TIOCEXCL) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        closeFd(fd);
        return SerialOpen::OpenFailed;
    }
    ::tcflush(fd, TCIOFLUSH);
    bool readFailed = false;
    if (!baud || !setRawSpeed(fd, *baud, &readFailed)) {
        closeFd(fd);
        return SerialOpen::BaudFailed;
    }
    if (readFailed) {
        closeFd(fd);
        return SerialOpen::SettingsReadFailed;
    }
    m_fd = fd;
    return SerialOpen::Ok;
}

SerialOpen SerialPort::openVirtual(const std::string& linkName, std::optional<long> baud) {
    if (linkName.empty()) return SerialOpen::OpenFailed;
    namespace fs = std::filesystem;
    const fs::path link = linkPathOf(linkName);
    std::error_code ec;
    // The link goes only where nothing but an old link of ours stands; a file or folder of
    // someone else at that path is never replaced.
    const auto st = fs::symlink_status(link, ec);
    if (!ec && fs::exists(st) && !fs::is_symlink(st)) return SerialOpen::OpenFailed;
    fs::create_directories(link.parent_path(), ec);
    if (link.parent_path().string() == virtualPortFolder())
        ::chmod(link.parent_path().c_str(), 0700);

    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0) return SerialOpen::OpenFailed;
    char slaveName[128];
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ptsname_r(master, slaveName, sizeof slaveName) != 0) {
        ::close(master);
        return SerialOpen::OpenFailed;
    }
    int slave = ::open(slaveName, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) {
        ::close(master);
        return SerialOpen::OpenFailed;
    }
    bool readFailed = false;
    if (!baud || !setRawSpeed(slave, *baud, &readFailed)) {
        ::close(slave);
        ::close(master);
        return SerialOpen::BaudFailed;
    }
    fs::remove(link, ec);
    fs::create_symlink(slaveName, link, ec);
    if (ec) {
        ::close(slave);
        ::close(master);
        return SerialOpen::OpenFailed;
    }
    m_fd = master;
    m_slaveFd = slave;
    m_link = link.string();
    return readFailed ? SerialOpen::SettingsReadFailed : SerialOpen::Ok;
}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
        m_slaveFd = std::exchange(other.m_slaveFd, -1);
        m_link = std::move(other.m_link);
        other.m_link.clear();
    }
    return *this;
}

void SerialPort::close() {
    if (!m_link.empty()) {
        // Remove the link only while it still points at our slave (another run may own it now).
        std::error_code ec;
        char name[128];
        if (m_fd >= 0 && ::ptsname_r(m_fd, name, sizeof name) == 0 &&
            std::filesystem::read_symlink(m_link, ec) == name)
            std::filesystem::remove(m_link, ec);
        m_link.clear();
    }
    closeFd(m_slaveFd);
    closeFd(m_fd);
}

std::string SerialPort::read(std::size_t max, int waitMs) {
    std::string out;
    if (m_fd < 0 || max == 0) return out;
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0 || !(p.revents & POLLIN)) return out;
    out.resize(max);
    const ssize_t n = ::read(m_fd, out.data(), max);
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

long SerialPort::write(std::string_view bytes) {
    if (m_fd < 0) return -1;
    if (bytes.empty()) return 0;
    const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
    return n < 0 ? -1 : static_cast<long>(n);
}

bool SerialPort::reset() {
    if (m_fd < 0) return false;
    bool ok = ::tcflush(m_fd, TCIOFLUSH) == 0;
    // The slave's own queue holds what no navigation program has read yet.
    if (m_slaveFd >= 0) ok = ::tcflush(m_slaveFd, TCIOFLUSH) == 0 && ok;
    return ok;
}

} // namespace ortavis::platform
