#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The pure steps of the evaluation tick that work on the receive buffer: the cap, the SiRF
// binary check, the cutting of TMC frames, the framing of one NMEA sentence and its checksum.
// They hold no state of their own, so the live evaluation, the stream decoder and the fuzzer
// all run the same code.
namespace ortavis::gps {

// The buffer keeps only its newest characters, so the display stays current when the receiver
// sends faster than we evaluate.
constexpr std::size_t kReceiveBufferCap = 1000;
// Less than this cannot hold a sentence worth framing.
constexpr std::size_t kMinFramableLength = 9;
// A frame this long or longer is not a sentence (NMEA allows 82 characters).
constexpr std::size_t kMaxSentenceLength = 100;
// A TMC frame: "?" + 8 bytes + "?".
constexpr std::size_t kTmcFrameLength = 10;

// The two-digit exclusive-or checksum of a sentence: the characters after the leading "$" up
// to the "*" (or the end), as two upper-case hexadecimal digits.
std::string NmeaChecksum(std::string_view sentence);

// Keeps only the last kReceiveBufferCap characters.
void capReceiveBuffer(std::string& buffer);

// The end of one SiRF binary message followed by the start of the next (B0 B3 A0 A2) outside
// the TMC frames, whose data bytes may hold the same four: the receiver talks SiRF binary.
bool containsSirfBinary(std::string_view buffer);

// Cuts the binary TMC frames of a TMC receiver out of the buffer and returns them in order
// (the shortened "F" answer already normalised to ten characters). A "?" that opens no frame
// is removed alone; cutting stops at a "?" with fewer than ten characters after it, since that
// frame may still be arriving.
std::vector<std::string> cutTmcFrames(std::string& buffer);

// Where the first sentence begins, looking past the frames' data bytes; npos when none does.
std::size_t firstSentenceStart(std::string_view buffer);

// "$" followed by a two-letter talker ("GP", "GN", "GL", "GA", "GB", "BD", ...). Proprietary
// sentences ("$P" + maker) are no talker and are skipped like any other text between sentences.
bool isSentenceStart(std::string_view buffer, std::size_t pos);

struct Framing {
    enum Kind {
        None,     // no complete sentence in the buffer yet
        Sentence, // buffer.substr(start, length) is the sentence; drop `consumed` characters
        Overlong, // a frame too long for a sentence: drop `consumed` characters, nothing to parse
    };
    Kind kind = None;
    std::size_t start = 0;
    std::size_t length = 0;
    std::size_t consumed = 0;

    std::string_view sentence(std::string_view buffer) const {
        return buffer.substr(start, length);
    }
};

// Frames the first sentence of the buffer, after the TMC frames were cut. A sentence runs from
// its "$" to its line end and counts as complete once the next sentence or a TMC frame has
// begun, so a sentence still arriving is never cut. The location service writes whole sentences, so
// for it a sentence ending in "*" and its two checksum digits is complete without a successor.
Framing frameSentence(std::string_view buffer, bool locationService = false);

// The two characters after the sentence's "*" equal its checksum. A sentence without "*" fails.
bool checksumMatches(std::string_view sentence);

} // namespace ortavis::gps
