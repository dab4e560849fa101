#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ortavis::core {

// The start switches. Each is searched in the lower-cased command line, so several may be given
// and "/DEBUG" counts; "/New" alone is tested on the unchanged command line.
struct StartSwitches {
    bool newInstance = false;      // "/New"
    bool embedded = false;         // "/emb"
    bool debug = false;            // "/debug"
    bool reset = false;            // "/reset"
    bool trackDbReset = false;     // "/tdbreset"
    bool balance = false;          // "/balance"
    bool loud = false;             // "/laut"
    bool navigon = false;          // "/navigon"
    bool sirf = false;             // "/sirf"
    bool evermore = false;         // "/ever"
    std::optional<int> systemMode; // "/systemhigh" 0, "/systemnormal" 2, "/systemlow" 6
    // "--screenshot FILE": start normally, save a picture of the painted main window, end.
    std::string screenshotFile;
    // "--screenshot-delay MS": how long after the first paint the picture is taken (a receiver
    // needs some seconds before the dashboard shows a position).
    int screenshotDelayMs = 0;
    // "--settings": the settings dialog opens once the start has finished.
    bool settingsDialog = false;
    // "--open-map": opens the map window once the program has started (the demo's map view).
    bool openMap = false;
    // "--open-messages": opens the message list window once the program has started, as a
    // double-click on the RDS line does.
    bool openMessages = false;
};

StartSwitches parseStartSwitches(const std::vector<std::string>& arguments);

// The machine's performance class from its processor clock and count: 0 fast .. 8 slow.
int systemModeFor(double mhz, int processors);

} // namespace ortavis::core
