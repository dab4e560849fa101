/*
 * Plays a tuner that replays recorded RDS groups: load maps each frequency to its groups per
 * second, command reads what the reader sends and sets the tuned frequency, and frames turns the
 * tuned station's groups for one second into frames. interleave then spreads those frames between
 * the NMEA sentences of that second.
 */
#include "fm_tuner.h"

#include <filesystem>
#include <fstream>

#include "tmc/rds_stream.h"

namespace ortavis::demo {

namespace {

constexpr int kLowest = 875;
constexpr int kHighest = 1080;

// The reply carries the frequency as its offset from kLowest in one byte; the range check in load
// keeps that offset between 0 and 205.
std::string frequencyReport(int frequency) {
    std::string f = "?";
    f += '\0';
    f += '\0';
    f += 'F';
    f += static_cast<char>(frequency - kLowest);
    f += std::string(4, '\0');
    f += '?';
    return f;
}

} // namespace

bool FmTuner::load(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() != ".spy") continue;
        int frequency = 0;
        try {
            // A file whose name is not a number is skipped, as is a frequency outside kLowest to
            // kHighest.
            frequency = std::stoi(entry.path().stem().string());
        } catch (...) {
            continue;
        }
        if (frequency < kLowest || frequency > kHighest) continue;
        std::ifstream in(entry.path());
        Station station;
        std::optional<std::int64_t> first;
        std::string line;
        while (std::getline(in, line)) {
            const auto spy = tmc::parseSpyLine(line);
            if (!spy || !spy->stampMs || !spy->hasPi) continue;
            const tmc::RdsGroup& g = spy->group;
            if (!g.hasB || !g.hasC || !g.hasD) continue; // a receiver passes whole groups only
            if (!first) first = spy->stampMs;
            // Groups are bucketed by whole seconds since the first stamped group; seconds without
            // groups stay empty, and reading stops past 24 hours.
            const auto second = static_cast<std::size_t>((*spy->stampMs - *first) / 1000);
            if (second > 24 * 3600) break;
            if (station.seconds.size() <= second) station.seconds.resize(second + 1);
            station.seconds[second].push_back(spy->group);
        }
        // A later file for the same frequency replaces an earlier one.
        if (!station.seconds.empty()) m_stations[frequency] = std::move(station);
    }
    return !m_stations.empty();
}

std::string FmTuner::command(std::string_view bytes) {
    m_input += bytes;
    std::string answer;
    // The modem probe "\rATV1Q0" is no command of the tuner.
    if (const auto at = m_input.find("ATV1Q0"); at != std::string::npos) {
        answer += std::string("Err\0\0?", 6);
        m_input.erase(0, at + 6);
    }
    // A command is 0xFF and four bytes; an incomplete one stays buffered until a later call brings
    // the rest.
    for (std::size_t at = m_input.find('\xFF'); at != std::string::npos && at + 5 <= m_input.size();
         at = m_input.find('\xFF')) {
        const std::string c = m_input.substr(at + 1, 4);
        m_input.erase(0, at + 5);
        if ((c[0] == 'F' && c[2] == 'x' && c[3] == 'F') ||
            (c[0] == 's' && c[2] == 5 && c[3] == 's')) {
            // The second command byte is the offset from kLowest, so 12 tunes to 887.
            m_tuned = kLowest + static_cast<unsigned char>(c[1]);
            answer += frequencyReport(m_tuned);
        } else if (c == "SxxS") {
            m_tuned = 0;
        }
    }
    if (m_input.size() > 64) m_input.erase(0, m_input.size() - 64);
    return answer;
}

std::vector<std::string> FmTuner::frames(std::size_t second) const {
    std::vector<std::string> out;
    // Untuned (0) or a frequency without a recording gives no frames; the recording wraps, so any
    // second is valid.
    const auto it = m_stations.find(m_tuned);
    if (it == m_stations.end()) return out;
    const auto& seconds = it->second.seconds;
    for (const tmc::RdsGroup& g : seconds[second % seconds.size()])
        out.push_back(tmc::frameFromGroup(g));
    return out;
}

std::string interleave(const std::string& sentences, const std::vector<std::string>& frames) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < sentences.size();) {
        const auto end = sentences.find('\n', at);
        const auto stop = end == std::string::npos ? sentences.size() : end + 1;
        lines.push_back(sentences.substr(at, stop - at));
        at = stop;
    }
    std::string out;
    std::size_t next = 0;
    const std::size_t gaps = lines.size() + 1;
    for (std::size_t i = 0; i <= lines.size(); ++i) {
        // Frames go between sentences, never into one.
        const std::size_t due = frames.size() * (i + 1) / gaps;
        for (; next < due; ++next) out += frames[next];
        if (i < lines.size()) out += lines[i];
    }
    return out;
}

} // namespace ortavis::demo
