// Recorded streams of real receivers against gpsd's decoding of the same streams (the ".chk"
// files of gpsd's regression suite). Each log carries one receiver quirk; see its header.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "core/language.h"
#include "core/settings.h"
#include "gps/dashboard_labels.h"
#include "gps/gps_state.h"
#include "gps/nmea_parser.h"
#include "gps/receive_state.h"
#include "gps/stream_decoder.h"
#include "support/process_records.h"
#include "support/temp_dir.h"

using namespace ortavis;
using namespace ortavis::gps;
using ortavis::test::readFile;

namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

// A number member of one of gpsd's JSON reports; NaN when missing.
double member(const std::string& json, const std::string& name) {
    const std::size_t p = json.find("\"" + name + "\":");
    if (p == std::string::npos) return NAN;
    return std::strtod(json.c_str() + p + name.size() + 3, nullptr);
}

// gpsd's report after one sentence: position, speed and course at its time.
struct Tpv {
    long ms = -1; // UTC milliseconds of the day; -1 when gpsd reported no time
    double lat = NAN, lon = NAN, speedKmh = NAN, track = NAN;
};

struct Echoed {
    std::string sentence;
    std::vector<Tpv> tpv; // the TPV reports gpsd wrote after this sentence
};

long msOfDay(const std::string& isoTime) {
    // "2014-05-26T08:14:12.000Z"
    const std::size_t t = isoTime.find('T');
    if (t == std::string::npos) return -1;
    const int h = std::stoi(isoTime.substr(t + 1, 2)), m = std::stoi(isoTime.substr(t + 4, 2));
    const double s = std::stod(isoTime.substr(t + 7));
    return std::lround((h * 3600 + m * 60 + s) * 1000);
}

// The sentences gpsd accepted, in order, each with its report.
std::vector<Echoed> readReference(const std::string& path) {
    std::vector<Echoed> r;
    for (const std::string& line : lines(readFile(path))) {
        if (line.rfind("$", 0) == 0) r.push_back({line, {}});
        if (r.empty() || line.find("\"class\":\"TPV\"") == std::string::npos) continue;
        const std::size_t t = line.find("\"time\":\"");
        if (t == std::string::npos) continue;
        Tpv& v = r.back().tpv.emplace_back();
        v.ms = msOfDay(line.substr(t + 8, 30));
        v.lat = member(line, "lat");
        v.lon = member(line, "lon");
        v.speedKmh = member(line, "speed") * 3.6;
        v.track = member(line, "track");
    }
    return r;
}

// What the decoder evaluated: the sentence and the state it left.
struct Decoded {
    std::string sentence;
    bool accepted;
    long ms;
    GpsState state;
};

struct LogCase {
    const char* name;
    const char* quirk;
    bool hasFix = true;
};

// The most sentences one receiver cycle spans in these logs (GSV of several systems).
constexpr std::size_t kCycle = 40;

class ReferenceLog : public ::testing::TestWithParam<LogCase> {
protected:
    // Runs the log through the decoder in chunks of 100 bytes, what a receive tick of 105 ms
    // reads from a receiver at 9600 baud. (Larger chunks would let the receive buffer's cap of
    // 1000 characters drop a sentence that waits behind a receiver's proprietary chatter, which
    // no live receive tick does.) gpsd's test driver skips the comment lines of the log's
    // header; so do we.
    std::vector<Decoded> decode(const std::string& log) {
        std::string stream;
        for (const std::string& line : lines(readFile(log))) {
            if (line.rfind("#", 0) != 0) stream += line + "\r\n";
        }
        std::vector<Decoded> out;
        StreamDecoder decoder([&](const DecodedSentence& d) {
            const long ms = std::lround((d.gpsTime - std::floor(d.gpsTime)) * 86400000);
            out.push_back({std::string(d.sentence), d.accepted, d.hasTime ? ms : -1, gpsState()});
        });
        constexpr std::size_t kTickBytes = 100;
        for (std::size_t i = 0; i < stream.size(); i += kTickBytes) {
            decoder.feed(std::string_view(stream).substr(i, kTickBytes));
        }
        return out;
    }

