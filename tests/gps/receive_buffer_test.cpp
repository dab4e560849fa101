#include <gtest/gtest.h>

#include "gps/nmea_parser.h"
#include "gps/receive_buffer.h"
#include "support/case_names.h"

using namespace ortavis::gps;

namespace {
const std::string kGga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
const std::string kRmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
} // namespace

struct ChecksumCase {
    const char* name;
    const char* sentence;
    const char* sum;
};
class NmeaChecksumTest : public ::testing::TestWithParam<ChecksumCase> {};
TEST_P(NmeaChecksumTest, XorsBetweenDollarAndStarAsUpperHex) {
    EXPECT_EQ(NmeaChecksum(GetParam().sentence), GetParam().sum);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, NmeaChecksumTest,
    ::testing::Values(
        ChecksumCase{"Gga", kGga.c_str(), "47"}, ChecksumCase{"Rmc", kRmc.c_str(), "6A"},
        // Without "*" the sum runs to the end.
        ChecksumCase{"WithoutStar",
                     "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", "47"},
        // A leading zero is kept.
        ChecksumCase{"LeadingZero", "$AB*", "03"}, ChecksumCase{"DollarOnly", "$", "00"},
        ChecksumCase{"Gsa", "$GNGSA,A,3,27,08,,,,,,,,,,,2.5,1.7,1.8,1*34", "34"}),
    ortavis::test::NameMember());

struct MatchCase {
    const char* name;
    const char* sentence;
    bool ok;
};
class ChecksumMatchesTest : public ::testing::TestWithParam<MatchCase> {};
TEST_P(ChecksumMatchesTest, ComparesTheTwoDigitsAfterTheStar) {
    EXPECT_EQ(checksumMatches(GetParam().sentence), GetParam().ok);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, ChecksumMatchesTest,
    ::testing::Values(
        MatchCase{"Correct", kGga.c_str(), true},
        MatchCase{"WrongSum", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*48",
                  false},
        MatchCase{"NoStar", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,",
                  false},
        MatchCase{"OneDigit", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*4",
                  false},
        // The digits are upper case.
        MatchCase{"LowerCaseDigits",
                  "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6a", false}),
    ortavis::test::NameMember());

TEST(ReceiveBuffer, CapKeepsTheNewestThousandCharacters) {
    std::string b(1500, 'x');
    b.replace(500, 1, "Y");
    capReceiveBuffer(b);
    ASSERT_EQ(b.size(), 1000u);
    EXPECT_EQ(b[0], 'Y');
    std::string small = "abc";
    capReceiveBuffer(small);
    EXPECT_EQ(small, "abc");
}

TEST(ReceiveBuffer, SirfBinaryNeedsEndAndStartOfTwoMessages) {
    EXPECT_TRUE(containsSirfBinary(std::string("\x01\x02\xB0\xB3\xA0\xA2\x00\x29", 8)));
    EXPECT_FALSE(containsSirfBinary("\xA0\xA2\x00\x29"));
    EXPECT_FALSE(containsSirfBinary(kGga));
}

