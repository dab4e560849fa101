#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace ortavis::test {

// The far end of a serial line, played by the test on a pseudo-terminal: a receiver, a modem,
// a TMC module or a navigation program. The program opens slavePath() as its device; the peer
// writes and reads the master side. With a behaviour set, a thread answers like the device
// would, every few milliseconds of real time.
class PtyPeer {
public:
    // Gets what the program sent since the last call and the speed the program set on the
    // line; returns what the device sends now.
    using Behaviour = std::function<std::string(const std::string& input, long baud)>;

    PtyPeer();
    explicit PtyPeer(Behaviour behaviour) : PtyPeer() { start(std::move(behaviour)); }
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    const std::string& slavePath() const { return m_slavePath; }
    void start(Behaviour behaviour);
    // Unplugs the device: stops the behaviour and closes the master (the slave path vanishes).
    void unplug();

    void write(const std::string& bytes);
    // What the program wrote, waiting up to waitMs for something to arrive.
    std::string read(int waitMs);
    // Everything the program wrote that the behaviour saw.
    std::string received();
    // The speed that the program set on the line.
    long baud() const;

private:
    void run();

    int m_master = -1;
    std::string m_slavePath;
    Behaviour m_behaviour;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::string m_received;
};

// Devices for the behaviour of a PtyPeer.
namespace devices {
// A receiver that speaks NMEA at one speed; at any other speed the line carries only noise,
// as a serial line at the wrong speed does. Sends the given sentences over and over.
PtyPeer::Behaviour receiver(long baud, std::string sentences);
// A modem: answers "AT" commands with "OK".
PtyPeer::Behaviour modem();
// A receiver that talks SiRF binary.
PtyPeer::Behaviour sirfBinary();
} // namespace devices

// A line of NMEA with its checksum and CR LF ("GNGGA,..." without "$").
std::string nmea(const std::string& body);

// Opens a published port (a virtual port's link) the way a navigation program does: for reading
// and writing, raw, without waiting. -1 when it cannot be opened.
int openAsNavigationProgram(const std::string& path);
// What arrives on fd: reads until want bytes came or waitMs passed (the default limit only ends
// a hung test; 0 takes what is there now).
std::string readFd(int fd, std::size_t want, int waitMs = 10000);
// Waits until fd has something to read: what the far end wrote has crossed the line. The limit
// of ten seconds only ends a hung test; false then.
bool waitForInput(int fd);

} // namespace ortavis::test
