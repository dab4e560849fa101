// Arbitrary receiver bytes through the receive buffer, the TMC frame cutting, the framing, the
// checksum check, the parser and the post-processing, as the live evaluation runs them.
// Fails on a crash, a sanitizer report, a buffer that grows without bound, or a call that
// consumes nothing while a sentence is waiting (a hang).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/settings.h"
#include "core/settings_index.h"
#include "gps/gps_state.h"
#include "gps/receive_buffer.h"
#include "gps/stream_decoder.h"

using namespace ortavis;
using namespace ortavis::gps;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the read size of the receive tick and a few settings.
    const std::uint8_t control = data[0];
    const std::size_t chunk = 1 + (control & 0x3F) * 16;
    core::settings().setCheck(ortavis::check::kMiles, control & 0x40);
    core::settings().setCheck(ortavis::check::kSubtractGeoid, control & 0x80);
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);

    {
        StreamDecoder decoder([](const DecodedSentence& d) {
            if (d.accepted) (void)decodedSentenceJson(d, gpsState());
        });
        for (std::size_t i = 0; i < stream.size(); i += chunk) {
            decoder.feed(stream.substr(i, chunk));
            if (decoder.buffered() > kReceiveBufferCap + chunk) std::abort();
        }
    }

    // The location service's framing and the pure steps on the raw bytes.
    std::string buffer(stream);
    capReceiveBuffer(buffer);
    if (buffer.size() > kReceiveBufferCap) std::abort();
    (void)containsSirfBinary(buffer);
    (void)cutTmcFrames(buffer);
    for (int guard = 0; guard < 2000; ++guard) {
        const Framing f = frameSentence(buffer, true);
        if (f.kind == Framing::None) return 0;
        if (f.consumed == 0 || f.consumed > buffer.size() || f.start + f.length > buffer.size()) {
            std::abort();
        }
        (void)checksumMatches(f.sentence(buffer));
        buffer.erase(0, f.consumed);
    }
    std::abort(); // a thousand characters cannot hold two thousand sentences
}
