#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One RDS group as a TMC receiver frame or a capture gives it, and the fields that the program
// takes from its blocks (IEC 62106; TMC in group 8A after ISO 14819-1). Bits are numbered as in
// the standard: bit 15 is the most significant bit of a block.
namespace ortavis::tmc {

struct RdsGroup {
    std::uint16_t pi = 0;
    std::uint16_t b = 0;
    std::uint16_t c = 0;
    std::uint16_t d = 0;
    // A capture can miss blocks; a receiver frame always carries all four.
    bool hasB = true;
    bool hasC = true;
    bool hasD = true;

    int type() const { return b >> 12; }                // 0 to 15
    bool versionB() const { return (b >> 11) & 1; }     // B groups carry the PI again in block C
    int programmeType() const { return (b >> 5) & 31; } // PTY
    int countryCode() const { return pi >> 12; }
    // "8A", "2B", ...
    std::string typeName() const;
};

// The ten characters of a receiver frame, "?" b2..b9 "?": PI, block B, C, D, high byte first.
// None when the text is not ten characters between two marks.
std::optional<RdsGroup> groupFromFrame(std::string_view frame);
std::string frameFromGroup(const RdsGroup& g);

// The receiver reports its tuned frequency: b4 is "F", "f" or "s" and the PI bytes are 0 (a
// frame of a station with these B-block bits carries a PI). The frequency byte b5 counts 0.1 MHz
// above 87.5 MHz.
bool isFrequencyReport(std::string_view frame);
int reportedFrequency(std::string_view frame); // in 0.1 MHz, 875 = 87.5 MHz

// Group 4A: the station's clock, UTC, with its local offset.
struct RdsClock {
    std::chrono::sys_seconds utc;
    int offsetHalfHours = 0;
    std::chrono::sys_seconds local() const {
        return utc + std::chrono::minutes(30 * offsetHalfHours);
    }
};
// None for another group, a missing block, an hour above 23 or a minute above 59, or a year
// not after 1990 and not before latestYear.
std::optional<RdsClock> decodeClock(const RdsGroup& g, int latestYear);

// Group 3A announcing TMC (variant 0, AID CD46 or CD47): the location table number; 0 means the
// messages are encrypted.
std::optional<int> decodeTmcSystemInfo(const RdsGroup& g);

// Group 0A/0B: two characters of the programme service name at position 0, 2, 4 or 6.
struct PsSegment {
    int position = 0;
    char chars[2]{};
};
std::optional<PsSegment> decodePsSegment(const RdsGroup& g);

// Group 2A: four characters at 4 x address (version A only: 2B carries 32 characters in
// another layout). The A/B flag changes when the station starts a new text.
struct RadioTextSegment {
    int address = 0;
    bool abFlag = false;
    char chars[4]{};
};
std::optional<RadioTextSegment> decodeRadioTextSegment(const RdsGroup& g);

// Group 8A, the TMC message groups (ISO 14819-1).
struct TmcGroup {
    enum Kind {
        Tuning,     // T bit set: tuning information, no message
        Single,     // a whole message in one group
        First,      // the first group of a multi-group message
        Subsequent, // a further group of a multi-group message
    };
    Kind kind = Tuning;
    int continuityIndex = 0; // multi-group messages
    // Single and first groups.
    int duration = 0; // single group: duration code 0 to 7
    bool diversion = false;
    int direction = 0;
    int extent = 0;
    int event = 0;
    int location = 0;
    // Subsequent groups.
    bool secondGroup = false;
    int sequence = 0;       // group sequence indicator: groups still to follow
    std::uint32_t data = 0; // the 28 free-format bits, C bits 11..0 then block D
};
std::optional<TmcGroup> decodeTmcGroup(const RdsGroup& g);

std::string hex4(unsigned value);
std::string hex2(unsigned value);

} // namespace ortavis::tmc
