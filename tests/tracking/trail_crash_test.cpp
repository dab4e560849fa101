#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "base/atomic_file.h"
#include "support/temp_dir.h"
#include "tracking/track_file.h"

using namespace ortavis::tracking;
using ortavis::core::readWholeFile;
using ortavis::core::writeFileAtomic;
using ortavis::core::appendRecordDurable;
using ortavis::test::TempDir;

namespace {

namespace fs = std::filesystem;

const std::regex kLine(R"re("2026-12-11";"18:00:01";"(\d+)";"47.1412";"50";"455")re");

// The line numbers of a text of trail lines; false when a line is not whole.
bool numbersOf(const std::string& text, std::vector<long>& numbers) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) return false;
        std::smatch m;
        const std::string line = text.substr(start, end - start);
        if (!std::regex_match(line, m, kLine)) return false;
        numbers.push_back(std::stol(m[1]));
        start = end + 2;
    }
    return true;
}

struct Folder {
    std::string trail, marker, server;
};

// What the server holds: uploads stored under the number of their first line, as a tracking
// server stores points by their time (an upload sent again replaces the earlier one).
std::map<long, std::vector<long>> serverHolds(const Folder& f) {
    std::map<long, std::vector<long>> out;
    for (const auto& e : fs::directory_iterator(f.server)) {
        // A write killed before its rename leaves a temporary ".NAME.tmpXXXXXX": no upload.
        if (e.path().filename().string().front() == '.') continue;
        std::string bytes;
        std::vector<long> numbers;
        readWholeFile(e.path(), bytes);
        numbersOf(bytes, numbers);
        out[std::stol(e.path().filename())] = numbers;
    }
    return out;
}

// The fast writer: what the program does with its trail, as fast as it can, in a loop: starts
// as the program starts (finishing an interrupted removal), appends lines, uploads every seven
// and removes the accepted lines.
[[noreturn]] void trailWriter(const Folder& f) {
    finishInterruptedDrop(f.trail, f.marker);
    long next = 1;
    for (const auto& [first, numbers] : serverHolds(f))
        for (long n : numbers) next = std::max(next, n + 1);
    std::string bytes;
    std::vector<long> numbers;
    if (readWholeFile(f.trail, bytes) && numbersOf(bytes, numbers))
        for (long n : numbers) next = std::max(next, n + 1);
    for (;;) {
        appendRecordDurable(f.trail, "\"2026-12-11\";\"18:00:01\";\"" + std::to_string(next++) +
                                         "\";\"47.1412\";\"50\";\"455\"\r\n");
        if (next % 7 != 0) continue;
        std::string copy;
        readWholeFile(f.trail, copy);
        std::vector<long> sent;
        numbersOf(copy, sent);
        if (sent.empty()) continue;
        writeFileAtomic(f.server + "/" + std::to_string(sent.front()), copy); // the upload
        dropAcceptedPrefix(f.trail, f.marker, copy);                          // after its "OK"
    }
}

TEST(TrailUnderKill, WholeLinesNoneLostNoneDoubled) {
    TempDir dir;
    const Folder f{dir.file("Tracking.csv"), dir.file("Tracking.sent"), dir.file("server")};
    fs::create_directories(f.server);
    std::mt19937 random(11);
    int killedInRemoval = 0;
    for (int round = 0; round < 30; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Nothing that goes wrong in the writer may return into the test's own code.
            try {
                trailWriter(f);
            } catch (...) {
            }
            _exit(1);
        }
        if (round % 2 == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 15000));
        } else {
            // Right inside the removal that follows an "OK".
            for (int i = 0; i < 20000 && !fs::exists(f.marker); ++i)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            if (fs::exists(f.marker)) ++killedInRemoval;
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    EXPECT_GT(killedInRemoval, 0);
    finishInterruptedDrop(f.trail, f.marker); // the next start

    std::string bytes;
    std::vector<long> inTrail;
    if (fs::exists(f.trail)) {
        ASSERT_TRUE(readWholeFile(f.trail, bytes));
        ASSERT_TRUE(numbersOf(bytes, inTrail)) << "a line is not whole";
    }
    std::map<long, int> seen;
    for (long n : inTrail) ++seen[n];
    for (const auto& [first, numbers] : serverHolds(f))
        for (long n : numbers) ++seen[n];
    ASSERT_FALSE(seen.empty());
    const long last = seen.rbegin()->first;
    for (long n = 1; n <= last; ++n) EXPECT_EQ(seen[n], 1) << "line " << n;
}

} // namespace