    // The records the decoder runs on.
    test::ProcessRecords m_records;
};

std::string path(const LogCase& c) {
    return std::string(TEST_DATA_DIR) + "/nmea/" + c.name;
}

// The n-th comma-separated field of a sentence.
std::string field(const std::string& sentence, int n) {
    std::size_t begin = 0;
    for (int i = 0; i < n && begin != std::string::npos; ++i) {
        begin = sentence.find(',', begin);
        if (begin != std::string::npos) ++begin;
    }
    if (begin == std::string::npos) return {};
    return sentence.substr(begin, sentence.find_first_of(",*", begin) - begin);
}

// Half a unit of the last digit a number field carries ("12.1": 0.05).
double halfUnit(const std::string& number) {
    const std::size_t point = number.find('.');
    const int decimals =
        point == std::string::npos ? 0 : static_cast<int>(number.size() - point - 1);
    return 0.5 * std::pow(10.0, -decimals);
}

bool isProprietary(const std::string& s) {
    return s.size() > 1 && s[1] == 'P';
}

} // namespace

TEST_P(ReferenceLog, AcceptsExactlyTheSentencesGpsdAccepts) {
    const std::vector<Decoded> decoded = decode(path(GetParam()));
    std::vector<std::string> accepted;
    for (const Decoded& d : decoded) {
        if (d.accepted) accepted.push_back(d.sentence);
    }
    std::vector<std::string> expected;
    for (const Echoed& e : readReference(path(GetParam()) + ".chk")) {
        if (!isProprietary(e.sentence)) expected.push_back(e.sentence);
    }
    // The last sentence of a stream waits for the next one to begin, as on a live port.
    ASSERT_FALSE(expected.empty());
    if (accepted.size() + 1 == expected.size()) expected.pop_back();
    EXPECT_EQ(accepted, expected) << GetParam().quirk;
}

TEST_P(ReferenceLog, RejectsTheSentencesGpsdMarksBroken) {
    std::multiset<std::string> good;
    for (const Echoed& e : readReference(path(GetParam()) + ".chk")) good.insert(e.sentence);
    std::vector<std::string> broken;
    for (std::string line : lines(readFile(path(GetParam())))) {
        if (line.rfind("$$", 0) == 0) line.erase(0, 1);
        if (line.rfind("$", 0) != 0) continue;
        if (auto it = good.find(line); it != good.end()) {
            good.erase(it);
        } else {
            broken.push_back(line);
        }
    }
    const std::vector<Decoded> decoded = decode(path(GetParam()));
    for (const Decoded& d : decoded) {
        if (!d.accepted) {
            // Each rejected frame is (the beginning of) a broken line of the log.
            bool found = false;
            for (const std::string& b : broken) found = found || b.rfind(d.sentence, 0) == 0;
            EXPECT_TRUE(found) << "rejected a good sentence: " << d.sentence;
            continue;
        }
        for (const std::string& b : broken) {
            EXPECT_NE(d.sentence, b) << "evaluated a broken sentence";
        }
    }
}

