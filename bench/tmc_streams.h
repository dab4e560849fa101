// The receiver streams the TMC benchmarks run: a long generated log of a German station with TMC
// on the shipped location table, received with the quirks of real reception, and the demo
// receiver's three stations one after the other. Both feed the live path: frames cut out of the
// receive buffer between GGA sentences and handed to TMC_Auswerten, with the program's clock at
// each group's time of reception.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "gps/receive_buffer.h"
#include "ortavis_paths.h"
#include "rds_log_generator.h"
#include "tmc/rds_stream.h"
#include "tmc/tmc_decoder.h"
#include "tmc/tmc_stations.h"

namespace ortavis::bench {

struct TimedGroup {
    tmc::RdsGroup group;
    std::int64_t atMs = 0; // since the stream's start
};

struct RdsStream {
    std::string name;
    std::vector<TimedGroup> groups;
};

// A German station on our table (LTN 1) with messages along the roads of the table: single
// groups of every family, multi-group messages with lengths, speed limits, stop times and
// diversions, extents that walk the Landstrasse and the urban streets, a country-wide warning.
// Every (location, direction, update class) is a message of its own, as on a busy day.
inline test::StationScript germanStation() {
    test::StationScript s;
    s.pi = 0xD3A1;
    s.ps = "RHEIN FM";
    s.rt = "Rhein FM - Verkehr im Rheintal und in Liechtenstein";
    s.ltn = 1;
    s.tuningGroups = true;
    s.clockUtc = std::chrono::sys_days(std::chrono::year(2015) / 7 / 16) + std::chrono::hours(6);
    // Event, location, direction, extent, duration code (continuity index of a multi-group
    // message), diversion advice, free-format data.
    const auto add = [&s](int event, int location, int direction, int extent, int duration,
                          bool diversion = false, std::vector<std::uint32_t> freeFormat = {}) {
        test::ScriptedMessage m;
        m.event = event;
        m.location = location;
        m.direction = direction;
        m.extent = extent;
        m.duration = duration;
        m.continuityIndex = duration;
        m.diversion = diversion;
        m.freeFormat = std::move(freeFormat);
        s.messages.push_back(std::move(m));
    };
    add(101, 1002, 1, 1, 2);
    add(108, 1004, 1, 2, 1);
    add(115, 1006, 0, 3, 2);
    add(201, 1006, 1, 1, 3, true);
    add(214, 1102, 0, 0, 0);
    add(241, 1005, 0, 2, 1);
    add(401, 1203, 0, 1, 5);
    add(500, 1302, 1, 1, 6);
    add(514, 1402, 0, 2, 0);
    add(735, 1412, 1, 3, 7, true);
    add(802, 1303, 0, 0, 7);
    add(901, 1003, 0, 0, 1);
    add(1001, 310, 0, 0, 2);
    add(1006, 300, 0, 0, 3);
    add(1155, 1, 0, 0, 4);
    add(1305, 313, 0, 0, 2);
    add(1450, 301, 0, 0, 5);
    add(1476, 1005, 1, 0, 0);
    add(1509, 1404, 0, 3, 0);
    add(1804, 1414, 1, 1, 2);
    add(70, 1007, 0, 6, 1);
    add(1, 1415, 0, 4, 1);
    // Roadworks in the tunnel: 1 km, 40 km/h, until 19:00.
    add(701, 1202, 0, 0, 2, true,
        test::FreeFormatWriter().label(2, 1).label(3, 8).label(8, 68).groups());
    // A jam of 3 km with stop-and-go, 80 km/h, until 17:00, a diversion advised.
    add(2, 1001, 0, 4, 3, true,
        test::FreeFormatWriter().label(2, 3).label(3, 16).label(8, 60).label(1, 5).groups());
    // An accident with a further event and the diversion over the urban streets.
    add(335, 1413, 1, 2, 4, true, test::FreeFormatWriter().label(9, 401).label(10, 1401).groups());
    return s;
}

// `count` groups of the German station, received with lost groups (a block the receiver could
// not correct: it sends no frame), repeated groups and neighbours out of order, stamped at 11.4
// groups a second.
inline RdsStream generatedStream(std::size_t count) {
    const test::StationScript s = germanStation();
    test::Reception r;
    r.missingBlock = 0.02;
    r.repeated = 0.05;
    r.swapped = 0.02;
    std::vector<tmc::RdsGroup> sent =
        test::stationGroups(s, static_cast<int>(count * 10 / 114 + 60));
    const std::string log = test::spyLog(sent, r);
    RdsStream out{"generated", {}};
    std::size_t from = 0;
    for (std::size_t to = log.find('\n'); to != std::string::npos && out.groups.size() < count;
         from = to + 1, to = log.find('\n', from)) {
        const auto line = tmc::parseSpyLine(std::string_view(log).substr(from, to - from));
        if (!line || !line->group.hasB || !line->group.hasC || !line->group.hasD) continue;
        const auto at = static_cast<std::int64_t>(out.groups.size()) * 10000 / 114;
        out.groups.push_back({line->group, at});
    }
    return out;
}

// The demo receiver's stations in turn, as a search tunes through them: the Austrian, the
// encrypted and the German one, each at the pace of its log's time stamps.
inline RdsStream demoStream() {
    RdsStream out{"demo", {}};
    std::int64_t offset = 0;
    for (const char* file : {"1008.spy", "1011.spy", "1014.spy"}) {
        std::ifstream in(std::string(ORTAVIS_SOURCE_DATA_DIR) + "/Demo/tmc/" + file);
        std::optional<std::int64_t> first;
        std::int64_t last = 0;
        for (std::string line; std::getline(in, line);) {
            const auto s = tmc::parseSpyLine(line);
            if (!s || !s->stampMs) continue;
            if (!first) first = *s->stampMs;
            last = offset + *s->stampMs - *first;
            out.groups.push_back({s->group, last});
        }
        offset = last + 1000;
    }
    return out;
}

// The receive buffer as the evaluation sees it: the frames of about a quarter of a second (one
// evaluation tick) and a GGA sentence after every ten frames, the program's clock at the time
// of the last group. Each cut frame goes to TMC_Auswerten. The receiver starts with fresh station slots and installs its own clock
// (the drive's morning) for as long as it lives.
class LiveReceiver {
public:
    LiveReceiver() : m_clock(kDriveStart) {
        tmc::tmcStations() = tmc::TmcStations{};
        core::setClock(&m_clock);
    }
    ~LiveReceiver() { core::setClock(nullptr); }
    LiveReceiver(const LiveReceiver&) = delete;
    LiveReceiver& operator=(const LiveReceiver&) = delete;

