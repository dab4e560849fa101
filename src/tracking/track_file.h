#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace ortavis::tracking {

// A coordinate as the track file and the server requests carry it: the shortest decimal text of
// the value (up to 15 significant digits), "-" for south or west, always with a decimal point,
// whatever the system's number format.
std::string positionText(double degrees);

// One line of the local track file, CR LF included, longitude before latitude:
// "2026-12-11";"18:00:01";"9.5213";"47.1412";"50";"455"
std::string trackLine(std::chrono::system_clock::time_point now, double latDeg, double lonDeg,
                      int speed, int altitudeM);

// Lines of a text; a last line without its line end counts.
std::size_t countLines(std::string_view bytes);

// The user name becomes a file name ("Log/" + user + ".trk"), so it must name a plain file in
// that folder: not empty, no "/" or "\", no control character, not "." or "..".
bool usableUserName(std::string_view user);

// The lines of the local track file, counted once and then followed through the program's own
// appends; a file changed by anyone else is counted again.
class LineCounter {
public:
    // Lines of the file now; 0 when it is missing or empty.
    std::size_t lines(const std::string& path);
    // The program has just appended one line.
    void appended(const std::string& path);
    void forget() { m_valid = false; }

private:
    bool m_valid = false;
    std::uint64_t m_inode = 0;
    std::int64_t m_size = 0;
    std::size_t m_lines = 0;
};

// After the server accepted an upload, the bytes it received (the copy, a prefix of the track
// file) leave the track file; lines appended since stay. A power cut or kill at any moment
// leaves each line either in the file or gone with the accepted copy, never both and never
// half: the marker file notes what is accepted before the file is rewritten (atomically), and
// finishInterruptedDrop() completes the work at the next start.
bool dropAcceptedPrefix(const std::string& trackFile, const std::string& markerFile,
                        std::string_view accepted);
// The two halves of dropAcceptedPrefix(): the durable note of what was accepted, and the
// removal that follows it (run again at start in case the program stopped in between).
bool noteAcceptedCopy(const std::string& markerFile, std::string_view accepted);
bool finishInterruptedDrop(const std::string& trackFile, const std::string& markerFile);

// Removes the first line of a queue file (atomically); the file goes when it is empty.
bool dropFirstLine(const std::string& path);

} // namespace ortavis::tracking