TEST_P(ReferenceLog, PositionsSpeedsAndCoursesMatchGpsdAtTheSameTime) {
    std::vector<Echoed> ref;
    for (Echoed& e : readReference(path(GetParam()) + ".chk")) {
        if (!isProprietary(e.sentence)) ref.push_back(std::move(e));
    }
    std::size_t r = 0;
    int positions = 0;
    for (const Decoded& d : decode(path(GetParam()))) {
        if (!d.accepted) continue;
        ASSERT_LT(r, ref.size());
        ASSERT_EQ(d.sentence, ref[r].sentence);
        // gpsd reports an epoch once it has seen enough of it: the first report with the
        // same time at or after this sentence.
        const Tpv* found = nullptr;
        for (std::size_t k = r; k < ref.size() && k < r + kCycle && !found; ++k) {
            for (const Tpv& t : ref[k].tpv) {
                if (t.ms == d.ms) {
                    found = &t;
                    break;
                }
            }
        }
        ++r;
        const GpsState& s = d.state;
        if (!found) continue; // gpsd skipped the epoch (Garmin's GLL runs a second ahead)
        const Tpv& t = *found;
        if (s.PositionSeen && s.FixQuality > 0 && !std::isnan(t.lat)) {
            EXPECT_NEAR(s.Latitude, t.lat, 1e-6) << d.sentence;
            EXPECT_NEAR(s.Longitude, t.lon, 1e-6) << d.sentence;
            ++positions;
        }
        // Speed: the unsmoothed value of this sentence (the program smooths what it shows).
        // The receiver rounds its km/h and knots fields each to their last digit, gpsd writes
        // m/s with three decimals: the sum of these roundings is the tolerance. A VTG km/h
        // field below 1 counts as standing still.
        if (s.VtgSeen && !std::isnan(t.speedKmh)) {
            const bool vtg = s.RawSpeed != 0 && sentenceType(d.sentence) == "VTG";
            const double tolerance = (vtg ? halfUnit(field(d.sentence, 7)) : 0) +
                                     1.852 * halfUnit(field(d.sentence, vtg ? 5 : 7)) + 0.0018;
            if (s.RawSpeed == 0) {
                EXPECT_LT(t.speedKmh, 1 + tolerance) << d.sentence;
            } else {
                EXPECT_NEAR(s.RawSpeed, t.speedKmh, tolerance) << d.sentence;
            }
        }
        // Course: changed only above 3 km/h; gpsd's track carries four decimals.
        if ((s.VtgSeen || s.RmcSeen) && s.Speed > 3 && !std::isnan(t.track)) {
            EXPECT_NEAR(s.Course, t.track, 1e-4) << d.sentence;
        }
    }
    EXPECT_EQ(positions > 0, GetParam().hasFix);
}

// Every epoch for which gpsd reports a position has a position on our side too, whichever
// sentence carried it (GGA, RMC, GLL, GNS).
TEST_P(ReferenceLog, ShowsAPositionForEveryEpochGpsdHasOneFor) {
    std::set<long> gpsd;
    for (const Echoed& e : readReference(path(GetParam()) + ".chk")) {
        for (const Tpv& t : e.tpv) {
            if (t.ms >= 0 && !std::isnan(t.lat)) gpsd.insert(t.ms);
        }
    }
    std::set<long> ours;
    for (const Decoded& d : decode(path(GetParam()))) {
        if (d.accepted && d.state.PositionSeen && d.state.FixQuality > 0) ours.insert(d.ms);
    }
    std::vector<long> missing;
    std::set_difference(gpsd.begin(), gpsd.end(), ours.begin(), ours.end(),
                        std::back_inserter(missing));
    EXPECT_TRUE(missing.empty()) << missing.size() << " of " << gpsd.size()
                                 << " epochs without a position, the first at "
                                 << (missing.empty() ? 0 : missing.front()) << " ms";
}

INSTANTIATE_TEST_SUITE_P(
    Receivers, ReferenceLog,
    ::testing::Values(LogCase{"bu353-glonass.log", "GP and GN talkers mixed, one-digit satellites"},
                      LogCase{"neo-m8n.log", "GN and GL talkers, many GSV, VTG"},
                      LogCase{"nl2008u.log", "GN/GL talkers, TXT sentences"},
                      LogCase{"telit-he910.log", "long run of GGA/RMC/VTG"},
                      LogCase{"firefly-II.log", "checksum failures, empty fix quality"},
                      LogCase{"st-teseo-liv4f.log", "every sentence starts with $$"},
                      LogCase{"triton400.log", "a truncated sentence spliced into the next"},
                      LogCase{"garmin48.log", "old receiver, a broken sentence"},
                      LogCase{"holux-gm-210.log", "partial last sentence, no fix", false},
                      LogCase{"ericsson-gru04.log", "position in GNS and GLL, GGA rarely"}),
    [](const auto& info) {
        std::string n = info.param.name;
        n = n.substr(0, n.find('.'));
        for (char& c : n) {
            if (c == '-') c = '_';
        }
        return n;
    });
