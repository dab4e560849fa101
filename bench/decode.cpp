// Decoding speed of ortavis-decode against gpsd's gpsdecode on the same recorded streams: the
// receiver logs of the test data, repeated to a stream of some ten thousand sentences.
// Prints sentences per second (best of several runs, wall clock) and instructions per sentence
// (valgrind's callgrind, the cost of starting the program subtracted), and the ratios.
//   bench_decode [REPEAT]

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
#include "ortavis_paths.h"

namespace fs = std::filesystem;

namespace {

// Runs a program without a shell, stdin and stdout redirected to files. False when it could not
// run or failed.
bool run(const std::vector<std::string>& argv, const std::string& in, const std::string& out,
         const std::string& err = "/dev/null") {
    // The child sets up its descriptors and replaces itself with the program; the parent only
    // waits for it.
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // The output and error files are truncated, so each run overwrites the last; if any of the
        // three cannot be opened, the child exits with 127 and run returns false.
        const int i = open(in.c_str(), O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (i < 0 || o < 0 || e < 0) _exit(127);
        // dup2 puts the files on descriptors 0, 1 and 2 before exec, so the program reads and
        // writes them as stdin, stdout and stderr.
        dup2(i, 0);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execvp searches PATH, which lets the bare names gpsdecode and valgrind be used; if it
        // returns, the exec failed and 127 is reported.
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Only a normal exit with status 0 counts; a program ended by a signal gives false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file that cannot be opened yields an empty string.
std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Splits PATH on colons, skips empty entries and looks for an executable file of that name; with
// PATH unset the answer is false.
bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// Instructions that callgrind counts for one run.
std::optional<double> instructions(const std::vector<std::string>& argv, const std::string& in,
                                   const std::string& tmp) {
    // The profile itself is thrown away; the summary that callgrind writes to stderr goes to a log
    // file through run's error argument.
    std::vector<std::string> cg = {"valgrind", "--tool=callgrind",
                                   "--callgrind-out-file=/dev/null"};
    cg.insert(cg.end(), argv.begin(), argv.end());
    const std::string log = tmp + "/callgrind.txt";
    if (!run(cg, in, "/dev/null", log)) return std::nullopt;
    const std::string text = readAll(log);
    const std::size_t p = text.find("Collected : ");
    if (p == std::string::npos) return std::nullopt;
    // Skips the 12 characters of "Collected : " and parses the total that follows; without that
    // line there is no count.
    return std::strtod(text.c_str() + p + 12, nullptr);
}

double bestSeconds(const std::vector<std::string>& argv, const std::string& in, int runs) {
    // Keeps the fastest of the runs; a failed run returns -1 at once, and main then prints 0 and
    // leaves out the time ratio.
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!run(argv, in, "/dev/null")) return -1;
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    // A missing argument gives 1, and a non-numeric one, which atoi turns into 0, is raised to 1.
    const int repeat = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    // The decoder is looked up beside this program's build: for an executable at
    // B/bench/bench_decode it is B/tools/decode/ortavis-decode.
    const fs::path self = fs::canonical("/proc/self/exe");
    const std::string decoder =
        (self.parent_path().parent_path() / "tools/decode/ortavis-decode").string();
    const fs::path logs =
        fs::path(ORTAVIS_SOURCE_DATA_DIR).parent_path() / "tests/gps/data/nmea";
    if (access(decoder.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "bench_decode: %s is missing (build the target ortavis-decode)\n",
                     decoder.c_str());
        return 1;
    }
    if (!onPath("gpsdecode")) {
        std::fprintf(stderr, "bench_decode: gpsdecode is missing (Debian package gpsd-clients)\n");
        return 1;
    }

    // The stream: every receiver log without its comment header, repeated.
    std::string one;
    std::size_t sentencesPerCopy = 0;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(logs)) {
        if (e.path().extension() == ".log") files.push_back(e.path());
    }
    // The files are sorted because directory_iterator has no fixed order; this keeps the stream
    // the same from run to run.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        std::istringstream lines(readAll(f.string()));
        for (std::string line; std::getline(lines, line);) {
            // A line starting with '#' belongs to a comment header and is dropped.
            if (line.rfind("#", 0) == 0) continue;
            // Lines with a '$' count as sentences; other lines stay in the stream but are not
            // counted.
            if (line.find('$') != std::string::npos) ++sentencesPerCopy;
            one += line + "\n";
        }
    }
    // The process id keeps simultaneous runs out of each other's folders.
    const fs::path tmp =
        fs::temp_directory_path() / ("ortavis-bench-decode-" + std::to_string(getpid()));
    fs::create_directories(tmp);
    const std::string stream = (tmp / "stream.nmea").string();
    const std::string empty = (tmp / "empty.nmea").string();
    {
        // Both streams close at the end of this block, before any tool reads the files; the empty
        // file exists just by being opened.
        std::ofstream s(stream, std::ios::binary);
        // Each unit of REPEAT adds ten copies, so the default gives ten copies of all logs.
        for (int i = 0; i < repeat * 10; ++i) s << one;
        std::ofstream e(empty, std::ios::binary);
    }
    const double sentences = static_cast<double>(sentencesPerCopy) * repeat * 10;
    std::printf("stream: %zu receiver logs x %d, %.0f sentences, %zu bytes\n", files.size(),
                repeat * 10, sentences, static_cast<std::size_t>(fs::file_size(stream)));

    struct Tool {
        const char* name;
        std::vector<std::string> argv;
        double seconds = 0;
        std::optional<double> perSentence;
    };
    // ortavis-decode must stay first and gpsdecode second, because the ratio below indexes them
    // that way.
    std::vector<Tool> tools = {{"ortavis-decode", {decoder}, 0, std::nullopt},
                               {"gpsdecode", {"gpsdecode"}, 0, std::nullopt}};
    const bool valgrind = onPath("valgrind");
    for (Tool& t : tools) {
        t.seconds = bestSeconds(t.argv, stream, 5);
        if (valgrind) {
            const auto full = instructions(t.argv, stream, tmp.string());
            // A run on the empty file measures start-up alone; for example, 50,000,000
            // instructions on the stream and 2,000,000 on the empty file over 10,000 sentences
            // give 4,800 per sentence.
            const auto start = instructions(t.argv, empty, tmp.string());
            if (full && start) t.perSentence = (*full - *start) / sentences;
        }
        std::printf("%-15s %12.0f sentences/s", t.name,
                    t.seconds > 0 ? sentences / t.seconds : 0.0);
        if (t.perSentence) std::printf("  %8.0f instructions/sentence", *t.perSentence);
        std::printf("\n");
    }
    // A ratio above 1 means gpsdecode took longer or ran more instructions.
    if (tools[0].seconds > 0 && tools[1].seconds > 0) {
        std::printf("ratio (gpsdecode / ortavis-decode): %.2fx time",
                    tools[1].seconds / tools[0].seconds);
        if (tools[0].perSentence && tools[1].perSentence) {
            std::printf(", %.2fx instructions", *tools[1].perSentence / *tools[0].perSentence);
        }
        std::printf("\n");
    }
    if (!valgrind) std::printf("(valgrind is missing: no instruction counts)\n");
    // Removes the stream, the empty file and the callgrind log.
    fs::remove_all(tmp);
    return 0;
}
