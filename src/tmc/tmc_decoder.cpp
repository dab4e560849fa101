#include "tmc/tmc_decoder.h"

namespace ortavis::tmc {

// The frames are collected for the splitter by the evaluation tick; decoding them into
// traffic messages comes with the TMC decoder.
void TMC_Auswerten(const std::string& /*frame*/, int /*source*/) {}

void startTmcReceiver() {}

} // namespace ortavis::tmc
