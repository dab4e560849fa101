/*
 * Plays a serial device on the master side of a pseudo-terminal for tests. The constructor opens a
 * nonblocking master and makes it raw. start launches a thread that, every few milliseconds, reads
 * what the program wrote, appends it to a record guarded by a mutex, asks the behaviour for a
 * reply given the speed set on the line, and writes that reply. unplug stops and joins the thread
 * before closing the master, so the thread never uses a closed descriptor. Free helpers build NMEA
 * lines, open a slave the way a navigation program does, and read from or wait on a descriptor
 * with a time limit.
 */
#include "support/pty_peer.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace ortavis::test {

namespace {
// Only these six speeds are recognised; any other speed gives 0.
long speedOf(speed_t code) {
    switch (code) {
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    default:
        return 0;
    }
}
} // namespace

PtyPeer::PtyPeer() {
    // O_NONBLOCK lets read() drain the line until nothing is left, instead of blocking on an empty
    // line.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char name[128];
    // Any failing step throws, so a constructed peer always has a slave path.
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 ||
        ::ptsname_r(m_master, name, sizeof name) != 0)
        throw std::runtime_error("no pseudo-terminal");
    m_slavePath = name;
    // Raw from the start, so nothing the peer writes is echoed or cooked before the program
    // opens the line.
    termios t{};
    ::tcgetattr(m_master, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(m_master, TCSANOW, &t);
}

PtyPeer::~PtyPeer() {
    unplug();
}

void PtyPeer::start(Behaviour behaviour) {
    m_behaviour = std::move(behaviour);
    // The thread uses this object's behaviour, master and record, so it is joined by unplug() or
    // the destructor before they go.
    m_thread = std::thread([this] { run(); });
}

void PtyPeer::unplug() {
    // The stop flag is set before the join, so the loop finishes at most its current round: one
    // read that does not wait, one behaviour call and a 3 ms sleep.
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_master >= 0) ::close(m_master);
    m_master = -1;
}

void PtyPeer::run() {
    while (!m_stop) {
        // A wait of 0 only takes what is already there.
        std::string in = read(0);
        {
            std::lock_guard lock(m_mutex);
            m_received += in;
        }
        // The behaviour is called even when the input is empty, so a receiver keeps sending
        // without being asked.
        const std::string out = m_behaviour(in, baud());
        if (!out.empty()) write(out);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
}

void PtyPeer::write(const std::string& bytes) {
    // A full line (nobody reads the slave) drops data, as a receiver's UART would.
    if (m_master >= 0) [[maybe_unused]]
        auto n = ::write(m_master, bytes.data(), bytes.size());
}

std::string PtyPeer::read(int waitMs) {
    std::string out;
    if (m_master < 0) return out;
    pollfd p{m_master, POLLIN, 0};
    // Returns empty when nothing arrives within waitMs.
    if (::poll(&p, 1, waitMs) <= 0 || !(p.revents & POLLIN)) return out;
    char buf[4096];
    // The loop drains everything buffered; the nonblocking read ends it with EAGAIN, or with 0
    // once the line is gone.
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

std::string PtyPeer::received() {
    std::lock_guard lock(m_mutex);
    return m_received;
}

long PtyPeer::baud() const {
    // On a pseudo-terminal the master reports the settings that the slave side was given.
    termios t{};
    if (m_master < 0 || ::tcgetattr(m_master, &t) != 0) return 0;
    // 0 when the master is closed or the speed is not one of those in speedOf.
    return speedOf(::cfgetospeed(&t));
}

std::string nmea(const std::string& body) {
    unsigned char sum = 0;
    for (unsigned char c : body) sum ^= c;
    char tail[8];
    // The checksum is the XOR of every body byte. For example, body "A" gives 0x41 and the line
    // "$A*41\r\n". The tail takes 6 of the 8 bytes, counting the NUL.
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

int openAsNavigationProgram(const std::string& path) {
    // O_NOCTTY keeps the test process from taking the line as its controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return fd;
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
    return fd;
}

std::string readFd(int fd, std::size_t want, int waitMs) {
    using std::chrono::steady_clock;
    const auto end = steady_clock::now() + std::chrono::milliseconds(waitMs);
    std::string out;
    char buf[1024];
    while (out.size() < want) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        // EAGAIN or EINTR only mean no data yet; a 0 or any other error ends the read.
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) break; // the line has gone
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        // A poll that times out ends the read, so with waitMs 0 only data already present is
        // returned.
        if (::poll(&p, 1, static_cast<int>(left.count())) == 0) break;
    }
    return out;
}

bool waitForInput(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 10000) > 0 && (p.revents & POLLIN);
}

namespace devices {

PtyPeer::Behaviour receiver(long baud, std::string sentences) {
    // The sentences are sent in every round in which the line's speed matches. An unrecognised
    // speed reads as 0, which gets the fixed bytes instead.
    return [baud, sentences](const std::string&, long lineBaud) -> std::string {
        if (lineBaud == baud) return sentences;
        return std::string("\xF8\x80\x1E\xE0\x66\x06\x98\x78\xF8\x00\xE6\x1E\x80\x86", 14);
    };
}

PtyPeer::Behaviour modem() {
    return [](const std::string& in, long) -> std::string {
        // Replies once per round whose input contains "AT", however many commands arrived in that
        // round.
        return in.find("AT") != std::string::npos ? "\r\nOK\r\n" : "";
    };
}

PtyPeer::Behaviour sirfBinary() {
    // Two navigation messages: start A0 A2, length, payload, checksum, end B0 B3.
    static const std::string message("\xA0\xA2\x00\x09\x29\x00\x00\x00\x01\x02\x03\x04\x05"
                                     "\x00\x38\xB0\xB3",
                                     17);
    // Five copies of the message in every round.
    return [](const std::string&, long) { return message + message + message + message + message; };
}

} // namespace devices

} // namespace ortavis::test
