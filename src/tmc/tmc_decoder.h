#pragma once

#include <string>

namespace ortavis::tmc {

// Decodes one frame of a TMC receiver; source 0 = receiver, 2 = internal status refresh.
void TMC_Auswerten(const std::string& frame, int source);

// Sets up a TMC receiver after the source was opened (time offset, receiver commands).
void startTmcReceiver();

} // namespace ortavis::tmc
