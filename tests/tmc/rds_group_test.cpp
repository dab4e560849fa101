/*
 * Tests the RDS decoding functions on hand-built groups: framing a group as a 10-byte string and
 * back, telling receiver frequency reports from real groups, 4A clock times, 3A TMC system
 * information, 0A PS positions, 8A TMC groups, the RDS character set mapped to Windows-1252, and
 * RadioTextBuffer assembling radio text. group() sets the four raw blocks, and clockGroup() packs
 * a date and time in the 4A bit layout, so each case gives its blocks in hex next to the values it
 * must decode to. Each parameterised suite names its tests after the case's name field.
 */
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "tmc/rds_charset.h"
#include "tmc/rds_group.h"
#include "tmc/tmc_stations.h"

using namespace ortavis::tmc;
using namespace std::chrono;

namespace {

RdsGroup group(std::uint16_t pi, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
    RdsGroup g;
    g.pi = pi;
    g.b = b;
    g.c = c;
    g.d = d;
    return g;
}

// Group 4A for a modified Julian day, UTC hour and minute, and an offset in half hours.
RdsGroup clockGroup(long mjd, int hour, int minute, int offset) {
    const int sign = offset < 0 ? 0x20 : 0;
    return group(
        0xD301, static_cast<std::uint16_t>(0x4000 | (mjd >> 15)),
        static_cast<std::uint16_t>((mjd & 0x7FFF) << 1 | (hour >> 4)),
        static_cast<std::uint16_t>((hour & 15) << 12 | minute << 6 | sign | std::abs(offset)));
}

// 16 July 2015, the date every valid StationClock case must decode to.
constexpr long kMjd2015_07_16 = 57219;

} // namespace

TEST(RdsGroup, FrameCarriesPiAndBlocksHighByteFirst) {
    // The frame is '?', then PI, B, C and D each high byte first, then '?'. typeName reads "8A"
    // from B's top nibble 8 and its clear version bit.
    const RdsGroup g = group(0xD301, 0x8405, 0xC852, 0x2550);
    const std::string frame = frameFromGroup(g);
    ASSERT_EQ(frame.size(), 10u);
    EXPECT_EQ(frame, std::string("?\xD3\x01\x84\x05\xC8\x52\x25\x50?", 10));
    const auto back = groupFromFrame(frame);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pi, 0xD301);
    EXPECT_EQ(back->d, 0x2550);
    EXPECT_EQ(back->typeName(), "8A");
    // Nine characters are not a frame.
    EXPECT_FALSE(groupFromFrame("?12345678"));
}

