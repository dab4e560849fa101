/*
 * Turns the program's argument list into a StartSwitches value and picks a performance class from
 * processor data. parseStartSwitches consumes the double-dash options, together with their values
 * where they take one. It glues every remaining argument into one space-separated line, in which
 * the slash switches are then found as substrings. systemModeFor is separate and takes no part in
 * parsing.
 */
#include "core/start_switches.h"

#include <algorithm>
#include <cstdlib>

#include "base/text.h"

namespace ortavis::core {

StartSwitches parseStartSwitches(const std::vector<std::string>& arguments) {
    StartSwitches s;
    std::string line;
    // A value-taking option at the very end has no value to read, so its name falls through and
    // becomes part of the line.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--screenshot" && i + 1 < arguments.size()) {
            s.screenshotFile = arguments[++i];
            continue;
        }
        if (arguments[i] == "--screenshot-delay" && i + 1 < arguments.size()) {
            // atoi gives 0 for text that is not a number, and max clamps a negative delay to 0, so
            // "-500" and "abc" both mean no delay.
            s.screenshotDelayMs = std::max(0, std::atoi(arguments[++i].c_str()));
            continue;
        }
        if (arguments[i] == "--settings") {
            s.settingsDialog = true;
            continue;
        }
        if (arguments[i] == "--open-map") {
            s.openMap = true;
            continue;
        }
        if (arguments[i] == "--open-messages") {
            s.openMessages = true;
            continue;
        }
        // The added space keeps separate arguments apart, so "/de" followed by "bug" never forms
        // "/debug".
        line += arguments[i];
        line += ' ';
    }
    s.newInstance = line.find("/New") != std::string::npos;
    const std::string lower = toLower(line);
    auto has = [&](const char* sw) { return lower.find(sw) != std::string::npos; };
    // These are substring tests, so "/emb" also matches "/embedded", and "/ever" matches any
    // longer word starting with it.
    s.embedded = has("/emb");
    s.debug = has("/debug");
    s.reset = has("/reset");
    s.trackDbReset = has("/tdbreset");
    s.balance = has("/balance");
    s.loud = has("/laut");
    s.navigon = has("/navigon");
    s.sirf = has("/sirf");
    s.evermore = has("/ever");
    // Applied in the order of the switch table, so the last one named there wins.
    if (has("/systemhigh")) s.systemMode = 0;
    if (has("/systemnormal")) s.systemMode = 2;
    // With both /systemhigh and /systemlow given the result is 6; with none of the three,
    // systemMode stays empty.
    if (has("/systemlow")) s.systemMode = 6;
    return s;
}

// With several processors the class is 0 above 1200 MHz, else 1. With one processor the thresholds
// step down: 2000 MHz gives 1, 1000 MHz gives 5, and 800 MHz or less gives 8. Every test is
// strictly greater, so a value right on a boundary falls into the slower class.
int systemModeFor(double mhz, int processors) {
    if (processors > 1) return mhz > 1200 ? 0 : 1;
    if (mhz > 2400) return 0;
    if (mhz > 1600) return 1;
    if (mhz > 1200) return 2;
    if (mhz > 800) return 5;
    return 8;
}

} // namespace ortavis::core
