/*
 * Starts a test's child program with posix_spawn, using the parent's environment with a few
 * entries edited and stdout and stderr sent to /dev/null, and tracks its pid until it is reaped.
 * running() polls with waitpid and WNOHANG and is the only place that records the exit code.
 * stop() sends SIGTERM, lets waitFor poll running() for two seconds, then sends SIGKILL and reaps.
 * holdsFile compares the device and inode of a path with those of each entry in the child's /proc
 * fd folder.
 */
#include "support/child_process.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace ortavis::test {

ChildProcess::ChildProcess(std::vector<std::string> argv, std::vector<std::string> environment) {
    std::vector<std::string> env;
    // The whole inherited environment is copied first, so the test's entries can replace or remove
    // any of it.
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (std::string& extra : environment) {
        const auto eq = extra.find('=');
        // The name keeps its '=', so "LANG" removes "LANG=C" but never "LANGUAGE=en". "LANG=C"
        // removes every old "LANG=" entry and then appends itself; a bare "LANG" only removes.
        const std::string name = eq == std::string::npos ? extra + "=" : extra.substr(0, eq + 1);
        std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        if (eq != std::string::npos) env.push_back(std::move(extra));
    }
    std::vector<char*> args, envp;
    // args and envp point into the strings of argv and env, which stay alive and unresized until
    // the spawn has returned.
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn does no PATH search, so args[0] must be a path. If the spawn fails, m_pid stays
    // -1 and running() reports false.
    if (::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0) m_pid = pid;
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
    stop();
}

bool ChildProcess::running() {
    int status = 0;
    // Once waitpid has reaped the child, m_pid becomes -1, so later calls never wait on or signal
    // a pid the system may have reused.
    if (m_pid > 0 && ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        if (WIFEXITED(status)) m_exitCode = WEXITSTATUS(status);
    }
    return m_pid > 0;
}

void ChildProcess::stop() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    // running() reaps the child as soon as it exits, so the wait ends as soon as SIGTERM has
    // worked.
    if (!waitFor([this] { return !running(); }, 2000)) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
}

bool ChildProcess::holdsFile(const std::string& path) const {
    struct stat want {};
    if (m_pid <= 0 || ::stat(path.c_str(), &want) != 0) return false;
    std::error_code ec;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(m_pid) + "/fd", ec)) {
        struct stat held {};
        // stat follows each fd link to the open file; st_rdev must also match, so device nodes are
        // told apart.
        if (::stat(fd.path().c_str(), &held) == 0 && held.st_dev == want.st_dev &&
            held.st_ino == want.st_ino && held.st_rdev == want.st_rdev)
            return true;
    }
    return false;
}

bool waitFor(const std::function<bool()>& condition, int waitMs, int stepMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
    // One last check after the deadline, so a condition that came true during the final sleep
    // still counts.
    return condition();
}

} // namespace ortavis::test
