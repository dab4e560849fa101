// The shipped demo drive is what a new user sees first: it must look like a real receiver on a
// real drive through Liechtenstein, or the dashboard shows nonsense.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gps/receive_buffer.h"

namespace {

// Loads the shipped NMEA demo drive once, keeps every raw line and folds the RMC, GGA and GSV
// sentences into one record per second, then checks the drive's timing, sentence format,
// positions, speeds, altitude, fix losses and satellites. Each RMC opens a new second and the GGA
// and GSV sentences after it fill that same record. The other helpers split a sentence into
// fields, convert NMEA angles and times, and measure the distance between two fixes.
std::vector<std::string> fields(const std::string& sentence) {
    // Takes the text between '$' and '*'; field 0 is the talker and type, so f[1] is the first
    // data field. Without a '*' the length wraps to a huge value and substr keeps the rest of the
    // line.
    const std::string body = sentence.substr(1, sentence.find('*') - 1);
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = body.find(',', start);
        // Empty fields between two commas are kept as empty strings, so field positions stay
        // fixed; at the last field find gives npos and substr takes the rest.
        out.push_back(body.substr(start, comma - start));
        if (comma == std::string::npos) return out;
        start = comma + 1;
    }
}

double degrees(const std::string& value, int degreeDigits) {
    // Splits ddmm.mmmm after the degree digits: "4710.0000" with 2 gives 47 + 10/60 = 47.1667;
    // longitudes use 3 degree digits.
    return std::stod(value.substr(0, degreeDigits)) + std::stod(value.substr(degreeDigits)) / 60;
}

int secondsOfDay(const std::string& time) {
    // "081502" gives 8*3600 + 15*60 + 2 = 29702; any fractional seconds after the sixth digit are
    // ignored.
    return std::stoi(time.substr(0, 2)) * 3600 + std::stoi(time.substr(2, 2)) * 60 +
           std::stoi(time.substr(4, 2));
}

// One second of the drive, as its sentences tell it.
struct Second {
    int time = -1;    // seconds of the day
    bool fix = false; // GGA quality above 0
    bool rmcValid = false;
    bool positionEmpty = true;
    double lat = 0, lon = 0, altitude = 0, kmh = 0, hdop = 0;
    int used = 0;
    std::map<int, int> snrByPrn; // the satellites shown in GSV
};

struct Drive {
    std::vector<std::string> lines;
    std::vector<Second> seconds;
};

