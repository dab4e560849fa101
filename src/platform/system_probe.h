#pragma once

#include <string>

namespace ortavis::platform {

struct SystemProbe {
    std::string displayText; // "Linux 64bit (6.1) ": name, word size, kernel major.minor
    bool is64Bit = true;
    int processors = 1;
};

SystemProbe probeSystem();

} // namespace ortavis::platform
