#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tmc/rds_group.h"

// Writes the RDS groups of made-up stations and RDS Spy logs of them with the quirks of real
// reception, for the tests and the benchmark.
namespace ortavis::test {

// The receiver frame of a group with all four blocks.
std::string rdsFrame(std::uint16_t pi, std::uint16_t b, std::uint16_t c, std::uint16_t d);

// Free-format data as a station packs it: labels with their data bits, in groups of 28 bits.
class FreeFormatWriter {
public:
    FreeFormatWriter& label(int label, int value);
    std::vector<std::uint32_t> groups() const;

private:
    void put(int value, int bits);
    std::vector<unsigned> m_bits;
};

struct ScriptedMessage {
    int event = 0;
    int location = 0;
    int extent = 0;
    int direction = 0;
    int duration = 0; // single group: duration code
    bool diversion = false;
    // Free-format groups (28 bits each) make it a multi-group message.
    std::vector<std::uint32_t> freeFormat;
    int continuityIndex = 1;
};

struct StationScript {
    std::uint16_t pi = 0xD301;
    std::string ps = "ORTAVIS "; // RDS character set, eight characters
    std::string rt;              // RDS character set, up to 64 characters
    int pty = 10;
    std::optional<int> ltn; // 3A groups with this table number (0 = encrypted)
    std::optional<std::chrono::sys_seconds> clockUtc; // 4A at the start of each minute
    int offsetHalfHours = 4;
    std::vector<ScriptedMessage> messages;
    bool tuningGroups = false; // 8A groups with the T bit, as German stations send
};

// About `seconds` of the station's groups, 11.4 a second.
std::vector<tmc::RdsGroup> stationGroups(const StationScript& s, int seconds);

struct Reception {
    unsigned seed = 1;
    double missingBlock = 0; // share of groups with one block lost
    double repeated = 0;     // share of groups received twice
    double swapped = 0;      // share of neighbouring groups received in the wrong order
};
// The log lines (no time stamps) with a header line and a comment, as RDS Spy writes them.
std::string spyLog(const std::vector<tmc::RdsGroup>& groups, const Reception& r,
                   int frequency = 1013);

} // namespace ortavis::test
