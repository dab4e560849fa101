#include "platform/serial_port.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <poll.h>
#include <sstream>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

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

void closePlain(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

constexpr std::string_view kVirtualPrefix = "pty:";

std::string errorText() {
    return std::strerror(errno);
}

std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// What the port map says about a virtual port: "PATH [group=NAME] [mode=OCTAL]".
struct VirtualSpec {
    std::string folder; // where the link lies
    std::string name;   // the link's name in it
    bool defaultFolder = false;
    std::optional<gid_t> group;
    std::optional<mode_t> mode;
};

std::optional<gid_t> groupId(const std::string& name) {
    if (name.empty()) return std::nullopt;
    if (name.find_first_not_of("0123456789") == std::string::npos)
        return name.size() <= 9 ? std::optional<gid_t>(std::stoul(name)) : std::nullopt;
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (::getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    return found->gr_gid;
}

std::optional<VirtualSpec> parseVirtualSpec(const std::string& text, std::string& problem) {
    std::istringstream words(text);
    std::string path;
    words >> path;
    if (path.empty() || path.back() == '/') {
        problem = "pty:" + text + ": no name for the link";
        return std::nullopt;
    }
    VirtualSpec spec;
    const std::filesystem::path p(path);
    spec.name = p.filename().string();
    spec.folder = p.has_parent_path() ? p.parent_path().string() : virtualPortFolder();
    spec.defaultFolder = spec.folder == virtualPortFolder();
    for (std::string word; words >> word;) {
        const auto eq = word.find('=');
        const std::string key = word.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
        if (key == "group") {
            spec.group = groupId(value);
            if (spec.group) continue;
            problem = path + ": there is no group \"" + value + "\"";
            return std::nullopt;
        }
        if (key == "mode") {
            // Permission bits in octal; a pseudo-terminal has no use for set-id or sticky bits.
            if (!value.empty() && value.size() <= 4 &&
                value.find_first_not_of("01234567") == std::string::npos &&
                std::stoul(value, nullptr, 8) <= 0777) {
                spec.mode = static_cast<mode_t>(std::stoul(value, nullptr, 8));
                continue;
            }
            problem = path + ": mode \"" + value + "\" is not a permission in octal (0660)";
            return std::nullopt;
        }
        problem = path + ": \"" + word + "\" is not understood (group=NAME, mode=0660)";
        return std::nullopt;
    }
    // A group of its own is given to let that group read and write.
    if (spec.group && !spec.mode) spec.mode = 0660;
    return spec;
}

// Opens the folder of a link, making it when it is missing; -1 with the problem when the folder
// is not safe to publish in. The default folder must be a real folder of this user with mode
// 0700; a folder that the port map names must be a real folder of this user that nobody else
// can write to (a group given to the port may enter a folder that the program makes).
int openLinkFolder(const VirtualSpec& spec, std::string& problem) {
    const std::string& folder = spec.folder;
    // Missing folders above it are made as usual; the folder itself is made private.
    std::error_code ec;
    if (const auto parent = std::filesystem::path(folder).parent_path(); !parent.empty())
        std::filesystem::create_directories(parent, ec);
    bool made = false;
    if (::mkdir(folder.c_str(), 0700) == 0) {
        made = true;
    } else if (errno != EEXIST) {
        problem = "cannot make the folder " + folder + ": " + errorText();
        return -1;
    }
    // O_NOFOLLOW: a symlink in place of the folder is refused, and the checks below see the
    // folder itself (as lstat would) and hold for every later step, which goes through this
    // descriptor.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        problem = errno == ELOOP || errno == ENOTDIR ? folder + " is not a real folder"
                                                     : folder + ": " + errorText();
        return -1;
    }
    if (made && !spec.defaultFolder && spec.group) {
        if (::fchown(fd, static_cast<uid_t>(-1), *spec.group) != 0 || ::fchmod(fd, 0750) != 0) {
            problem = "cannot give the folder " + folder + " to its group: " + errorText();
            closePlain(fd);
            return -1;
        }
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        problem = folder + ": " + errorText();
    } else if (st.st_uid != ::geteuid()) {
        problem = folder + " belongs to user " + std::to_string(st.st_uid) + ", not to this user";
    } else if (spec.defaultFolder && (st.st_mode & 07777) != 0700) {
        problem = folder + " has mode " + octal(st.st_mode) + ", not 0700";
    } else if (!spec.defaultFolder && (st.st_mode & 022) != 0) {
        problem = folder + " can be written by others (mode " + octal(st.st_mode) + ")";
    } else {
        return fd;
    }
    closePlain(fd);
    return -1;
}

// Locks "NAME.lock" beside the link for the life of the port; -1 with the problem when another
// instance holds it.
int lockLink(int dirFd, const std::string& linkName, const std::string& linkPath,
             std::string& problem) {
    const std::string lockName = linkName + ".lock";
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::openat(dirFd, lockName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            problem = "cannot make the lock file " + linkPath + ".lock: " + errorText();
            return -1;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            closePlain(fd);
            problem = linkPath + " is in use by another running instance";
            return -1;
        }
        // The instance before us removes its lock file when it ends: a lock on a file that is
        // no longer there counts for nothing, so take the one that is there now.
        struct stat held {};
        struct stat there {};
        if (::fstat(fd, &held) == 0 &&
            ::fstatat(dirFd, lockName.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_dev == there.st_dev && held.st_ino == there.st_ino)
            return fd;
        closePlain(fd);
    }
    problem = "cannot lock " + linkPath + ".lock";
    return -1;
}

std::optional<std::string> linkTarget(int dirFd, const std::string& name) {
    char target[PATH_MAX];
    const ssize_t n = ::readlinkat(dirFd, name.c_str(), target, sizeof target);
    if (n < 0 || n == static_cast<ssize_t>(sizeof target)) return std::nullopt;
    return std::string(target, static_cast<std::size_t>(n));
}

// "/dev/pts/" and a number: the slave of a pseudo-terminal.
bool isPseudoTerminalPath(const std::string& path) {
    constexpr std::string_view kPts = "/dev/pts/";
    return path.size() > kPts.size() && path.compare(0, kPts.size(), kPts) == 0 &&
           path.find_first_not_of("0123456789", kPts.size()) == std::string::npos;
}

// Clears the place of the link. With the lock held, a link into /dev/pts/ is one that an
// instance left behind when it ended without closing; anything else there (a user's own link,
// a file) is never replaced.
bool clearStaleLink(int dirFd, const std::string& name, const std::string& linkPath,
                    std::string& problem) {
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return true;
        problem = linkPath + ": " + errorText();
        return false;
    }
    const auto target = S_ISLNK(st.st_mode) ? linkTarget(dirFd, name) : std::nullopt;
    if (!target) {
        problem = linkPath + " exists and is not a link; it is left as it is";
        return false;
    }
    if (!isPseudoTerminalPath(*target)) {
        problem = linkPath + " points to " + *target + "; it is left as it is";
        return false;
    }
    if (::unlinkat(dirFd, name.c_str(), 0) != 0) {
        problem = "cannot replace " + linkPath + ": " + errorText();
        return false;
    }
    return true;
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

bool isVirtualPortTarget(const std::string& target) {
    return target.compare(0, kVirtualPrefix.size(), kVirtualPrefix) == 0;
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
    m_problem.clear();
    if (isVirtual() && target == m_target) {
        // The navigation program keeps its end: only the speed changes.
        bool readFailed = false;
        if (!baud || !setRawSpeed(m_slaveFd, *baud, &readFailed)) return SerialOpen::BaudFailed;
        return readFailed ? SerialOpen::SettingsReadFailed : SerialOpen::Ok;
    }
    close();
    const bool isVirtualTarget = isVirtualPortTarget(target);
    const SerialOpen result = isVirtualTarget
                                  ? openVirtual(target.substr(kVirtualPrefix.size()), baud)
                                  : openDevice(target, baud);
    if (result != SerialOpen::Ok)
        close(); // the problem stays for the caller
    else if (isVirtualTarget)
        m_target = target;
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

// Every member is set as soon as it exists, so that close() releases whatever a failed step
// left.
SerialOpen SerialPort::openVirtual(const std::string& text, std::optional<long> baud) {
    const auto spec = parseVirtualSpec(text, m_problem);
    if (!spec) return SerialOpen::OpenFailed;
    const std::string linkPath = (std::filesystem::path(spec->folder) / spec->name).string();
    m_dirFd = openLinkFolder(*spec, m_problem);
    if (m_dirFd < 0) return SerialOpen::OpenFailed;
    m_lockFd = lockLink(m_dirFd, spec->name, linkPath, m_problem);
    if (m_lockFd < 0) return SerialOpen::OpenFailed;
    m_linkName = spec->name;
    if (!clearStaleLink(m_dirFd, spec->name, linkPath, m_problem)) return SerialOpen::OpenFailed;

    m_fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char slaveName[128];
    if (m_fd < 0 || ::grantpt(m_fd) != 0 || ::unlockpt(m_fd) != 0 ||
        ::ptsname_r(m_fd, slaveName, sizeof slaveName) != 0)
        return SerialOpen::OpenFailed;
    m_slaveFd = ::open(slaveName, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_slaveFd < 0) return SerialOpen::OpenFailed;
    // Without options the pseudo-terminal stays as the system made it: this user's, group tty,
    // mode 0620. A reader of another user needs the group and mode of the port map.
    if ((spec->group && ::fchown(m_slaveFd, static_cast<uid_t>(-1), *spec->group) != 0) ||
        (spec->mode && ::fchmod(m_slaveFd, *spec->mode) != 0)) {
        m_problem = "cannot give " + linkPath + " its group and mode: " + errorText();
        return SerialOpen::OpenFailed;
    }
    bool readFailed = false;
    if (!baud || !setRawSpeed(m_slaveFd, *baud, &readFailed)) return SerialOpen::BaudFailed;
    if (::symlinkat(slaveName, m_dirFd, spec->name.c_str()) != 0) {
        m_problem = "cannot publish " + linkPath + ": " + errorText();
        return SerialOpen::OpenFailed;
    }
    m_link = linkPath;
    return readFailed ? SerialOpen::SettingsReadFailed : SerialOpen::Ok;
}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
        m_slaveFd = std::exchange(other.m_slaveFd, -1);
        m_dirFd = std::exchange(other.m_dirFd, -1);
        m_lockFd = std::exchange(other.m_lockFd, -1);
        m_target = std::exchange(other.m_target, {});
        m_link = std::exchange(other.m_link, {});
        m_linkName = std::exchange(other.m_linkName, {});
        m_problem = std::exchange(other.m_problem, {});
    }
    return *this;
}

void SerialPort::close() {
    if (m_dirFd >= 0 && !m_link.empty()) {
        // The link goes only while it still points at our slave.
        char slave[128];
        const auto target = linkTarget(m_dirFd, m_linkName);
        if (m_fd >= 0 && ::ptsname_r(m_fd, slave, sizeof slave) == 0 && target == slave)
            ::unlinkat(m_dirFd, m_linkName.c_str(), 0);
    }
    // The lock file goes while it is still locked, so that nobody takes a lock on a file that
    // is about to vanish (see lockLink).
    if (m_lockFd >= 0) ::unlinkat(m_dirFd, (m_linkName + ".lock").c_str(), 0);
    closeFd(m_slaveFd);
    closeFd(m_fd);
    closePlain(m_lockFd);
    closePlain(m_dirFd);
    m_target.clear();
    m_link.clear();
    m_linkName.clear();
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
