#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ortavis::gps {

// The state shared by the receive tick, the evaluation tick and the port search.
struct ReceiveState {
    std::string ReceiveBuffer;          // received and not yet consumed; sentences from its front
    std::string TmcText;                // TMC port data of this tick, to merge into the stream
    std::string TmcForward;             // accepted TMC frames collected for the splitter
    std::int64_t LastSentenceTick = 0;  // when the latest accepted sentence was framed
    std::int64_t PreviousSentenceTick = 0;
    int EvalState = 0;                  // 0 idle, 1 open failed, 2/3 skip next, 10 running
    int RedrawRequest = 0;              // 1 labels and instruments, 2 instruments only
    int ComPortNumber = 0;              // 0 none; 49 location service; >80 SiRF binary (+80)
    // Last three location reports: rows time (days), latitude, longitude, distance km;
    // column 2 is the newest.
    std::array<std::array<double, 3>, 4> LocationHistory{};
};

ReceiveState& receiveState();

} // namespace ortavis::gps