const Drive& drive() {
    // A function-local static, so the file is parsed once and shared by all tests.
    static const Drive d = [] {
        Drive d;
        // Binary mode keeps the "\r\n" endings that the sentence test checks.
        std::ifstream in(DEMO_DRIVE_FILE, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        for (std::size_t start = 0; start < bytes.size();) {
            std::size_t end = bytes.find('\n', start);
            // Each line keeps its '\n'; a last line without one is still taken whole.
            end = end == std::string::npos ? bytes.size() : end + 1;
            d.lines.push_back(bytes.substr(start, end - start));
            start = end;
        }
        for (const std::string& line : d.lines) {
            // Skips lines too short to hold "$GP" plus a type and lines not starting with '$'.
            if (line.size() < 7 || line[0] != '$') continue;
            const std::string type = line.substr(3, 3);
            const std::vector<std::string> f = fields(line);
            if (type == "RMC") {
                d.seconds.emplace_back();
                Second& s = d.seconds.back();
                s.time = secondsOfDay(f[1]);
                s.rmcValid = f[2] == "A";
                // Speed over ground in knots times 1.852 gives km/h: 10 knots is 18.52 km/h.
                if (!f[7].empty()) s.kmh = std::stod(f[7]) * 1.852;
            } else if (d.seconds.empty()) {
                // GGA or GSV before the first RMC has no second to fill and is dropped.
                continue;
            } else if (type == "GGA") {
                Second& s = d.seconds.back();
                s.fix = !f[6].empty() && f[6] != "0";
                s.positionEmpty = f[2].empty() && f[4].empty();
                if (!s.positionEmpty) {
                    s.lat = degrees(f[2], 2) * (f[3] == "S" ? -1 : 1);
                    s.lon = degrees(f[4], 3) * (f[5] == "W" ? -1 : 1);
                }
                if (!f[9].empty()) s.altitude = std::stod(f[9]);
                s.used = f[7].empty() ? 0 : std::stoi(f[7]);
                // An empty HDOP counts as 99.99, a value no real fix reaches.
                s.hdop = f[8].empty() ? 99.99 : std::stod(f[8]);
            } else if (type == "GSV") {
                // Satellites come in groups of four fields from field 4 on (PRN, elevation,
                // azimuth, SNR); the bound takes only whole groups, and an empty SNR becomes 0,
                // meaning not heard.
                for (std::size_t i = 4; i + 3 < f.size(); i += 4)
                    d.seconds.back().snrByPrn[std::stoi(f[i])] =
                        f[i + 3].empty() ? 0 : std::stoi(f[i + 3]);
            }
        }
        return d;
    }();
    return d;
}

// Metres between two positions (a sphere is close enough over a few metres).
double metres(double lat1, double lon1, double lat2, double lon2) {
    const double k = M_PI / 180;
    // Longitude degrees shrink by the cosine of the mean latitude: at 47° a step of 0.00001° is
    // about 0.76 m east-west against 1.11 m north-south.
    const double x = (lon2 - lon1) * k * std::cos((lat1 + lat2) / 2 * k);
    const double y = (lat2 - lat1) * k;
    return 6371000 * std::hypot(x, y);
}

TEST(DemoDrive, LastsAtLeastTwentyMinutesOfGpsTimeOneSecondAfterTheOther) {
    const auto& s = drive().seconds;
    ASSERT_GE(s.size(), 1200u);
    for (std::size_t i = 1; i < s.size(); ++i)
        ASSERT_EQ((s[i].time - s[i - 1].time + 86400) % 86400, 1) << "after second " << i;
}

TEST(DemoDrive, EverySentenceIsWholeWithItsChecksumAndCrLf) {
    const std::set<std::string> expected{"GGA", "RMC", "VTG", "GSV"};
    std::set<std::string> seen;
    for (const std::string& line : drive().lines) {
        ASSERT_GE(line.size(), 10u) << line;
        EXPECT_EQ(line.substr(0, 3), "$GP") << line;
        ASSERT_EQ(line.substr(line.size() - 2), "\r\n") << line;
        const std::string sentence = line.substr(0, line.size() - 2);
        // Length is checked without the trailing CR LF.
        EXPECT_LE(sentence.size(), 82u) << line;
        EXPECT_TRUE(ortavis::gps::checksumMatches(sentence)) << line;
        seen.insert(line.substr(3, 3));
    }
    EXPECT_EQ(seen, expected);
}

TEST(DemoDrive, FixesLieInLiechtensteinAndMoveAsFastAsTheyClaim) {
    const auto& s = drive().seconds;
    int compared = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!s[i].fix) continue;
        EXPECT_TRUE(s[i].lat > 47.04 && s[i].lat < 47.28 && s[i].lon > 9.47 && s[i].lon < 9.64)
            << "second " << i << ": " << s[i].lat << " " << s[i].lon;
        if (i == 0 || !s[i - 1].fix) continue;
        const double moved = metres(s[i - 1].lat, s[i - 1].lon, s[i].lat, s[i].lon);
        // Mean of both speeds in m/s is the distance expected in one second; at 72 km/h that is 20
        // m with a tolerance of 4 m.
        const double claimed = (s[i - 1].kmh + s[i].kmh) / 2 / 3.6;
        EXPECT_NEAR(moved, claimed, 2.0 + 0.1 * claimed) << "second " << i;
        ++compared;
    }
    EXPECT_GT(compared, 1000);
}

