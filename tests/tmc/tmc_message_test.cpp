/*
 * Tests the TMC decoding path from three sides. Group sequences from a reference file are played
 * through RdsStreamDecoder and checked against published decodes. Free-format bits built by hand
 * are checked through parseFreeFormat. Groups fed one at a time check how MultiGroupAssembler
 * assembles, repeats and drops messages. referenceGroups rereads the CSV file on every call. Bits
 * writes labels and values highest bit first and cuts them into 28-bit groups. first and following
 * build the two kinds of TmcGroup that the assembly cases feed in.
 */
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tmc/rds_stream.h"
#include "tmc/tmc_message.h"

using namespace ortavis::tmc;

namespace {

// The group sequences of the reference file, by case name.
std::map<std::string, std::vector<RdsGroup>> referenceGroups() {
    // Each data line is "case;groups;...". The case name comes before the first ';'. The second
    // field holds whitespace-separated words, read four at a time as one spy line. Groups that
    // parseSpyLine rejects are left out. A missing file gives an empty map, so the later .at
    // throws.
    std::map<std::string, std::vector<RdsGroup>> cases;
    std::ifstream in(TEST_DATA_DIR "/tmc-reference-groups.csv");
    std::string line;
    while (std::getline(in, line)) {
        // Skips blank lines, '#' comments and the header that starts with "case;".
        if (line.empty() || line[0] == '#' || line.rfind("case;", 0) == 0) continue;
        const auto semi = line.find(';');
        const auto semi2 = line.find(';', semi + 1);
        std::istringstream blocks(line.substr(semi + 1, semi2 - semi - 1));
        std::vector<std::string> words{std::istream_iterator<std::string>(blocks), {}};
        auto& groups = cases[line.substr(0, semi)];
        // i + 3 < size drops a trailing run of fewer than four words instead of reading past the
        // end.
        for (std::size_t i = 0; i + 3 < words.size(); i += 4) {
            const auto s = parseSpyLine(words[i] + " " + words[i + 1] + " " + words[i + 2] + " " +
                                        words[i + 3]);
            if (s) groups.push_back(s->group);
        }
    }
    return cases;
}

} // namespace

// events is the main event followed by the free-format additional events. extent is the basic
// extent plus the control-code increment. continuityIndex is compared with the message's duration
// field.
struct ReferenceCase {
    const char* name;
    std::vector<int> events;
    int location;
    int direction;
    int extent;
    int continuityIndex;
    std::optional<int> speedLimit;
    std::optional<int> stopTime;
    std::vector<int> controlCodes;
    std::vector<int> quantifiers;
};

class ReferenceMessages : public ::testing::TestWithParam<ReferenceCase> {};

// Stations send each message at least twice; played twice, every sequence gives its published
// decode, and only once.
TEST_P(ReferenceMessages, GiveThePublishedDecode) {
    // Three rounds of the same groups must still give exactly one message. The first complete pair
    // is handed on, and later repeats are not.
    const auto groups = referenceGroups().at(GetParam().name);
    ASSERT_FALSE(groups.empty());
    std::vector<TmcMessage> messages;
    RdsStreamDecoder decoder([&](const DecodedGroup& d) {
        if (d.message) messages.push_back(*d.message);
    });
    for (int round = 0; round < 3; ++round)
        for (const RdsGroup& g : groups) decoder.group(g);
    ASSERT_EQ(messages.size(), 1u);
    const TmcMessage& m = messages[0];
    const FreeFormat f = parseFreeFormat(m.freeFormat);
    std::vector<int> events{m.event};
    events.insert(events.end(), f.additionalEvents.begin(), f.additionalEvents.end());
    const auto& c = GetParam();
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(m.location, c.location);
    EXPECT_EQ(m.direction, c.direction);
    // The decoded extent adds the free-format increment to the extent from the first group.
    EXPECT_EQ(m.extent + f.extentIncrement(), c.extent);
    EXPECT_EQ(m.duration, c.continuityIndex);
    EXPECT_FALSE(m.singleGroup);
    EXPECT_EQ(f.speedLimit, c.speedLimit);
    EXPECT_EQ(f.stopTime, c.stopTime);
    EXPECT_EQ(f.controlCodes, c.controlCodes);
    EXPECT_EQ(f.quantifiers, c.quantifiers);
}

