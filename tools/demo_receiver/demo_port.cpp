#include "demo_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace ortavis::demo {

namespace fs = std::filesystem;

namespace {

std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

} // namespace

DemoPort::~DemoPort() {
    close();
}

bool DemoPort::open(const std::string& linkPath) {
    close();
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_master < 0) {
        m_error = systemError("cannot create a pseudo-terminal");
        return false;
    }
    char name[128];
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 ||
        ::ptsname_r(m_master, name, sizeof name) != 0) {
        m_error = systemError("cannot unlock the pseudo-terminal");
        close();
        return false;
    }
    m_devicePath = name;
    m_keep = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_keep < 0) {
        m_error = systemError("cannot open " + m_devicePath);
        close();
        return false;
    }
    // Raw at 4800 baud like the receiver, so a reader that does not set the line up itself
    // gets the sentences unchanged and nothing echoed back.
    termios tio{};
    ::tcgetattr(m_keep, &tio);
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B4800);
    ::cfsetospeed(&tio, B4800);
    ::tcsetattr(m_keep, TCSANOW, &tio);

    std::error_code ec;
    const fs::path link(linkPath);
    // A folder made here is private, like the session's runtime folder it normally lies in.
    if (link.has_parent_path() && fs::create_directories(link.parent_path(), ec))
        fs::permissions(link.parent_path(), fs::perms::owner_all, ec);
    const auto status = fs::symlink_status(link, ec);
    if (fs::exists(status) && !fs::is_symlink(status)) {
        m_error = linkPath + " exists and is not a symlink";
        close();
        return false;
    }
    m_linkPath = linkPath;
    return true;
}

bool DemoPort::publish() {
    // The link is replaced in one step (a new link renamed over the old one), so a reader never
    // finds the path missing; open() made sure that only a link is ever replaced.
    const std::string part = m_linkPath + ".part";
    ::unlink(part.c_str());
    if (::symlink(m_devicePath.c_str(), part.c_str()) != 0 ||
        ::rename(part.c_str(), m_linkPath.c_str()) != 0) {
        m_error = systemError("cannot publish " + m_linkPath);
        ::unlink(part.c_str());
        return false;
    }
    return true;
}

void DemoPort::close() {
    if (!m_linkPath.empty()) {
        std::error_code ec;
        if (fs::read_symlink(m_linkPath, ec) == m_devicePath) fs::remove(m_linkPath, ec);
        m_linkPath.clear();
    }
    if (m_keep >= 0) ::close(m_keep);
    if (m_master >= 0) ::close(m_master);
    m_keep = m_master = -1;
}

void DemoPort::send(std::string_view bytes, std::size_t staleBytes) {
    if (m_master < 0) return;
    int unread = 0;
    if (::ioctl(m_keep, FIONREAD, &unread) == 0 && static_cast<std::size_t>(unread) > staleBytes)
        ::tcflush(m_keep, TCIFLUSH);
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_master, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return; // the reader's side is full: the rest is lost
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string DemoPort::drainInput(int milliseconds) {
    std::string got;
    if (m_master < 0) return got;
    ::ioctl(m_keep, TIOCNXCL);
    pollfd p{m_master, POLLIN, 0};
    if (::poll(&p, 1, milliseconds) <= 0 || !(p.revents & POLLIN)) return got;
    char buf[256];
    for (ssize_t n; (n = ::read(m_master, buf, sizeof buf)) > 0;)
        got.append(buf, static_cast<std::size_t>(n));
    return got;
}

} // namespace ortavis::demo
