// Arbitrary receiver bytes through the TMC frame cutting and the live RDS decoding with the
// station search, every decoded message through TMC_Daten on the shipped TMC database, and the
// same bytes read as an RDS Spy log. Fails on a crash, a sanitizer report, a slot or station
// state out of its bounds, an assembler that grows without bound, or a message list beyond its
// capacity.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <memory>

#include "gps/receive_buffer.h"
#include "ortavis_paths.h"
#include "poi/meldung.h"
#include "tmc/rds_stream.h"
#include "tmc/tmc_daten.h"
#include "tmc/tmc_receiver.h"

using namespace ortavis;

namespace {

void check(const tmc::TmcStations& st) {
    if (st.current < 1 || st.current > 4) std::abort();
    if (st.searchPass < 1 || st.searchPass > 6) std::abort();
    for (const auto& s : st.stationSlots) {
        if (s.name.size() != 8) std::abort();
        if (s.frequency != 0 &&
            (s.frequency < tmc::kLowestFrequency || s.frequency > tmc::kHighestFrequency + 255))
            std::abort();
        if (s.text.chars.size() != 64) std::abort();
    }
    if (st.multiGroup.pendingCount() > 16) std::abort();
}

tmc::TmcDatabase& database() {
    static tmc::TmcDatabase db;
    if (!db.isOpen()) db.open(std::string(ORTAVIS_SOURCE_DATA_DIR) + "/Data/TMC/TMC_DB.res");
    return db;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t control = data[0];
    const std::size_t chunk = 1 + (control & 0x3F) * 4;
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);

    tmc::TmcStations st;
    st.slot(1).frequency = 875 + (control >> 6) * 60;
    auto list = std::make_unique<poi::Meldungen>();
    static core::LanguageTable language;
    tmc::TrafficEnvironment env;
    env.language = &language;
    env.vehicle = {47.14, 9.52, 30, 90};
    env.speech = true;
    std::int64_t tick = 1000;
    std::string buffer;
    for (std::size_t i = 0; i < stream.size(); i += chunk) {
        buffer.append(stream.substr(i, chunk));
        gps::capReceiveBuffer(buffer);
        for (const std::string& frame : gps::cutTmcFrames(buffer)) {
            if (frame.size() != 10) std::abort();
            const auto out = tmc::decodeReceiverFrame(st, frame, 0, tick += 88, 2030);
            if (out.forward.size() > 20) std::abort();
            for (const tmc::TmcMessage& m : out.messages) {
                env.clock = st.clock.value_or(tmc::RdsClock{});
                env.now = env.clock.utc + std::chrono::milliseconds(tick);
                (void)tmc::storeTrafficMessage(*list, database(), m, env);
                if (list->count() > poi::Meldungen::kCapacity) std::abort();
            }
            check(st);
        }
        (void)tmc::stationPass(st, tick += 250);
        check(st);
        if (buffer.size() > gps::kReceiveBufferCap) std::abort();
    }

    tmc::RdsStreamDecoder decoder([](const tmc::DecodedGroup& d) { (void)tmc::toJson(d); });
    std::size_t at = 0;
    for (std::size_t nl; (nl = stream.find('\n', at)) != std::string_view::npos; at = nl + 1)
        decoder.spyLine(stream.substr(at, nl - at));
    return 0;
}
