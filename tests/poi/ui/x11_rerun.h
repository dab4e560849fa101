#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace ortavis::test {

// Focus and activation are the window system's business: the offscreen platform activates every
// window it shows. Tests of them run again in a child process on the xcb platform against an
// X server of their own (Xvfb, without a window manager, so only the program moves the focus).
inline bool onX11() {
    return QGuiApplication::platformName() == "xcb";
}

// Runs the current test in a child process on a fresh Xvfb; empty when the child passed, else
// what it printed.
inline std::string rerunOnXvfb() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    const int display = 90 + static_cast<int>(::getpid() % 400);
    const std::string name = ":" + std::to_string(display);
    const pid_t server = ::fork();
    if (server == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(socket) && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(server, &status, WNOHANG) == server) {
            return "Xvfb did not start (scripts/install-deps installs it)";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string log = "/tmp/ortavis-x11-" + std::to_string(::getpid()) + ".log";
    const std::string command = "DISPLAY=" + name + " QT_QPA_PLATFORM=xcb '" +
                                std::filesystem::read_symlink("/proc/self/exe").string() + "' '" +
                                filter + "' > '" + log + "' 2>&1";
    const int result = std::system(command.c_str());
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    std::ifstream in(log);
    const std::string output((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    std::filesystem::remove(log);
    return result == 0 ? std::string() : "child on Xvfb failed:\n" + output;
}

} // namespace ortavis::test