    void run(const std::vector<TimedGroup>& groups) {
        const std::int64_t start = m_clock.tickMs();
        std::int64_t tickStart = -kEvaluationMs;
        for (std::size_t i = 0; i < groups.size(); ++i) {
            m_buffer += tmc::frameFromGroup(groups[i].group);
            if (i % 10 == 9) m_buffer += kGga;
            if (groups[i].atMs - tickStart < kEvaluationMs && i + 1 < groups.size()) continue;
            tickStart = groups[i].atMs;
            m_clock.advanceMs(std::max<std::int64_t>(0, start + tickStart - m_clock.tickMs()));
            evaluate();
        }
    }

private:
    static constexpr std::int64_t kEvaluationMs = 250;
    static constexpr const char* kGga =
        "$GPGGA,120000.00,4709.000,N,00931.000,E,1,5,1.2,450.0,M,47.0,M,,*5C\r\n";
    static constexpr auto kDriveStart = std::chrono::sys_days(std::chrono::year(2015) / 7 / 16) +
                                        std::chrono::hours(6) + std::chrono::minutes(42);

    void evaluate() {
        for (const std::string& f : gps::cutTmcFrames(m_buffer)) tmc::TMC_Auswerten(f, 0);
        // The sentences go as the evaluation takes them; their framing is the NMEA parser's
        // cost, not the TMC decoding's. What is left after the cutting is sentences and at most
        // one frame still arriving at the end.
        const std::size_t end = m_buffer.rfind('\n', m_buffer.find('?'));
        if (end != std::string::npos) m_buffer.erase(0, end + 1);
    }

    core::ManualClock m_clock;
    std::string m_buffer;
};

} // namespace ortavis::bench
