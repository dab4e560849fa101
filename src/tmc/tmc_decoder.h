#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "tmc/tmc_message.h"

namespace ortavis::tmc {

// Decodes one frame of a TMC receiver; source 0 = receiver, 2 = internal status refresh. The
// texts "Search", "Warten" and "" only refresh the status line ("Search" not even that).
void TMC_Auswerten(const std::string& frame, int source);

// One pass of the station search, after the frames of an evaluation; runs while the TMC
// receiver setting is on and the GPS port or an own TMC port is there.
void tmcStationPass();

// Sets up a TMC receiver after the source was opened: slot 1 is tuned to the preset frequency.
void startTmcReceiver();

// Connects the three above to the GPS input's evaluation (gps::tmcLink), which builds below the
// TMC decoder and so cannot call it by name. The start object does it at start.
void connectTmcToGpsInput();

// What the decoded messages go to: the message decoder and the message list. Until those are
// set, messages are decoded and dropped.
struct TmcMessageSink {
    // Decodes and stores a message; returns the text to show as a notice, or "".
    std::function<std::string(const TmcMessage&)> decode;
    // Removes the first traffic message that expired before the local RDS time.
    std::function<void(std::chrono::sys_seconds)> removeExpired;
    std::function<void()> sort;
    std::function<bool()> listEmpty;
};
TmcMessageSink& tmcMessageSink();

// The caption of the message window as the receiver's station last set it.
std::string& tmcWindowCaption();

} // namespace ortavis::tmc