TEST(DemoDrive, SpeedsStayPlausibleAndTheCarStopsOnTheWay) {
    const auto& s = drive().seconds;
    double top = 0;
    int longestStandMidway = 0;
    int stand = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        top = std::max(top, s[i].kmh);
        if (i > 0 && s[i].fix && s[i - 1].fix) {
            EXPECT_LE(std::abs(s[i].kmh - s[i - 1].kmh), 15.0) << "second " << i;
        }
        // Counts consecutive seconds with a fix below 1 km/h; any other second restarts the count.
        stand = s[i].fix && s[i].kmh < 1 ? stand + 1 : 0;
        // Only stands seen after the first and before the last 120 seconds count, so the start and
        // end of the drive do not satisfy the check.
        if (i > 120 && i + 120 < s.size()) longestStandMidway = std::max(longestStandMidway, stand);
    }
    EXPECT_LE(top, 130.0);
    EXPECT_GT(top, 60.0);              // the Landstrasse between the villages
    EXPECT_GE(longestStandMidway, 10); // a red light or the turn at Steg
}

TEST(DemoDrive, AltitudeClimbsFromTheValleyToTheTunnel) {
    double low = 1e9, high = -1e9;
    for (const Second& s : drive().seconds) {
        if (!s.fix) continue;
        low = std::min(low, s.altitude);
        high = std::max(high, s.altitude);
    }
    EXPECT_LT(low, 500.0);
    EXPECT_GT(high, 1200.0);
}

TEST(DemoDrive, StartsWithoutAFixLosesItInTheTunnelAndFindsItAgain) {
    const auto& s = drive().seconds;
    std::size_t first = 0;
    while (first < s.size() && !s[first].fix) ++first;
    EXPECT_GE(first, 2u); // a few seconds to the first fix
    EXPECT_LE(first, 30u);
    // Every second says the same about the fix in GGA and RMC, and without one the position
    // fields are empty.
    for (const Second& sec : s) {
        EXPECT_EQ(sec.fix, sec.rmcValid);
        EXPECT_EQ(sec.fix, !sec.positionEmpty);
    }
    int longestLoss = 0, loss = 0, lossesFollowedByFix = 0;
    for (std::size_t i = first; i < s.size(); ++i) {
        if (!s[i].fix) {
            ++loss;
            continue;
        }
        // A fix after at least 20 unfixed seconds ends a long loss; s[i - loss / 2] is its middle
        // second, e.g. loss 30 at i = 500 checks 485. A loss still open at the end is never
        // counted.
        if (loss >= 20) {
            ++lossesFollowedByFix;
            // deep in the tunnel no satellite is heard
            for (const auto& [prn, snr] : s[i - loss / 2].snrByPrn) {
                EXPECT_EQ(snr, 0) << prn;
            }
        }
        longestLoss = std::max(longestLoss, loss);
        loss = 0;
    }
    EXPECT_GE(longestLoss, 20);
    EXPECT_GE(lossesFollowedByFix, 1);
}

TEST(DemoDrive, SatellitesComeAndGoAndTheFixFollowsThem) {
    const auto& s = drive().seconds;
    std::set<int> shownAtStart, shownAtEnd;
    for (const auto& [prn, snr] : s.front().snrByPrn) shownAtStart.insert(prn);
    for (const auto& [prn, snr] : s.back().snrByPrn) shownAtEnd.insert(prn);
    EXPECT_NE(shownAtStart, shownAtEnd); // some rise, some set

    std::map<int, std::vector<double>> hdopByUsed;
    int changes = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        int heard = 0;
        for (const auto& [prn, snr] : s[i].snrByPrn) heard += snr > 0;
        // Satellites used in the fix can only be ones heard with a nonzero SNR.
        EXPECT_LE(s[i].used, heard) << "second " << i;
        EXPECT_LE(s[i].snrByPrn.size(), 12u);
        if (!s[i].fix) continue;
        EXPECT_GE(s[i].used, 4);
        hdopByUsed[s[i].used].push_back(s[i].hdop);
        if (i > 0 && s[i - 1].fix && s[i - 1].used != s[i].used) ++changes;
    }
    EXPECT_GT(changes, 10);
    ASSERT_GE(hdopByUsed.size(), 3u);
    // fewer satellites, worse geometry: the mean HDOP falls as the count rises
    auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (double x : v) sum += x;
        return sum / v.size();
    };
    // The map is ordered by count, so begin holds the fewest satellites used and rbegin the most.
    EXPECT_GT(mean(hdopByUsed.begin()->second), mean(hdopByUsed.rbegin()->second));
}

} // namespace