struct TmcCase {
    const char* name;
    std::string buffer;
    std::vector<std::string> frames;
    std::string rest;
};
class CutTmcFrames : public ::testing::TestWithParam<TmcCase> {};
TEST_P(CutTmcFrames, RemovesCompleteFramesOnly) {
    std::string b = GetParam().buffer;
    EXPECT_EQ(cutTmcFrames(b), GetParam().frames);
    EXPECT_EQ(b, GetParam().rest);
}
// A single-group message, event 179 at location 41122: its blocks C and D are B0 B3 A0 A2.
const std::string kSirfInFrame("?\xD3\x01\x80\x0B\xB0\xB3\xA0\xA2?", 10);
const std::string kDollarInFrame("?\xD3\x01$GPGGA?", 10);
INSTANTIATE_TEST_SUITE_P(
    Cases, CutTmcFrames,
    ::testing::Values(
        TmcCase{"FrameBeforeSentence", "?ABCDEFGH?$GPGGA", {"?ABCDEFGH?"}, "$GPGGA"},
        // Two frames back to back, and one between two sentences.
        TmcCase{"BackToBack", "?ABCDEFGH??12345678?$GP", {"?ABCDEFGH?", "?12345678?"}, "$GP"},
        TmcCase{"BetweenSentences", "*47\r\n?ABCDEFGH?\r\n$GP", {"?ABCDEFGH?"}, "*47\r\n\r\n$GP"},
        // A "?" inside the frame's bytes does not end it early.
        TmcCase{"MarkAsData", "?AB?DEFGH?x", {"?AB?DEFGH?"}, "x"},
        TmcCase{"MarksAndDollarAsData",
                kDollarInFrame + "?" + std::string(8, '?') + "?",
                {kDollarInFrame, std::string(10, '?')},
                ""},
        // The short answer to a tuning command is normalised to ten characters.
        TmcCase{"ShortFrequencyAnswer", "?F\x5A\x01?$GP", {"?  F\x5A    ?"}, "$GP"},
        // A frame still arriving stays for the next tick.
        TmcCase{"FrameStillArriving", "$GPGGA?ABCD", {}, "$GPGGA?ABCD"},
        // A mark that opens no frame goes alone; what follows is still cut.
        TmcCase{"StrayMarkGoesAlone", "?ABC?x?ABCDEFGH?", {"?ABCDEFGH?"}, "ABCx"},
        TmcCase{"StrayMarkBetweenSentences",
                "$GPGGA,1*00\r\n?$GPRMC,2*00\r\n$GP",
                {},
                "$GPGGA,1*00\r\n$GPRMC,2*00\r\n$GP"},
        TmcCase{"NoFrame", "$GPGGA,1*47", {}, "$GPGGA,1*47"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReceiveBuffer, SirfMarkersInsideFramesAreFrameData) {
    const std::string gga = kGga + "\r\n";
    EXPECT_FALSE(containsSirfBinary(gga + kSirfInFrame + gga));
    // Also while the frame is still arriving.
    EXPECT_FALSE(containsSirfBinary(gga + kSirfInFrame.substr(0, 8)));
    EXPECT_TRUE(containsSirfBinary(kSirfInFrame + std::string("\x01\xB0\xB3\xA0\xA2", 5)));
}

// A frame split over two reads, with "$" and "?" among its bytes, never starts or ends a
// sentence: the sentences come out whole, the frame whole.
TEST(ReceiveBuffer, FrameSplitAcrossReadsKeepsSentencesWhole) {
    const std::string gga = kGga + "\r\n";
    const std::string rmc = kRmc + "\r\n";
    const std::string stream = gga + kDollarInFrame + rmc + gga;
    for (std::size_t split = 1; split < stream.size(); ++split) {
        std::string buffer;
        std::vector<std::string> frames, sentences;
        for (const std::string& part : {stream.substr(0, split), stream.substr(split)}) {
            buffer += part;
            for (auto& f : cutTmcFrames(buffer)) frames.push_back(f);
            for (Framing f = frameSentence(buffer); f.kind == Framing::Sentence;
                 f = frameSentence(buffer)) {
                sentences.emplace_back(f.sentence(buffer));
                buffer.erase(0, f.consumed);
            }
        }
        EXPECT_EQ(frames, std::vector<std::string>{kDollarInFrame}) << "split at " << split;
        EXPECT_EQ(sentences, (std::vector<std::string>{kGga, kRmc})) << "split at " << split;
        EXPECT_EQ(firstSentenceStart(buffer), 0u);
    }
}

TEST(ReceiveBuffer, FirstSentenceStartLooksPastFrameData) {
    EXPECT_EQ(firstSentenceStart(kDollarInFrame + kGga), 10u);
    EXPECT_EQ(firstSentenceStart(kDollarInFrame.substr(0, 9)), std::string::npos);
    EXPECT_EQ(firstSentenceStart("xx" + kGga), 2u);
}

struct StartCase {
    const char* text;
    bool start;
};
class SentenceStart : public ::testing::TestWithParam<StartCase> {};
TEST_P(SentenceStart, AcceptsAnyTwoLetterTalker) {
    EXPECT_EQ(isSentenceStart(GetParam().text, 0), GetParam().start);
}
INSTANTIATE_TEST_SUITE_P(Cases, SentenceStart,
                         ::testing::Values(StartCase{"$GPGGA", true}, StartCase{"$GNRMC", true},
                                           StartCase{"$GLGSV", true}, StartCase{"$GAGSV", true},
                                           StartCase{"$GBGSV", true}, StartCase{"$BDGSV", true},
                                           StartCase{"$PSRF103", false},
                                           StartCase{"$$GNGSA", false}, StartCase{"$gpgga", false},
                                           StartCase{"$G", false}, StartCase{"GPGGA", false}),
                         [](const auto& info) { return ortavis::test::textName(info.param.text); });

struct FrameCase {
    const char* name;
    std::string buffer;
    bool location;
    Framing::Kind kind;
    std::string sentence;
    std::size_t consumed;
};
class FrameSentence : public ::testing::TestWithParam<FrameCase> {};
TEST_P(FrameSentence, FindsTheFirstCompleteSentence) {
    const auto& c = GetParam();
    const Framing f = frameSentence(c.buffer, c.location);
    EXPECT_EQ(f.kind, c.kind);
    if (f.kind == Framing::Sentence) {
        EXPECT_EQ(f.sentence(c.buffer), c.sentence);
    }
    if (f.kind != Framing::None) {
        EXPECT_EQ(f.consumed, c.consumed);
    }
}
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameSentence,
    ::testing::Values(
        // GGA with its line end, then the beginning of RMC: GGA without the line end; the RMC
        // stays until the next sentence begins.
        FrameCase{"GgaThenPartialRmc", kGga + "\r\n$GPRMC,1235", false, Framing::Sentence, kGga,
                  kGga.size() + 2},
        FrameCase{"PartialRmcWaits", "$GPRMC,1235", false, Framing::None, "", 0},
        FrameCase{"CompleteButAloneWaits", kRmc + "\r\n", false, Framing::None, "", 0},
        FrameCase{"LocationServiceNeedsNoSuccessor", kGga + "\r\n", true, Framing::Sentence, kGga,
                  kGga.size()},
        FrameCase{"LocationServiceWaitsForDigits", "$GPGGA,1*4", true, Framing::None, "", 0},
        FrameCase{"LineFeedOnly", kGga + "\n$GPRMC", false, Framing::Sentence, kGga,
                  kGga.size() + 1},
        FrameCase{"OtherTalkers", "$GNRMC,1*00\r\n$GLGSV,1", false, Framing::Sentence,
                  "$GNRMC,1*00", 13},
        // Junk in front of the first sentence is consumed with it.
        FrameCase{"JunkInFront", "42,E*1\r\n" + kGga + "\r\n$GP", false, Framing::Sentence, kGga,
                  8 + kGga.size() + 2},
        // Every sentence of this receiver begins with "$$".
        FrameCase{"DoubledDollar", "$$GNGSA,A,3*3E\r\n$$GNGSA,A,4*39\r\n", false, Framing::Sentence,
                  "$GNGSA,A,3*3E", 16},
        // A proprietary sentence between two: it ends the first, and is skipped.
        FrameCase{"ProprietaryBetween", "$GPGGA,1*00\r\n$PSTMVER,1*00\r\n$GPRMC,", false,
                  Framing::Sentence, "$GPGGA,1*00", 13},
        FrameCase{"ProprietaryOnlyWaits", "$PSTMVER,1*00\r\n$PSTMVER,1*00\r\n", false,
                  Framing::None, "", 0},
        // A sentence cut short by a new one (no line end): framed up to the "$".
        FrameCase{"TruncatedSpliced", "$GPGGA,1234$GPRMC,1*00\r\n$GP", false, Framing::Sentence,
                  "$GPGGA,1234", 11},
        FrameCase{"CutBeforeTmcFrame", "$GPGGA,12??ABCDEFGH?\r\n$GP", false, Framing::Sentence,
                  "$GPGGA,12", 9},
        FrameCase{"HundredIsTooLong", "$GP" + std::string(97, 'A') + "\r\n$GP", false,
                  Framing::Overlong, "", 102},
        FrameCase{"NinetyNineIsASentence", "$GP" + std::string(96, 'A') + "\r\n$GP", false,
                  Framing::Sentence, "$GP" + std::string(96, 'A'), 101},
        FrameCase{"NoStart", "no sentence here $ at all", false, Framing::None, "", 0}),
    ortavis::test::NameMember());

TEST(ReceiveBuffer, ConsumingFramesLeavesTheNextSentenceInFront) {
    std::string b = "$$GNGGA,1*00\r\n$$GNRMC,2*00\r\n$$GNVTG,3*00\r\n$$GN";
    std::vector<std::string> got;
    for (Framing f = frameSentence(b); f.kind != Framing::None; f = frameSentence(b)) {
        got.emplace_back(f.sentence(b));
        b.erase(0, f.consumed);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"$GNGGA,1*00", "$GNRMC,2*00", "$GNVTG,3*00"}));
    EXPECT_EQ(b, "$$GN");
}

