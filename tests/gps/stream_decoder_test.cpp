/*
 * Feeds NMEA text to StreamDecoder and checks what its callback reports: each evaluated sentence
 * arrives as a DecodedSentence, accepted ones are rendered as JSON from the shared gpsState() and
 * rejected ones by their raw text. The tests show that chunk boundaries never change the output,
 * that a sentence is delivered only once a following sentence starts, and that the program clock
 * takes its time and date from the stream. Recorded input files pin down how out-of-range dates
 * and satellite counts are handled.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/clock.h"
#include "gps/dashboard_labels.h"
#include "gps/gps_state.h"
#include "gps/instruments.h"
#include "gps/receive_buffer.h"
#include "gps/receive_state.h"
#include "gps/stream_decoder.h"
#include "support/process_records.h"

using namespace ortavis;
using namespace ortavis::gps;

namespace {

// Wraps the body in '$' and '*', then appends the checksum NmeaChecksum computes over that framed
// text and a CRLF, so every part built with it carries a matching checksum.
std::string sentence(const std::string& body) {
    std::string s = "$" + body + "*";
    return s + NmeaChecksum(s) + "\r\n";
}

class StreamDecoderTest : public ::testing::Test {
protected:
    // Feeds the stream in pieces of chunk bytes; the last piece is shorter when the size does not
    // divide evenly, because substr clamps. The JSON is rendered inside the callback, so each line
    // shows gpsState() right after that sentence, including fields kept from earlier sentences.
    std::vector<std::string> decode(const std::string& stream, std::size_t chunk) {
        std::vector<std::string> out;
        StreamDecoder decoder([&](const DecodedSentence& d) {
            out.push_back(d.accepted ? decodedSentenceJson(d, gpsState())
                                     : "rejected " + std::string(d.sentence));
        });
        for (std::size_t i = 0; i < stream.size(); i += chunk) {
            decoder.feed(std::string_view(stream).substr(i, chunk));
        }
        return out;
    }

    test::ProcessRecords m_records;
};

// Noise sits between the first two sentences, the GSA's checksum does not match, and the final GGA
// has no successor; the expected output is RMC, GGA, the rejected GSA, GSV and VTG, with no line
// for the noise.
const std::string kStream =
    sentence("GNRMC,081411.000,A,5541.1955,N,03737.2872,E,10.60,301.29,260514,,,A") + "?ABCDEFGH?" +
    sentence("GPGGA,081412.000,5541.1956,N,03737.2877,E,1,5,4.87,66.2,M,14.5,M,,") +
    "$GPGSA,A,3,03,19,27,13,,,,,,,,,2.75,2.56,1.00*FF\r\n" +
    sentence("GLGSV,1,1,02,05,40,083,46,22,17,308,41") +
    sentence("GNVTG,301.29,T,,M,10.60,N,19.63,K,A") +
    sentence("GPGGA,081413.000,5541.1959,N,03737.2894,E,1,5,4.87,66.2,M,14.5,M,,");

} // namespace

TEST_F(StreamDecoderTest, ChunkSizeNeverChangesWhatIsDecoded) {
    const std::vector<std::string> whole = decode(kStream, kStream.size());
    ASSERT_EQ(whole.size(), 5u); // the last GGA waits for a successor
    EXPECT_EQ(decode(kStream, 1), whole);
    EXPECT_EQ(decode(kStream, 7), whole);
    EXPECT_EQ(decode(kStream, 512), whole);
}

TEST_F(StreamDecoderTest, PrintsOneJsonLinePerEvaluatedSentenceWithTheStreamsTime) {
    const std::vector<std::string> out = decode(kStream, 512);
    ASSERT_EQ(out.size(), 5u);
    // The RMC's 5541.1955 becomes 55 + 41.1955 / 60 = 55.686591667 degrees, and its 10.60 knots
    // become 19.631 km/h, rounded to speed 20. Altitude, satellites and HDOP are still zero
    // because no GGA has been seen yet.
    EXPECT_EQ(out[0], "{\"type\":\"RMC\",\"talker\":\"GN\",\"time\":\"2014-05-26T08:14:11.000Z\","
                      "\"fix\":1,\"lat\":55.686591667,\"lon\":37.621453333,\"alt\":0.0,"
                      "\"speed\":20,\"rawSpeed\":19.631,\"course\":301.3,\"used\":0,\"shown\":0,"
                      "\"hdop\":0.00}");
    // The GGA carries no date and keeps the 2014-05-26 of the preceding RMC; its speed and course
    // are still the RMC's.
    EXPECT_EQ(out[1], "{\"type\":\"GGA\",\"talker\":\"GP\",\"time\":\"2014-05-26T08:14:12.000Z\","
                      "\"fix\":1,\"lat\":55.686593333,\"lon\":37.621461667,\"alt\":66.2,"
                      "\"speed\":20,\"rawSpeed\":19.631,\"course\":301.3,\"used\":5,\"shown\":5,"
                      "\"hdop\":4.87}");
    EXPECT_EQ(out[2], "rejected $GPGSA,A,3,03,19,27,13,,,,,,,,,2.75,2.56,1.00*FF");
    EXPECT_NE(out[3].find("\"type\":\"GSV\",\"talker\":\"GL\""), std::string::npos);
    EXPECT_NE(out[3].find("\"shown\":2"), std::string::npos);
    EXPECT_NE(out[4].find("\"type\":\"VTG\""), std::string::npos);
    // The VTG's own 19.63 km/h replaces the value converted from knots, hence 19.630.
    EXPECT_NE(out[4].find("\"rawSpeed\":19.630"), std::string::npos);
}

TEST_F(StreamDecoderTest, TheProgramsClockFollowsTheStream) {
    std::vector<std::int64_t> ticks;
    StreamDecoder decoder([&](const DecodedSentence&) { ticks.push_back(core::clock().tickMs()); });
    decoder.feed(kStream);
    ASSERT_EQ(ticks.size(), 5u);
    EXPECT_EQ(ticks[1] - ticks[0], 1000);
    // The clock stands at the last delivered sentence, the GGA of 08:14:12, because the 08:14:13
    // GGA still waits for a successor.
    EXPECT_EQ(core::clock().now().time_since_epoch(),
              std::chrono::sys_days(std::chrono::year(2014) / 5 / 26).time_since_epoch() +
                  std::chrono::hours(8) + std::chrono::minutes(14) + std::chrono::seconds(12));
    EXPECT_EQ(decoder.tmcFrames(), 1u);
}

TEST_F(StreamDecoderTest, TheTickStepsWithTheTimeOfDayWhenTheDateArrivesAndAtMidnight) {
    std::vector<std::int64_t> ticks;
    StreamDecoder decoder([&](const DecodedSentence&) { ticks.push_back(core::clock().tickMs()); });
    // A dateless GGA at 23:59:59, then an RMC at 00:00:00 that brings the next day's date, then a
    // GGA one second later; the trailing "$GP" releases that last GGA. Each step must still count
    // exactly 1000 ms.
    decoder.feed(sentence("GPGGA,235959.000,5541.1956,N,03737.2877,E,1,5,4.87,66.2,M,14.5,M,,") +
                 sentence("GPRMC,000000.000,A,5541.1955,N,03737.2872,E,0.6,301.29,270514,,,A") +
                 sentence("GPGGA,000001.000,5541.1956,N,03737.2877,E,1,5,4.87,66.2,M,14.5,M,,") +
                 "$GP");
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_EQ(ticks[1] - ticks[0], 1000);
    EXPECT_EQ(ticks[2] - ticks[1], 1000);
}

// Inputs that the fuzzer found, kept as files next to the tests of their fixes.
std::string fuzzFinding(const std::string& name) {
    std::ifstream in(std::string(TEST_DATA_DIR) + "/fuzz/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A ZDA date in the year 2423 pushed the clock beyond its range (fuzz/zda-year-2423.nmea).
TEST_F(StreamDecoderTest, DatesNoReceiverCanMeanLeaveTheClockAlone) {
    const std::string stream = fuzzFinding("zda-year-2423.nmea");
    ASSERT_FALSE(stream.empty());
    StreamDecoder decoder([](const DecodedSentence&) {});
    decoder.feed(stream);
    // The day must still be 2014-05-26 after the stream, so the far-future date left the clock
    // unchanged.
    const auto day = std::chrono::floor<std::chrono::days>(core::clock().now());
    EXPECT_EQ(day.time_since_epoch(),
              std::chrono::sys_days(std::chrono::year(2014) / 5 / 26).time_since_epoch());
}

// Satellite counts of 4294967296 and 1e99 overflowed the whole numbers of the display and
// the reception bar (fuzz/garbled-satellite-count.nmea).
TEST_F(StreamDecoderTest, GarbledSatelliteCountsStayInRange) {
    const std::string stream = fuzzFinding("garbled-satellite-count.nmea");
    ASSERT_FALSE(stream.empty());
    int ggas = 0;
    StreamDecoder decoder([&](const DecodedSentence& d) {
        // The text starts with '$' and a two-letter talker, so characters 3 to 5 hold the sentence
        // type.
        if (!d.accepted || d.sentence.substr(3, 3) != "GGA") return;
        ++ggas;
        // Pushes the decoded state into the instruments before the checks, so both the state and
        // the reception bar are tested after every GGA.
        instruments().update(gpsState(), true);
        EXPECT_GE(gpsState().SatellitesShown, 0) << d.sentence;
        EXPECT_LE(gpsState().SatellitesShown, 99) << d.sentence;
        EXPECT_GE(instruments().empfang.satellitesUsed, 0) << d.sentence;
        EXPECT_LE(instruments().empfang.satellitesUsed, 99) << d.sentence;
    });
    // The appended "$GP" lets the file's final sentence be delivered.
    decoder.feed(stream + "$GP");
    EXPECT_EQ(ggas, 2);
}