INSTANTIATE_TEST_SUITE_P(
    Published, ReferenceMessages,
    ::testing::Values(
        // "until mid-July": stop time 244 is the 15th of month (244 - 230) / 2 = 7.
        ReferenceCase{"message-1", {82}, 9552, 1, 1, 5, std::nullopt, 244, {}, {}},
        // "speed limit 80 km/h", "until mid-November".
        ReferenceCase{"message-2-speed-limit", {701}, 1755, 1, 2, 6, 80, 252, {}, {}},
        // Two events; control code 2 changes the directionality.
        ReferenceCase{"message-3-multi-event",
                      {513, 803},
                      31723,
                      1,
                      0,
                      5,
                      std::nullopt,
                      std::nullopt,
                      {2},
                      {}},
        // "Delays of up to 15 minutes" is quantifier 3 of event 1601.
        ReferenceCase{"message-4-quantifier",
                      {1601, 101},
                      32919,
                      1,
                      0,
                      3,
                      std::nullopt,
                      std::nullopt,
                      {},
                      {3}}),
    [](const auto& info) {
        // Parameter names for gtest may hold only letters, digits and underscores, so '-' becomes
        // '_'.
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == '-') ch = '_';
        return n;
    });

// Only one group of the system-info sequence reports a table number, and it is 9.
TEST(ReferenceGroups, SystemInformationGivesTheTableNumber) {
    const auto groups = referenceGroups().at("system-info");
    std::vector<int> ltns;
    RdsStreamDecoder decoder([&](const DecodedGroup& d) {
        if (d.ltn) ltns.push_back(*d.ltn);
    });
    for (const RdsGroup& g : groups) decoder.group(g);
    EXPECT_EQ(ltns, std::vector<int>{9}); // the second group is variant 1
}

// --- Free-format data -------------------------------------------------------------------------

// Writes labels into 28-bit groups.
class Bits {
public:
    // Appends value highest bit first, so put(3, 4) adds "0011". A wider value is cut to its low
    // bits.
    Bits& put(int value, int bits) {
        for (int i = bits - 1; i >= 0; --i) m_bits += ((value >> i) & 1) ? '1' : '0';
        return *this;
    }
    std::vector<std::uint32_t> groups() const {
        std::string b = m_bits;
        // Pads with zeros to a whole number of 28-bit groups: 28 bits give one group and 29 give
        // two.
        b.resize((b.size() + 27) / 28 * 28, '0');
        std::vector<std::uint32_t> out;
        for (std::size_t i = 0; i < b.size(); i += 28)
            out.push_back(static_cast<std::uint32_t>(std::stoul(b.substr(i, 28), nullptr, 2)));
        return out;
    }

private:
    std::string m_bits;
};

// Label 3 with 5 bits of value 16 gives speed limit 80. Label 15 then ends the parse, so the event
// after it is never read.
TEST(FreeFormat, StopsAtLabelFifteenAndAtTheDataEnd) {
    // Label 15 has no defined length: nothing after it is read.
    auto f =
        parseFreeFormat(Bits().put(3, 4).put(16, 5).put(15, 4).put(9, 4).put(101, 11).groups());
    EXPECT_EQ(f.speedLimit, 80);
    EXPECT_TRUE(f.additionalEvents.empty());
    // A label whose data would run past the last group is not read.
    f = parseFreeFormat(Bits().put(5, 4).put(1, 8).put(5, 4).put(2, 8).put(10, 4).groups());
    EXPECT_EQ(f.quantifiers, (std::vector<int>{1, 2}));
    EXPECT_TRUE(f.diversionRoutes.empty());
    // Ones to the end: labels 15 at once.
    f = parseFreeFormat({0x0FFFFFFFu, 0x0FFFFFFFu});
    EXPECT_TRUE(f.additionalEvents.empty());
}

// Three label 1 control codes: 6 and 7 add 8 and 16 to the extent, giving 24, and 5 advises
// diversion.
TEST(FreeFormat, ControlCodesAddToTheExtentAndAdviseDiversion) {
    const auto f = parseFreeFormat(
        Bits().put(1, 4).put(6, 3).put(1, 4).put(7, 3).put(1, 4).put(5, 3).groups());
    EXPECT_EQ(f.extentIncrement(), 24);
    EXPECT_TRUE(f.diversionAdvised());
}

// --- Multi-group assembly ---------------------------------------------------------------------

namespace {
// Builds a first group carrying the continuity index, event and location.
TmcGroup first(int ci, int event, int location) {
    TmcGroup g;
    g.kind = TmcGroup::First;
    g.continuityIndex = ci;
    g.event = event;
    g.location = location;
    return g;
}
// Builds a subsequent group. second marks the group that follows the first, and sequence says how
// many groups are still to come.
TmcGroup following(int ci, bool second, int sequence, std::uint32_t data) {
    TmcGroup g;
    g.kind = TmcGroup::Subsequent;
    g.continuityIndex = ci;
    g.secondGroup = second;
    g.sequence = sequence;
    g.data = data;
    return g;
}
} // namespace

