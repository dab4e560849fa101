#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ortavis::test {

// A program started by a test, with the test's environment changed by a few entries ("NAME=value"
// sets, "NAME" removes); its output goes to /dev/null. Ended (SIGTERM, then SIGKILL) when the
// object goes, whatever the test did.
class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> argv, std::vector<std::string> environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    // Started and not ended yet.
    bool running();
    // The exit code once the process has ended by itself; -1 before, or when a signal ended it.
    int exitCode() const { return m_exitCode; }
    void stop();
    // The process has this file open (a device, a pseudo-terminal, a link's target).
    bool holdsFile(const std::string& path) const;

private:
    pid_t m_pid = -1;
    int m_exitCode = -1;
};

// Checks the condition every stepMs milliseconds until it holds; false when waitMs passed first.
// For things that happen in other processes or threads, never to measure time.
bool waitFor(const std::function<bool()>& condition, int waitMs, int stepMs = 10);

} // namespace ortavis::test
