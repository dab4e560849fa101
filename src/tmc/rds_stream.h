#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tmc/rds_group.h"
#include "tmc/tmc_message.h"
#include "tmc/tmc_stations.h"

// Decodes a recorded stream of RDS groups the way the live receiver does (the same group
// decoding, radio text buffer and multi-group assembly), for every station and country: the
// counterpart of the NMEA stream decoder, behind `ortavis-rds` and the tests.
namespace ortavis::tmc {

struct DecodedGroup {
    RdsGroup group;
    bool hasPi = true;
    std::int64_t tickMs = 0;
    std::optional<std::string> ps; // Windows-1252, once all four segments are in
    std::optional<std::string> rt; // a complete radio text, Windows-1252
    std::optional<RdsClock> clock;
    std::optional<int> ltn;            // from group 3A; 0 = encrypted
    std::optional<TmcMessage> message; // a complete TMC message
};

// One line of an RDS Spy log: four blocks as 4-digit hex ("----" for a missing block),
// optionally followed by "@yyyy/mm/dd hh:mm:ss.ss". Header and comment lines give none.
struct SpyLine {
    RdsGroup group;
    bool hasPi = true;
    std::optional<std::int64_t> stampMs; // milliseconds since 1970 (UTC) when stamped
};
std::optional<SpyLine> parseSpyLine(std::string_view line);
// The line as RDS Spy writes it (without a time stamp).
std::string spyLine(const RdsGroup& g);

class RdsStreamDecoder {
public:
    using Sink = std::function<void(const DecodedGroup&)>;
    explicit RdsStreamDecoder(Sink sink) : m_sink(std::move(sink)) {}

    // A group received at the tick; without a tick, one group time (about 88 ms) after the
    // previous one, as a station sends 11.4 groups a second.
    void group(const RdsGroup& g, bool hasPi = true, std::optional<std::int64_t> tickMs = {});
    void spyLine(std::string_view line);
    void frame(std::string_view frame); // a receiver frame "?" + 8 bytes + "?"

    // Latest year a station clock may show; the default lets any clock after 1990 through.
    void setLatestClockYear(int year) { m_latestYear = year; }

private:
    void newStation(std::uint16_t pi);

    Sink m_sink;
    std::int64_t m_tick = 0;
    std::optional<std::int64_t> m_firstStamp;
    int m_latestYear = 2100;
    std::uint16_t m_pi = 0;
    std::string m_ps = std::string(8, ' ');
    unsigned m_psSegments = 0;
    RadioTextBuffer m_text;
    MultiGroupAssembler m_multiGroup;
};

// The decoded group as one JSON object: pi, group, ps, rt, clock, ltn, encrypted, tmc. A
// describer adds "text" to the TMC object.
using MessageDescriber = std::function<std::string(const TmcMessage&)>;
std::string toJson(const DecodedGroup& d, const MessageDescriber& describe = {});

} // namespace ortavis::tmc