// Ticks are in milliseconds, as the case with 10000 ticks shows. completes counts the messages
// that subsequent handed on.
struct AssemblyCase {
    const char* name;
    std::vector<std::pair<std::int64_t, TmcGroup>> groups; // tick, group
    int completes;                                         // messages handed on
};
class MultiGroupAssembly : public ::testing::TestWithParam<AssemblyCase> {};
// The third argument to first ends up as the message's country code. No more than 16 messages may
// wait at any point.
TEST_P(MultiGroupAssembly, HandsOnOnlyCompleteMessages) {
    MultiGroupAssembler a;
    int complete = 0;
    for (const auto& [tick, g] : GetParam().groups) {
        if (g.kind == TmcGroup::First) {
            a.first(g, "01", 13, tick);
        } else if (a.subsequent(g, "01", tick)) {
            ++complete;
        }
        EXPECT_LE(a.pendingCount(), 16u);
    }
    EXPECT_EQ(complete, GetParam().completes);
}
// A message is handed on only when it comes twice alike. Groups with no first group, a missing
// second-group flag, a sequence too high, an arrival 10 s late or continuity index 0 are dropped.
// A newer first group on the same index takes the groups that follow.
INSTANTIATE_TEST_SUITE_P(
    Cases, MultiGroupAssembly,
    ::testing::Values(
        AssemblyCase{"TwiceAlike",
                     {{0, first(2, 1, 10)},
                      {1, following(2, true, 1, 5)},
                      {2, following(2, false, 0, 6)},
                      {3, first(2, 1, 10)},
                      {4, following(2, true, 1, 5)},
                      {5, following(2, false, 0, 6)},
                      {6, following(2, true, 1, 5)},
                      {7, following(2, false, 0, 6)}},
                     1},
        AssemblyCase{
            "OnceIsNotEnough",
            {{0, first(2, 1, 10)}, {1, following(2, true, 1, 5)}, {2, following(2, false, 0, 6)}},
            0},
        AssemblyCase{
            "DifferentRepeatIsNotAlike",
            {{0, first(2, 1, 10)}, {1, following(2, true, 0, 5)}, {2, following(2, true, 0, 7)}},
            0},
        AssemblyCase{"FollowingBeforeFirstIsDropped",
                     {{0, following(2, true, 0, 5)}, {1, following(2, true, 0, 5)}},
                     0},
        AssemblyCase{
            "MissingSecondGroupFlag",
            {{0, first(3, 1, 10)}, {1, following(3, false, 0, 5)}, {2, following(3, false, 0, 5)}},
            0},
        // A sequence indicator above the count would write before the first slot.
        AssemblyCase{"SequenceAboveCountIsDropped",
                     {{0, first(3, 1, 10)},
                      {1, following(3, true, 0, 5)},
                      {2, following(3, false, 3, 9)},
                      {3, following(3, true, 0, 5)}},
                     1},
        AssemblyCase{"TenSecondsLateIsDropped",
                     {{0, first(4, 1, 10)},
                      {10000, following(4, true, 0, 5)},
                      {10001, following(4, true, 0, 5)}},
                     0},
        AssemblyCase{
            "ContinuityIndexZeroIsNoMultiGroup",
            {{0, first(0, 1, 10)}, {1, following(0, true, 0, 5)}, {2, following(0, true, 0, 5)}},
            0},
        // Two messages on one index: the groups go to the newer one.
        AssemblyCase{"TwoMessagesOnOneIndex",
                     {{0, first(5, 1, 10)},
                      {1, first(5, 2, 20)},
                      {2, following(5, true, 0, 5)},
                      {3, following(5, true, 0, 5)}},
                     1}),
    [](const auto& info) { return std::string(info.param.name); });

// The group with sequence 0 arrives before the one with sequence 1. freeFormat must still list
// 0x222 before 0x333. Up to three rounds are allowed, because a message is handed on only on its
// repeat.
TEST(MultiGroupAssembly, GroupsLandInSequenceOrder) {
    MultiGroupAssembler a;
    a.first(first(1, 82, 9552), "01", 9, 0);
    std::optional<TmcMessage> m;
    for (int round = 0; round < 3 && !m; ++round) {
        // Out of order: the third group before the second.
        m = a.subsequent(following(1, false, 0, 0x333), "01", 1);
        if (!m) m = a.subsequent(following(1, true, 1, 0x222), "01", 2);
    }
    ASSERT_TRUE(m);
    EXPECT_EQ(m->freeFormat, (std::vector<std::uint32_t>{0x222, 0x333}));
    EXPECT_EQ(m->event, 82);
    EXPECT_EQ(m->countryCode, 9);
}
