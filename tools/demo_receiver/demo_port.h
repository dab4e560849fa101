#pragma once

#include <string>
#include <string_view>

namespace ortavis::demo {

// The demo receiver's end of a pseudo-terminal. Its other end is published as a symlink that a
// reader opens like the device of a receiver.
//
// The receiver keeps a descriptor of the reader's end open itself, so the terminal lives on
// while readers come and go, as a serial port does. Through it the receiver also does what a
// serial port does on its own: bytes that nobody reads are lost, not handed to the next reader
// seconds later, and the exclusive mode (TIOCEXCL) of a reader that has gone does not lock out
// the next one for long. A pseudo-terminal keeps that flag after the last close, so a reader
// that closes and at once opens again must clear it itself (TIOCNXCL) before it closes; the
// receiver clears it whenever it waits, every 20 ms.
class DemoPort {
public:
    DemoPort() = default;
    ~DemoPort();
    DemoPort(const DemoPort&) = delete;
    DemoPort& operator=(const DemoPort&) = delete;

    // Creates the terminal and makes sure that it can be published at linkPath (its folder is
    // created; a link there is replaced, any other file is not). False with error() set.
    bool open(const std::string& linkPath);
    // Publishes the terminal as the symlink. False with error() set.
    bool publish();
    // Removes the symlink (if it still points to this terminal) and closes the terminal.
    void close();

    const std::string& error() const { return m_error; }
    const std::string& devicePath() const { return m_devicePath; }

    // Writes what the reader's side can take now; the rest is lost, as on a line with nobody
    // listening. Drops what the reader has left unread for longer than `staleBytes` allow.
    void send(std::string_view bytes, std::size_t staleBytes);
    // Waits up to `milliseconds` for what the reader sends (modem probes, set-up commands, tune
    // commands) and returns it; a GPS receiver ignores it. Clears the exclusive mode that a
    // reader may have left behind.
    std::string drainInput(int milliseconds);

private:
    int m_master = -1;
    int m_keep = -1; // our own descriptor of the reader's end
    std::string m_linkPath;
    std::string m_devicePath;
    std::string m_error;
};

} // namespace ortavis::demo
