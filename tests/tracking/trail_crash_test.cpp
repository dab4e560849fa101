#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <sys/ptrace.h>
#include <sys/wait.h>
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

// The writer in a child process that stops at every system call it enters or leaves (ptrace), so
// that the test kills it at an exact point of its work: the same points on every run, however
// busy the machine is.
class TracedWriter {
public:
    explicit TracedWriter(const Folder& f) {
        m_pid = ::fork();
        if (m_pid != 0) return;
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0 && ::raise(SIGSTOP) == 0) {
            // Nothing that goes wrong in the writer may return into the test's own code.
            try {
                trailWriter(f);
            } catch (...) {
            }
        }
        _exit(1);
    }
    ~TracedWriter() { kill(); }
    TracedWriter(const TracedWriter&) = delete;
    TracedWriter& operator=(const TracedWriter&) = delete;

    // True once the writer waits at its start under the test's control.
    bool started() {
        int status = 0;
        if (m_pid <= 0 || ::waitpid(m_pid, &status, 0) != m_pid || !WIFSTOPPED(status)) {
            m_pid = -1;
            return false;
        }
        return ::ptrace(PTRACE_SETOPTIONS, m_pid, nullptr,
                        PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) == 0;
    }
    // Lets the writer run to its next system-call stop; false when it ended instead.
    bool step() {
        int signal = 0;
        for (;;) {
            if (::ptrace(PTRACE_SYSCALL, m_pid, nullptr, signal) != 0) return false;
            int status = 0;
            if (::waitpid(m_pid, &status, 0) != m_pid || !WIFSTOPPED(status)) {
                m_pid = -1;
                return false;
            }
            if (WSTOPSIG(status) == (SIGTRAP | 0x80)) return true;
            signal = WSTOPSIG(status); // not ours: the writer gets it
        }
    }
    void kill() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};

// The first line number of a trail file, 0 when it holds none.
long firstNumber(const std::string& trail) {
    std::string bytes;
    std::vector<long> numbers;
    if (!readWholeFile(trail, bytes)) return 0;
    numbersOf(bytes, numbers);
    return numbers.empty() ? 0 : numbers.front();
}

TEST(TrailUnderKill, WholeLinesNoneLostNoneDoubled) {
    TempDir dir;
    const Folder f{dir.file("Tracking.csv"), dir.file("Tracking.sent"), dir.file("server")};
    fs::create_directories(f.server);
    std::mt19937 random(11);
    for (int round = 0; round < 30; ++round) {
        TracedWriter writer(f);
        ASSERT_TRUE(writer.started()) << "the writer cannot be traced";
        if (round % 2 == 0) {
            // Anywhere in the first cycles of seven lines, their upload and their removal.
            for (unsigned stops = random() % 2000; stops > 0; --stops) ASSERT_TRUE(writer.step());
        } else {
            // Right inside the removal that follows an "OK": on every other such round just
            // after the trail was rewritten, before the marker went; else some stops after the
            // marker appeared, before the rewrite.
            const bool afterRewrite = round % 4 == 3;
            unsigned inside = random() % 20;
            for (int stops = 0;; ++stops) {
                ASSERT_LT(stops, 100000) << "the writer never got there";
                ASSERT_TRUE(writer.step());
                if (!fs::exists(f.marker)) continue;
                const bool rewritten = firstNumber(f.trail) != serverHolds(f).rbegin()->first;
                if (afterRewrite ? rewritten : !rewritten && inside-- == 0) break;
            }
        }
        writer.kill();
    }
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
