/*
 * Builds and counts the lines of the local track file and removes the part the server accepted.
 * Removal has two steps. noteAcceptedCopy durably writes a marker with the accepted byte count and
 * its FNV-1a hash. finishInterruptedDrop then strips that prefix only if the file still begins
 * with exactly those bytes, and deletes the marker. Calling finishInterruptedDrop at start
 * completes a drop that stopped between the two steps. LineCounter keeps a count keyed on inode
 * and size, so unchanged files are not read again.
 */
#include "tracking/track_file.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

#include "base/atomic_file.h"

namespace ortavis::tracking {

namespace {

// 64-bit FNV-1a with its usual offset basis and prime.
std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// The marker reads "<size> <16 hex digits>\n", written so that finishInterruptedDrop can parse it
// back with "%llu %llx".
std::string markerText(std::string_view accepted) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%zu %016llx\n", accepted.size(),
                  static_cast<unsigned long long>(fnv1a(accepted)));
    return buf;
}

// Rewrites the track file without its first `size` bytes, when those are the accepted ones.
bool stripIfStartsWith(const std::string& trackFile, std::size_t size, std::uint64_t hash) {
    std::string bytes;
    // A missing or unreadable track file counts as done, so the marker still goes.
    if (!core::readWholeFile(trackFile, bytes)) return true; // nothing left to strip
    if (bytes.size() < size || fnv1a(std::string_view(bytes).substr(0, size)) != hash)
        return true; // already stripped (or replaced by someone else): keep every line
    std::string_view rest = std::string_view(bytes).substr(size);
    // The copy ended in a line cut short, which the next append closed with its line end.
    if (rest.starts_with("\r\n"))
        rest.remove_prefix(2);
    else if (rest.starts_with("\n"))
        rest.remove_prefix(1);
    // When the file held only the accepted copy, it is deleted rather than left empty.
    if (rest.empty()) return ::unlink(trackFile.c_str()) == 0;
    return core::writeFileAtomic(trackFile, rest);
}

} // namespace

std::string positionText(double degrees) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, degrees, std::chars_format::general, 15);
    // A failed conversion gives "0", and negative zero is written as "0" too.
    if (ec != std::errc()) return "0";
    std::string text(buf, end);
    if (text == "-0") text = "0";
    return text;
}

std::string trackLine(std::chrono::system_clock::time_point now, double latDeg, double lonDeg,
                      int speed, int altitudeM) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&tt, &local);
    char date[16], time[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    std::strftime(time, sizeof time, "%H:%M:%S", &local);
    auto q = [](std::string_view v) { return "\"" + std::string(v) + "\""; };
    // Every field is quoted and separated by semicolons, with longitude before latitude.
    return q(date) + ";" + q(time) + ";" + q(positionText(lonDeg)) + ";" + q(positionText(latDeg)) +
           ";" + q(std::to_string(speed)) + ";" + q(std::to_string(altitudeM)) + "\r\n";
}

std::size_t countLines(std::string_view bytes) {
    std::size_t n = 0;
    for (char c : bytes)
        if (c == '\n') ++n;
    // "a\nb" gives 2, "a\n" gives 1 and "" gives 0.
    if (!bytes.empty() && bytes.back() != '\n') ++n;
    return n;
}

bool usableUserName(std::string_view user) {
    if (user.empty() || user == "." || user == "..") return false;
    for (unsigned char c : user)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
    return true;
}

std::size_t LineCounter::lines(const std::string& path) {
    struct stat st {};
    // A missing or empty file drops the cache, so the next call reads the file again.
    if (::stat(path.c_str(), &st) != 0 || st.st_size == 0) {
        m_valid = false;
        return 0;
    }
    // The same inode and size return the cached count without reading the file.
    if (m_valid && st.st_ino == m_inode && st.st_size == m_size) return m_lines;
    std::string bytes;
    if (!core::readWholeFile(path, bytes)) {
        m_valid = false;
        return 0;
    }
    m_inode = st.st_ino;
    m_size = static_cast<std::int64_t>(bytes.size());
    m_lines = countLines(bytes);
    // If the file grew between stat and read, the sizes differ and the count is not cached.
    m_valid = static_cast<std::int64_t>(st.st_size) == m_size;
    return m_lines;
}

void LineCounter::appended(const std::string& path) {
    struct stat st {};
    // A replaced file (another inode) or no valid count drops the cache, so the next lines()
    // counts again.
    if (!m_valid || ::stat(path.c_str(), &st) != 0 || st.st_ino != m_inode) {
        m_valid = false;
        return;
    }
    // A line cut short before got its line end: it was counted already.
    m_size = st.st_size;
    // Each call adds exactly one line. The size comes from stat, so the next lines() hits the
    // cache.
    m_lines += 1;
}

bool noteAcceptedCopy(const std::string& markerFile, std::string_view accepted) {
    return core::writeFileAtomic(markerFile, markerText(accepted));
}

bool finishInterruptedDrop(const std::string& trackFile, const std::string& markerFile) {
    std::string marker;
    if (!core::readWholeFile(markerFile, marker)) return true;
    unsigned long long size = 0, hash = 0;
    bool ok = true;
    // An unparsable marker strips nothing and keeps ok true.
    if (std::sscanf(marker.c_str(), "%llu %llx", &size, &hash) == 2)
        ok = stripIfStartsWith(trackFile, static_cast<std::size_t>(size), hash);
    // A removal that failed is not retried on a changed trail: the lines stay and go again.
    ::unlink(markerFile.c_str());
    return ok;
}

bool dropAcceptedPrefix(const std::string& trackFile, const std::string& markerFile,
                        std::string_view accepted) {
    // Nothing accepted: no marker is written and nothing is removed.
    if (accepted.empty()) return true;
    // The marker must be on disk before the track file changes. If it cannot be written, the file
    // stays untouched and false is returned.
    if (!noteAcceptedCopy(markerFile, accepted)) return false;
    return finishInterruptedDrop(trackFile, markerFile);
}

bool dropFirstLine(const std::string& path) {
    std::string bytes;
    if (!core::readWholeFile(path, bytes)) return false;
    const std::size_t nl = bytes.find('\n');
    // No line end, or only one line, removes the file.
    if (nl == std::string::npos || nl + 1 >= bytes.size()) return ::unlink(path.c_str()) == 0;
    return core::writeFileAtomic(path, std::string_view(bytes).substr(nl + 1));
}

} // namespace ortavis::tracking