struct ReportCase {
    const char* name;
    std::string frame;
    bool report;
};
class FrequencyReport : public ::testing::TestWithParam<ReportCase> {};
// The last two cases start with the same letters as reports but carry a real PI, so the letter
// alone must not make a report.
TEST_P(FrequencyReport, OnlyWithoutPi) {
    EXPECT_EQ(isFrequencyReport(GetParam().frame), GetParam().report);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, FrequencyReport,
    ::testing::Values(ReportCase{"ReceiverAnswer", std::string("?\0\0F\x8A\x01U\0\0?", 10), true},
                      ReportCase{"NormalisedShortForm", "?  F\x8A    ?", true},
                      ReportCase{"RdsModule", std::string("?\0\0s\x10\x01U\0\0?", 10), true},
                      // 4A with TP and PTY 16 to 23 starts with "F"; 7A with PTY 24 to 31 with "s".
                      ReportCase{"ClockGroupWithTp",
                                 std::string("?\xD3\x01\x46\x12\x34\x56\x78\x9A?", 10), false},
                      ReportCase{"Group7A", std::string("?\xD3\x01s\x12\x34\x56\x78\x9A?", 10),
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RdsGroup, FrequencyByteCountsFromTheBandsBottom) {
    EXPECT_EQ(reportedFrequency("?  F\x8A    ?"), 1013); // 138 -> 101.3 MHz
}

struct ClockCase {
    const char* name;
    RdsGroup group;
    bool valid;
    int localHour;
};
class StationClock : public ::testing::TestWithParam<ClockCase> {};
// local() adds the offset in half hours: 12 UTC with +4 gives 14, and with -2 gives 11.
TEST_P(StationClock, DecodesOrRefuses) {
    const auto c = decodeClock(GetParam().group, 2030);
    ASSERT_EQ(c.has_value(), GetParam().valid);
    if (!c) return;
    const auto local = c->local();
    EXPECT_EQ(floor<days>(local), sys_days(2015y / July / 16));
    EXPECT_EQ(duration_cast<hours>(local - floor<days>(local)).count(), GetParam().localHour);
}
// Hour 24 sets C's low bit and puts 8 in D's top nibble. Minute 60 still fits its 6-bit field, so
// only a range check refuses it. MJD 48000 and 70000 decode to years outside the accepted dates.
INSTANTIATE_TEST_SUITE_P(
    Cases, StationClock,
    ::testing::Values(ClockCase{"SummerTime", clockGroup(kMjd2015_07_16, 12, 0, 4), true, 14},
                      ClockCase{"NegativeOffset", clockGroup(kMjd2015_07_16, 12, 0, -2), true, 11},
                      ClockCase{"Hour24", clockGroup(kMjd2015_07_16, 24, 0, 0), false, 0},
                      ClockCase{"Hour31", clockGroup(kMjd2015_07_16, 31, 0, 0), false, 0},
                      ClockCase{"Minute60", clockGroup(kMjd2015_07_16, 12, 60, 0), false, 0},
                      ClockCase{"Year1990", clockGroup(48000, 12, 0, 0), false, 0},
                      ClockCase{"FarFuture", clockGroup(70000, 12, 0, 0), false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct SystemInfoCase {
    const char* name;
    RdsGroup group;
    std::optional<int> ltn;
};
class TmcSystemInfo : public ::testing::TestWithParam<SystemInfoCase> {};
// The table number is read from C as (C >> 6) & 63 in variant 0: 0x0267 gives 9 and 0x0040 gives
// 1. The cases show that D = 0xCD46 and 0xCD47 are accepted and 0x4BD7 is not.
TEST_P(TmcSystemInfo, OnlyVariantZeroOfTheTmcApplication) {
    EXPECT_EQ(decodeTmcSystemInfo(GetParam().group), GetParam().ltn);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, TmcSystemInfo,
    ::testing::Values(
        SystemInfoCase{"Danish", group(0x9602, 0x3410, 0x0267, 0xCD46), 9},
        SystemInfoCase{"German", group(0xD301, 0x3410, 0x0040, 0xCD46), 1},
        SystemInfoCase{"AlternativeAid", group(0xD301, 0x3410, 0x0040, 0xCD47), 1},
        SystemInfoCase{"Encrypted", group(0xD302, 0x3410, 0x0000, 0xCD46), 0},
        // Variant 1 carries gap and service parameters, not the table number.
        SystemInfoCase{"VariantOne", group(0x9602, 0x3410, 0x5B49, 0xCD46), std::nullopt},
        SystemInfoCase{"OtherApplication", group(0xD301, 0x3410, 0x0040, 0x4BD7), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The PS position is block B bits 1..0 whatever the decoder-information and music/speech bits.
TEST(RdsGroup, PsPositionComesFromTheLowTwoBits) {
    for (std::uint16_t low = 0; low < 16; ++low) {
        for (bool ms : {false, true}) {
            // low runs through bits 3..0 and ms sets bit 3 again, yet only bits 1..0 may move the
            // position. D = 0x4142 carries "AB".
            const auto b = static_cast<std::uint16_t>(0x0000 | (ms ? 8 : 0) | low);
            const auto s = decodePsSegment(group(0xD301, b, 0, 0x4142));
            ASSERT_TRUE(s);
            EXPECT_EQ(s->position, 2 * (low & 3));
            EXPECT_EQ(std::string(s->chars, 2), "AB");
        }
    }
}

struct TmcGroupCase {
    const char* name;
    RdsGroup group;
    TmcGroup::Kind kind;
    int event;
    int location;
};
class TmcGroups : public ::testing::TestWithParam<TmcGroupCase> {};
TEST_P(TmcGroups, Decode) {
    const auto t = decodeTmcGroup(GetParam().group);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->kind, GetParam().kind);
    EXPECT_EQ(t->event, GetParam().event);
    EXPECT_EQ(t->location, GetParam().location);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, TmcGroups,
    ::testing::Values(
        // F = 1, D = 0, direction 0, extent 2, event 101, location 41122; duration 3.
        TmcGroupCase{"Single", group(0xD301, 0x800B, 0x1065, 0xA0A2), TmcGroup::Single, 101, 41122},
        TmcGroupCase{"FirstOfMulti", group(0x9602, 0x8405, 0xC852, 0x2550), TmcGroup::First, 82,
                     9552},
        TmcGroupCase{"Subsequent", group(0x9602, 0x8405, 0x48F4, 0x0000), TmcGroup::Subsequent, 0,
                     0},
        // German stations send these tuning groups (T bit set); they are no message.
        TmcGroupCase{"Tuning", group(0xD301, 0x8018, 0x1234, 0x5678), TmcGroup::Tuning, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RdsGroup, SingleGroupFields) {
    // The same group as Single except that C is 0x9065 instead of 0x1065; that one bit is what
    // sets diversion.
    const auto t = decodeTmcGroup(group(0xD301, 0x800B, 0x9065, 0xA0A2));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->duration, 3);
    EXPECT_TRUE(t->diversion);
    EXPECT_EQ(t->extent, 2);
    EXPECT_EQ(t->direction, 0);
}

TEST(RdsCharset, GermanLettersBecomeWindows1252) {
    EXPECT_EQ(rdsToCp1252("Stra\x8D"
                          "e"),
              "Stra\xDF"
              "e");
    EXPECT_EQ(rdsToCp1252("\x91\x97\x99\xD1\xD7\xD9"), "\xE4\xF6\xFC\xC4\xD6\xDC");
    EXPECT_EQ(rdsToCp1252("Preis \xA9 \xAB"
                          "5 \x24"),
              "Preis \x80 $5 \xA4");
    EXPECT_EQ(rdsToCp1252("Plze\xA6"), "Plzen"); // ň has no Windows-1252 letter
    // The control character 0x01 comes out as a space.
    EXPECT_EQ(rdsToCp1252("AB\x01"
                          "C"),
              "AB C");
}

namespace {
// Copies only four characters, which leaves out the literal's terminating null.
RadioTextSegment segment(int address, const char (&chars)[5], bool ab = false) {
    RadioTextSegment s;
    s.address = address;
    s.abFlag = ab;
    std::copy(chars, chars + 4, s.chars);
    return s;
}
} // namespace

// Segments may arrive in any order. The carriage return at address 1 ends the text, so it is
// complete once address 0 has arrived.
TEST(RadioText, EndsAtTheCarriageReturn) {
    RadioTextBuffer b;
    EXPECT_FALSE(b.add(segment(1, "ein\r")));
    const auto text = b.add(segment(0, "Hall"));
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "Hallein");
}

// Without a carriage return, the text counts as complete only when a second round repeats what the
// first round brought.
TEST(RadioText, WithoutReturnCompleteAfterAFullRoundAndMore) {
    RadioTextBuffer b;
    EXPECT_FALSE(b.add(segment(0, "Radi")));
    EXPECT_FALSE(b.add(segment(1, "o Li")));
    EXPECT_FALSE(b.add(segment(0, "Radi")));
    const auto text = b.add(segment(1, "o Li"));
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "Radio Li");
}

// The flipped A/B flag clears the old segments, so "r Te" is gone and the new address 1 "xt\r "
// ends the text after "Neue".
TEST(RadioText, NewAbFlagStartsAfresh) {
    RadioTextBuffer b;
    EXPECT_FALSE(b.add(segment(0, "Alte")));
    EXPECT_FALSE(b.add(segment(1, "r Te")));
    EXPECT_FALSE(b.add(segment(1, "xt\r ", true)));
    const auto text = b.add(segment(0, "Neue", true));
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "Neuext");
}

// B = 0x2800 has bit 11 set (version B) and is refused; 0x2000 (version A) is read.
TEST(RadioText, VersionBIsNotRead) {
    EXPECT_FALSE(decodeRadioTextSegment(group(0xD301, 0x2800, 0x4142, 0x4344)));
    EXPECT_TRUE(decodeRadioTextSegment(group(0xD301, 0x2000, 0x4142, 0x4344)));
}
