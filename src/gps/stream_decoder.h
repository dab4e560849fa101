#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "gps/gps_state.h"

namespace ortavis::gps {

// What the decoder did with one framed sentence.
struct DecodedSentence {
    std::string_view sentence; // as framed, without its line end
    bool accepted = false;     // false: its checksum did not match, it was not evaluated
    // The receiver's UTC time that the stream has reached: days since 1899-12-30 (only the time
    // of day until a date was seen), the fraction the time of day.
    double gpsTime = 0;
    bool hasTime = false;
    bool hasDate = false;
};

// Pushes a recorded receiver stream through the evaluation of the live program: the receive
// buffer and its cap, the SiRF binary check, the TMC frame cutting, the framing, the checksum
// check, the parser and its post-processing on the process-wide GPS state. The program's clock
// is taken from the stream (a manual clock set from the sentences' times and dates), so a
// recording replays with the time it was made. Nothing is dropped for want of time: every
// complete sentence is evaluated before the next chunk is added.
class StreamDecoder {
public:
    using Sink = std::function<void(const DecodedSentence&)>;

    explicit StreamDecoder(Sink sink);
    ~StreamDecoder(); // puts the system clock back
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    // Adds received bytes and evaluates every complete sentence in the buffer.
    void feed(std::string_view chunk);

    const GpsState& state() const;
    std::size_t tmcFrames() const { return m_tmcFrames; }
    bool sirfBinarySeen() const { return m_sirfBinary; }
    std::size_t buffered() const { return m_buffer.size(); }

private:
    void followStreamTime(std::string_view sentence);

    Sink m_sink;
    std::string m_buffer;
    core::ManualClock m_clock;
    double m_date = 0; // days since 1899-12-30 of the stream, 0 until a date was seen
    double m_time = 0; // UTC time of day of the stream (days)
    bool m_hasTime = false;
    std::size_t m_tmcFrames = 0;
    bool m_sirfBinary = false;
};

// The decoder's JSON line for one evaluated sentence.
std::string decodedSentenceJson(const DecodedSentence& d, const GpsState& state);

} // namespace ortavis::gps
