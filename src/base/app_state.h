#pragma once

#include <cstdint>
#include <string>

namespace ortavis::core {

// Process-wide values set up by the start sequence and read everywhere.
struct AppState {
    std::string programName = "Ortavis";
    std::string appDir;             // the program's data folder, without a trailing slash
    bool embedded = false;          // "/emb": runs inside a car-PC front end
    bool debugMode = false;         // "/debug": the debug log is written
    bool gpsRunning = false;        // the GPS source is connected and evaluated
    bool paused = false;            // evaluation paused by the user
    std::string infoText;           // text of the information label, newest notice first
    std::int64_t infoTextStamp = 0; // tick of the last notice shown; -1 a notice waits; 0 idle
    int systemMode = 2;             // 0 fast .. 8 slow machine; above 4 counts as slow
    int graphicsMode = 7;           // drawing: 10 fast (no anti-aliasing), 0 normal, 7 best
    int trackStoreState = 0;        // 0 not created, 1 healthy, 2 reporting an error text
    bool trackingActive = false;    // menu "Tracking aktiv" (MExtra 2) carries its check mark
    bool startupRunning = false;    // the start sequence has not finished yet
    int winGeneration = 9; // kept for the rules that compare it; Linux counts as the newest
    bool is64Bit = true;
    std::string systemText; // operating-system display text for the information window
};

AppState& app();

// AppDir + a relative path written with either slash ("\Data\Language\Standard.lng").
std::string appPath(const std::string& relative);

// The program's version: major, minor, revision.
struct Version {
    int major;
    int minor;
    int revision;
};
constexpr Version kVersion{ORTAVIS_VERSION_MAJOR, ORTAVIS_VERSION_MINOR, ORTAVIS_VERSION_PATCH};

} // namespace ortavis::core