struct DistanceCase {
    const char* name;
    double lat1, lon1, lat2, lon2, km, tolerance;
};
class GreatCircle : public ::testing::TestWithParam<DistanceCase> {};
TEST_P(GreatCircle, OnTheSphereOf6378Km) {
    const auto& c = GetParam();
    EXPECT_NEAR(GreatCircleKm(c.lat1, c.lon1, c.lat2, c.lon2), c.km, c.tolerance);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, GreatCircle,
    ::testing::Values(
        // A quarter of the equator.
        DistanceCase{"QuarterOfTheEquator", 0, 0, 0, 90, 6378.388 * 1.5707963267949, 0.01},
        // One degree of latitude: 111.32 km on this sphere.
        DistanceCase{"OneDegreeOfLatitude", 47, 9.5, 48, 9.5, 111.3247, 0.01},
        // The same point (and one so close that the single-precision radians coincide) is 0.
        DistanceCase{"SamePoint", 47.1, 9.5, 47.1, 9.5, 0, 0},
        DistanceCase{"SameSinglePrecisionRadians", 47.1, 9.5, 47.1000001, 9.5, 0, 0},
        // Vaduz to Schaan, about 2.8 km.
        DistanceCase{"VaduzToSchaan", 47.1410, 9.5209, 47.1650, 9.5090, 2.8, 0.1}),
    ortavis::test::NameMember());
