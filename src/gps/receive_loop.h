#pragma once

#include <string>

#include "platform/gpsd_source.h"

namespace ortavis::gps {

// The receive timer tick (CommTimer): reads the GPS port, a separate TMC port or the location
// service into ReceiveBuffer, copies the raw data to SplitterPort and answers the commands that
// the navigation program sends back on it.
void CommTimerTick();

// One evaluation (AblaufTimer): TMC frames, silence supervision, and at most one NMEA sentence
// framed, checked and parsed. True when a sentence was evaluated.
bool NMEA_Auswertung();

// Whether ReceiveBuffer holds another complete sentence (or an overlong frame that the next
// evaluation drops), so that the evaluation tick knows whether to call again.
bool sentenceWaiting();

// The evaluation tick: one NMEA_Auswertung, then more while complete sentences wait, at most
// maxCalls in all. One sentence per tick is fewer than a receiver sends (7 to 10 a second), so
// a single call would let the buffer fill and the dashboard show data seconds old; the bound
// keeps a flood from freezing the window. Returns the number of sentences evaluated.
inline constexpr int kMaxEvaluationsPerTick = 25;
int evaluateWaitingSentences(int maxCalls = kMaxEvaluationsPerTick);

// What the program answers, as a TMC receiver would, to a command of the navigation program
// when no receiver can take it; empty when the input holds no known command.
std::string emulatedTmcAnswer(const std::string& command);

// The location-service step: writes a GGA and a VTG sentence for a new report into
// ReceiveBuffer. Exposed for the tests; the receive tick runs it for ComPortNumber 49.
void locationServiceStep(const platform::LocationReport& report);

} // namespace ortavis::gps
