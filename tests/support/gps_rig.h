#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/app_state.h"
#include "base/clock.h"
#include "core/language.h"
#include "core/prompts.h"
#include "core/settings.h"
#include "core/window_services.h"
#include "gps/dashboard_labels.h"
#include "gps/gps_state.h"
#include "gps/gps_test_state.h"
#include "gps/port_search.h"
#include "gps/ports.h"
#include "gps/receive_state.h"
#include "gps/tmc_link.h"
#include "support/process_records.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "tmc/tmc_decoder.h"

namespace ortavis::test {

// The main window as the GPS input sees it: timers in memory, and a record of what the
// dashboard showed in GPS_Daten at every repaint.
class RecordingWindow : public core::WindowServices {
public:
    RecordingWindow() { m_connected = true; }
    void processEvents() override {
        if (onEvents) onEvents();
    }
    // Disconnecting stops the source, as the connect command of the main window does.
    void toggleConnection() override {
        if (m_connected) core::app().gpsRunning = false;
        m_connected = !m_connected;
    }
    void redrawDashboard() override {
        repaints.push_back(gps::dashboardLabels()["GPS_Daten"].text);
    }
    bool otherInstanceRunning() const override { return otherInstance; }
    std::function<void()> onEvents;
    bool otherInstance = false;
    std::vector<std::string> repaints;
};

// The test's time: moves only when told to, like ManualClock, but every wait of the program
// also gives the devices on the other end of the lines a moment of real time to answer (a
// pseudo-terminal peer runs on its own thread), so a busy machine does not starve them.
class YieldingClock final : public core::Clock {
public:
    std::int64_t tickMs() const override { return m_clock.tickMs(); }
    std::chrono::system_clock::time_point now() const override { return m_clock.now(); }
    void sleepMs(std::int64_t ms) override {
        m_clock.advanceMs(ms);
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::clamp<std::int64_t>(ms / 50, 0, 20)));
    }
    void advanceMs(std::int64_t ms) { m_clock.advanceMs(ms); }

private:
    core::ManualClock m_clock;
};

// Everything process-wide that the GPS input touches, set up for one test and put back after
// it: AppDir in a temporary folder with a port map for COM1..COM30 (all pointing at nothing
// until a test plugs a device in), the registry file and the runtime folder (the default folder
// of virtual ports) in it too, a manual clock, scripted prompts and a recording window.
class GpsRig {
public:
    GpsRig() {
        core::app().appDir = dir.path();
        core::app().programName = "Ortavis";
        core::app().gpsRunning = true;
        core::setClock(&clock);
        core::setPrompts(&prompts);
        core::setWindowServices(&window);
        // As the start object does: the evaluation hands TMC frames to the decoder.
        tmc::connectTmcToGpsInput();
        window.setCaption("Ortavis");
        auto& s = core::settings();
        s.setCheck(200, true); // search the port
        s.setCheck(202, true); // check the checksum
        s.setCheck(249, true); // errors as notices
        s.setCheck(39, false);
        s.setCheck(215, false);
        s.setCheck(216, false);
        s.setCheck(217, false);
        s.setCheck(218, true);
        s.setCheck(248, false);
        s.setWert(210, "0");
        s.setWert(211, "4800,n,8,1");
        auto& l = core::language();
        l.setCell(core::LanguageTable::Text, 70, " - Suche GPS");
        l.setCell(core::LanguageTable::Text, 72, "..kein Port");
        l.setCell(core::LanguageTable::Text, 2, "---");
        l.setCell(core::LanguageTable::Text, 34, "kein Signal");
        for (int m : {6, 7, 8, 26, 50, 57, 103, 104, 105, 106, 107, 108, 109, 110})
            l.setCell(core::LanguageTable::Messages, m, "M" + std::to_string(m));
        gps::gpsState() = gps::GpsState{};
        gps::receiveState() = gps::ReceiveState{};
        gps::portSearch() = gps::PortSearchState{};
        gps::dashboardLabels() = gps::DashboardLabels{};
        for (int com = 1; com <= 30; ++com) map(com, dir.file("absent" + std::to_string(com)));
    }

    ~GpsRig() {
        for (gps::PortRecord* p :
             {&gps::GpsPort, &gps::TmcPort, &gps::SplitterPort, &gps::SplitterPort2}) {
            gps::ReleasePort(*p);
            *p = gps::PortRecord{};
        }
        gps::LocationSource().close();
    }

    // Points COM n at a device path or "pty:PATH".
    void map(int com, const std::string& target) {
        m_map[com] = target;
        writeIni();
    }
    // More sections of the program INI ("[XPort]\nPort0=41\n").
    void addIni(const std::string& sections) {
        m_extraIni += sections;
        writeIni();
    }
    // The port of the gpsd that the program asks for the location service; by default one
    // where nothing listens.
    void setGpsdPort(int port) {
        m_gpsdPort = port;
        writeIni();
    }

    std::string& gpsDaten() { return gps::dashboardLabels()["GPS_Daten"].text; }
    int timesScanned(int com) const {
        const std::string mark = "Port " + std::to_string(com) + "...scan";
        int n = 0;
        for (const auto& text : window.repaints)
            if (text.find(mark) != std::string::npos) ++n;
        return n;
    }

    TempDir dir;
    YieldingClock clock;
    core::ScriptedPrompts prompts;
    RecordingWindow window;

private:
    void writeIni() {
        std::string ini = "[Ports]\n";
        for (const auto& [n, t] : m_map) ini += "COM" + std::to_string(n) + "=" + t + "\n";
        ini += "[gpsd]\nHost=127.0.0.1\nPort=" + std::to_string(m_gpsdPort) + "\n";
        dir.write("Ortavis.ini", ini + m_extraIni);
    }

    ScopedEnv m_registry{"ORTAVIS_REGISTRY", dir.file("registry.ini").c_str()};
    ScopedEnv m_runtime{"XDG_RUNTIME_DIR", dir.path().c_str()};
    int m_gpsdPort = 1;
    ProcessRecords m_saved; // every process-wide record, put back after the test
    std::map<int, std::string> m_map;
    std::string m_extraIni;
};

} // namespace ortavis::test
