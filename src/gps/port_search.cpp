/*
 * Searches the serial ports for a GPS receiver and opens the reception path. ComPortAuto first
 * marks which ports may be tried. It then tries the remembered port, then the location service,
 * and then scans every allowed port at up to six speeds, using probePort to ask each opened port
 * who is there; the result ends up in receiveState().ComPortNumber. NMEA_INIT runs the whole
 * start-up: splitter and virtual ports, the registry check for another instance, the search or the
 * manual port, opening the GPS and TMC ports, the timers, and finally setStartState. The port
 * statuses and exclusions live in the shared portSearch() state; the speed is kept in the
 * kPortSettings setting.
 */
#include "gps/port_search.h"

#include <algorithm>
#include <string_view>

#include "base/app_state.h"
#include "base/clock.h"
#include "base/debug_log.h"
#include "base/ini_file.h"
#include "base/text.h"
#include "core/language.h"
#include "core/notices.h"
#include "core/prompts.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "core/window_services.h"
#include "gps/dashboard_labels.h"
#include "gps/formats.h"
#include "gps/gps_state.h"
#include "gps/instruments.h"
#include "gps/ports.h"
#include "gps/receive_buffer.h"
#include "gps/receive_state.h"
#include "gps/tmc_link.h"
#include "platform/registry.h"

namespace ortavis::gps {

using core::app;
using core::language;
using core::settings;
using core::window;

namespace {

// Round 0 is skipped when the remembered speed equals this, since round 1 uses it anyway; after
// the last failed round the setting is set back to it.
constexpr const char* kDefaultSettings = "4800,n,8,1";
constexpr const char* kCrLf = "\r\n";
// Speeds of the search rounds 1..5; round 0 uses the speed the user set.
constexpr const char* kRoundSettings[] = {"4800,n,8,1", "38400,n,8,1", "9600,n,8,1", "19200,n,8,1",
                                          "57600,n,8,1"};
// Reads of one port before it counts as silent (each read is followed by 200 ms of waiting).
constexpr int kProbeReads = 10;

// A SiRF message that some receivers send while they switch to NMEA.
constexpr std::string_view kSirfSwitchPattern("\x24\x12\x01\x00\x13\xB0\xB3", 7);
// The answer of a TMC receiver module to a command it does not know.
constexpr std::string_view kTmcAnswer("Err\0\0?", 6);
// Sentences that only a GPS receiver sends (after the two-letter talker).
constexpr std::string_view kReceiverSentences[] = {"GGA", "RMC", "VTG", "GSA",
                                                   "GSV", "GLL", "RMB", "BOD"};

// The debug line ends with the current EvalState, so the numbered stages of NMEA_INIT can be
// followed in the log.
void openPortsCheckpoint(int stage, const std::string& tail = {}) {
    core::debugNote("Open Ports " + std::to_string(stage) + " -> " + tail +
                    std::to_string(receiveState().EvalState));
}

// A reference into the dashboard label, so every += appends a step to the search log the user
// sees.
std::string& gpsDaten() {
    return dashboardLabels()["GPS_Daten"].text;
}

// The setting as a whole number; the fallback is used when it is not a whole number in range.
int wertInt(int i, int fallback) {
    return core::wholeInRange(settings().wertNumber(i, fallback)).value_or(fallback);
}

// The fallback covers three cases: the key is absent, its text is not decimal, or the value is not
// a whole number in range.
int iniInt(const std::string& section, const std::string& key, int fallback) {
    const auto v = core::parseDecimal(core::IniRead(programIniPath(), section, key, ""));
    return v ? core::wholeInRange(*v).value_or(fallback) : fallback;
}

// The value is only read while the base port is still negative, so a port found once stays for
// later calls.
void readDriverBasePort() {
    // Without a virtual port driver of its own the program makes its virtual ports itself; a
    // driver's base port can still be named in the program INI so that the search skips it.
    if (portSearch().driverBasePort < 0)
        portSearch().driverBasePort = iniInt("XPort", "Port0", kNoPort);
}

// "$" + talker + one of the sentences that only a receiver sends, and a second "$" after it.
bool holdsReceiverSentence(const std::string& t) {
    // A second "$" must follow at least two characters later, so a sentence start followed by more
    // data is needed. The id is the three characters after "$" and the two-letter talker. Example:
    // in "$GPGGA,...$", first is 0 and the id is t[3..5] = "GGA".
    const auto first = t.find('$');
    if (first == std::string::npos || t.find('$', first + 2) == std::string::npos) return false;
    if (first + 6 > t.size()) return false;
    const std::string_view id(t.data() + first + 3, 3);
    return std::find(std::begin(kReceiverSentences), std::end(kReceiverSentences), id) !=
           std::end(kReceiverSentences);
}

bool contains(const std::string& t, std::string_view what) {
    return t.find(what) != std::string::npos;
}

void setTitle(const std::string& title) {
    window().setCaption(title);
}

// On failure nothing is changed and false is returned, so the caller can go on with the port
// search.
bool takeLocationService() {
    if (!openLocationSource()) return false;
    receiveState().ComPortNumber = kLocationServicePort;
    setTitle(app().programName + " - Location API");
    gpsDaten() += std::string("Found..Location API") + kCrLf;
    receiveState().LocationHistory[0][2] = 0;
    return true;
}

// Asks an opened port who is there. Returns the search result c of this port.
struct ProbeResult {
    // c is 0 when nothing was recognised, -2 for a modem's "OK", 10 for NMEA sentences, 24 after
    // SiRF binary was seen once and 25 after it was seen twice.
    int c = 0;
    bool sirfSwitchSeen = false;
    bool tmcAnswered = false;
};

// The first read discards whatever was waiting before the question. noDataStep is
// gpsState().CycleStamp, which the caller sets to 0, so the loop makes kProbeReads + 1 = 11 reads
// unless it ends early. Texts are only examined once more than 60 characters have gathered; after
// that they are cleared, so each check sees one chunk.
ProbeResult probePort(int p) {
    ProbeResult r;
    PortSearchState& s = portSearch();
    int& noDataStep = gpsState().CycleStamp;
    const std::string searchTitle = app().programName + language().text(70);
    ReadPort(GpsPort);
    // A modem or a TMC receiver module answers this; a GPS receiver ignores it.
    WritePort(GpsPort, "\rATV1Q0");
    gpsDaten() += "GPS?";
    core::debugNote("Search Ports 11 -> Ask Modem/TMC");
    std::string t;
    do {
        const std::string got = ReadPort(GpsPort);
        t += got;
        core::debugNote(std::to_string(s.status[p]) + "PortInit 5 -> " + got);
        ++noDataStep;
        // The two 100 ms waits blink a dot in the title and keep the window responsive. When
        // reception has been stopped, reads follow each other without waiting.
        if (app().gpsRunning) {
            setTitle(window().caption() + ".");
            window().processEvents();
            core::clock().sleepMs(100);
            setTitle(searchTitle);
            window().processEvents();
            core::clock().sleepMs(100);
        }
        if (contains(t, "\r\nOK")) {
            // This pushes the counter past the limit, so the loop ends after this pass. A receiver
            // sentence in the same chunk can still turn c into 10.
            noDataStep = kProbeReads + 1;
            s.status[p] = kPortExcluded;
            r.c = -2;
        }
        if (t.size() > 60) {
            // The first chunk with SiRF binary gives 24 and a second gives 25, which ends the
            // probe.
            if (containsSirfBinary(t)) r.c = r.c == 24 ? 25 : 24;
            if (contains(t, kSirfSwitchPattern)) r.sirfSwitchSeen = true;
            if (contains(t, kTmcAnswer)) r.tmcAnswered = true;
            if (holdsReceiverSentence(t)) {
                r.c = 10;
                core::debugNote(std::to_string(noDataStep) + "PortInit 6 -> " + t);
            }
            t.clear();
        }
    } while (r.c != 25 && r.c != 10 && noDataStep <= kProbeReads);
    return r;
}

enum class ScanOutcome { Nmea, Sirf, LocationService, NotFound, SirfOnce, Aborted };

} // namespace

// A function-local static: one search state, shared by ComPortAuto, NMEA_INIT and the helpers,
// that lives for the whole program.
PortSearchState& portSearch() {
    static PortSearchState state;
    return state;
}

platform::GpsdSource& LocationSource() {
    static platform::GpsdSource source;
    return source;
}

// Host and port come from the [gpsd] section of the program INI, with a local gpsd as the default.
bool openLocationSource() {
    const std::string ini = programIniPath();
    return LocationSource().open(core::IniRead(ini, "gpsd", "Host", "127.0.0.1"),
                                 core::IniRead(ini, "gpsd", "Port", "2947"));
}

void ComPortAuto() {
    PortSearchState& s = portSearch();
    ReceiveState& rs = receiveState();
    // The Comm timer is stopped so that regular reading does not run while ports are opened and
    // probed.
    window().stopTimer(core::MainTimer::Comm);
    readDriverBasePort();

    const std::string ini = programIniPath();
    for (int p = 1; p <= kSearchPorts; ++p) {
        // Ports marked never to be retried keep that mark; every other port becomes a candidate
        // again.
        if (s.status[p] != kPortNeverRetried) s.status[p] = kPortToTry;
        // A virtual port of the port map is ours, never a receiver: opening it would publish it.
        if (platform::isVirtualPortTarget(platform::portMapTarget(ini, p)))
            s.status[p] = kPortExcluded;
    }
    // Slots 1..8 hold the XPort ports from the INI and slots 9..10 the splitter ports, all of
    // which are skipped.
    for (int i = 1; i <= 10; ++i)
        if (s.excluded[i] >= 1 && s.excluded[i] <= kSearchPorts)
            s.status[s.excluded[i]] = kPortExcluded;
    if (s.driverBasePort >= 1 && s.driverBasePort <= kSearchPorts)
        s.status[s.driverBasePort] = kPortExcluded;
    core::debugNote("PortInit 1");

    const std::string& name = app().programName;
    // A remembered port that opens is taken without any search, and GpsPort is left open.
    if (rs.ComPortNumber >= 1 && rs.ComPortNumber <= kSearchPorts) {
        GpsPort.PortNumber = rs.ComPortNumber;
        OpenPort(GpsPort);
        if (GpsPort.LastError == 0) {
            setTitle(name + " - COM" + signBlank(rs.ComPortNumber));
            return;
        }
    }

    // When the location service fails, the port is closed and the title reset, and the normal scan
    // follows.
    if (settings().wert(werte::kPortSettings) == "LocationAPI") {
        if (takeLocationService()) return;
        core::debugNote("PortInit 2");
        ClosePort(GpsPort);
        setTitle(name);
    }

    const std::string searchTitle = name + language().text(70);
    setTitle(searchTitle);
    const std::string remembered = settings().wert(werte::kPortSettings);
    ScanOutcome outcome = ScanOutcome::NotFound;
    int found = 0;
    bool sirfSwitchSeen = false;
    bool tmcAnswered = false;

    // Each round writes its speed into the kPortSettings setting, so the speed at which a receiver
    // answers is the one kept.
    for (int round = 0; round <= 5 && outcome == ScanOutcome::NotFound; ++round) {
        if (round == 0 && remembered == kDefaultSettings) continue;
        if (round > 0) settings().setWert(werte::kPortSettings, kRoundSettings[round - 1]);
        // m: 10 while nothing on this round looked like a receiver at the wrong speed.
        int m = 10;
        GpsPort.Settings = settings().wert(werte::kPortSettings);
        for (int p = 1; p <= kSearchPorts; ++p) {
            if (s.status[p] != kPortToTry) continue;
            window().processEvents();
            if (!app().gpsRunning) {
                rs.ComPortNumber = kSearchAborted;
                outcome = ScanOutcome::Aborted;
                break;
            }
            core::debugNote(std::to_string(p) + "PortInit 4 -> Port ");
            // probePort counts its reads in this field.
            gpsState().CycleStamp = 0;
            gpsDaten() = language().text(35) + kCrLf + language().text(23) + ": " +
                         settings().wert(werte::kPortSettings) + kCrLf + "Port" + signBlank(p) +
                         "...scan";
            s.status[p] = kPortTried;
            gpsDaten() += ".";
            GpsPort.PortNumber = p;
            OpenPort(GpsPort);
            gpsDaten() += ".";
            window().redrawDashboard();
            core::debugNote(std::to_string(GpsPort.LastError) + "Search Ports 10 -> Error: ");
            if (GpsPort.LastError == kOpenFailed) {
                // Stays "tried": not openable now, so not tried at the other speeds either.
                gpsDaten() += language().text(72) + kCrLf;
                continue;
            }
            // Back to "to try", so the next round probes this port again at its speed, unless
            // probePort excluded it as a modem.
            s.status[p] = kPortToTry;
            const ProbeResult r = probePort(p);
            sirfSwitchSeen = sirfSwitchSeen || r.sirfSwitchSeen;
            if (r.sirfSwitchSeen) m = 1;
            // c > 1 means 10, 24 or 25. GpsPort stays open, and only this port's TMC answer
            // counts.
            if (r.c > 1) {
                tmcAnswered = r.tmcAnswered;
                found = p;
                // SiRF binary seen only once ends the search without a receiver.
                outcome = r.c == 10   ? ScanOutcome::Nmea
                          : r.c == 25 ? ScanOutcome::Sirf
                                      : ScanOutcome::SirfOnce;
                break;
            }
            if (r.c == 0) {
                gpsDaten() += "..No GPS!";
                m = 0;
            } else {
                gpsDaten() += r.c == -2 ? "..Modem!" : "..Virtuell?";
            }
            gpsDaten() += kCrLf;
            // Each port that did not answer is closed before the next one is opened.
            ClosePort(GpsPort);
            window().redrawDashboard();
            window().Pause(500);
        }
        if (outcome != ScanOutcome::NotFound) break;
        if (m == 10) {
            // Nothing answered at all: no receiver on a port; the location service may know.
            outcome = takeLocationService() ? ScanOutcome::LocationService : ScanOutcome::NotFound;
            if (outcome == ScanOutcome::LocationService)
                settings().setWert(werte::kPortSettings, "LocationAPI");
            break;
        }
        gpsDaten() += "2. Scan...";
        // The log starts empty for the next speed.
        gpsDaten().clear();
        if (round == 5) settings().setWert(werte::kPortSettings, kDefaultSettings);
    }

    switch (outcome) {
    case ScanOutcome::Nmea:
        // The found port becomes the manual port, so later starts can use it directly.
        settings().setWert(werte::kManualPort, std::to_string(found));
        rs.ComPortNumber = found;
        gpsDaten() += std::string("..OK!") + kCrLf;
        if (tmcAnswered) {
            gpsDaten() += "TMC/RDS..OK!";
            s.tmcReceiverPresent = true;
        }
        setTitle((sirfSwitchSeen ? language().text(71) : std::string()) + name + " - COM" +
                 signBlank(found));
        break;
    case ScanOutcome::Sirf:
        // A SiRF receiver is recorded as its port plus kSirfBinaryOffset, not as the plain port
        // number.
        rs.ComPortNumber = found + kSirfBinaryOffset;
        setTitle(name);
        gpsDaten() += "..SIRF!";
        break;
    case ScanOutcome::LocationService:
        break;
    case ScanOutcome::NotFound:
    case ScanOutcome::SirfOnce:
        // A SiRF message seen only once counts the same as no receiver at all.
        rs.ComPortNumber = kNoReceiverFound;
        break;
    case ScanOutcome::Aborted:
        break;
    }
    if (outcome == ScanOutcome::Nmea || outcome == ScanOutcome::Sirf ||
        outcome == ScanOutcome::LocationService) {
        window().redrawDashboard();
        window().Pause(500);
        return;
    }
    // The check for an empty text matters: an empty text would be found in every caption, and the
    // title would be reset even when it never showed the search text.
    if (contains(window().caption(), language().text(70)) && !language().text(70).empty())
        setTitle(name);
    window().processEvents();
}

namespace {

// The splitter's ports and the driver's ports; false when the set-up must be reported.
void openSplitterPorts() {
    // Both INI ports below kNoPort give a full splitter: the ports are excluded from the search,
    // and the second one is opened with the current speed. When exactly one of them is given, the
    // set-up is reported and both are cleared. When both are absent, nothing happens.
    PortSearchState& s = portSearch();
    ClosePort(SplitterPort);
    s.splitterFirstPort = iniInt("Splitter", "Port1", kNoPort);
    s.splitterSecondPort = iniInt("Splitter", "Port2", kNoPort);
    if (s.splitterFirstPort < kNoPort && s.splitterSecondPort < kNoPort) {
        s.excluded[9] = s.splitterFirstPort;
        s.excluded[10] = s.splitterSecondPort;
        SplitterPort.PortNumber = s.splitterSecondPort;
        SplitterPort.Settings = settings().wert(werte::kPortSettings);
        OpenPort(SplitterPort);
        if (SplitterPort.LastError != 0)
            core::Hinweis(language().messages(27) + SplitterPort.device.problem(), 3);
    } else if (s.splitterFirstPort != s.splitterSecondPort) {
        core::Hinweis(language().messages(27), 3);
        s.splitterFirstPort = s.splitterSecondPort = kNoPort;
    }
}

// The second virtual port (Check 215); false when it is not wanted or has no port number.
bool prepareSecondVirtualPort() {
    // Returns true when the second virtual port is wanted and configured, even if opening
    // SplitterPort2 failed; the failure is only reported. Ports 1..8 from the XPort section are
    // excluded from the search, with 0 for a missing key.
    PortSearchState& s = portSearch();
    readDriverBasePort();
    if (!settings().checkOn(check::kSplitterSecondPort)) return false;
    if (s.driverBasePort == kNoPort) {
        if (settings().checkOn(check::kSkipErrorMessages))
            core::Hinweis(language().messages(27) + "XPort2 ", 3);
        else
            core::prompts().show(language().messages(29), language().messages(28),
                                 core::PromptButtons::Ok, core::PromptIcon::Critical);
        return false;
    }
    for (int i = 1; i <= 8; ++i) s.excluded[i] = iniInt("XPort", "Port" + std::to_string(i), 0);
    ClosePort(SplitterPort2);
    SplitterPort2.PortNumber = s.driverBasePort;
    SplitterPort2.Settings = settings().wert(werte::kPortSettings);
    OpenPort(SplitterPort2);
    if (SplitterPort2.LastError != 0)
        core::Hinweis(language().messages(27) + "XPort2 " + SplitterPort2.device.problem(), 3);
    return true;
}

// The registry value "XPort": "TRUE" while an instance of the program uses the virtual ports
// (each start as the only instance writes "FALSE").
bool virtualPortsInUse() {
    return platform::RegistryReadText(platform::RegistryRoot::HKEY_CURRENT_USER,
                                      platform::programKey("Programm"), "XPort", "FALSE") == "TRUE";
}

void markVirtualPortsInUse() {
    platform::RegistryWriteText(platform::RegistryRoot::HKEY_CURRENT_USER,
                                platform::programKey("Programm"), "XPort", "TRUE");
}

// Another running instance holds the virtual ports: this one leaves the receiver to it and
// searches no port.
void leaveThePortsToTheOtherInstance() {
    // With the search off and manual port 0, NMEA_INIT disconnects afterwards, unless an own TMC
    // port is set.
    settings().setCheck(check::kSearchPort, false);
    settings().setWert(werte::kManualPort, "0");
    if (settings().checkOn(check::kSkipErrorMessages))
        core::Hinweis(language().messages(33), 3);
    else
        core::prompts().show(language().messages(35), language().messages(34),
                             core::PromptButtons::Ok, core::PromptIcon::Critical);
    receiveState().EvalState = 2;
}

void disconnect() {
    // The connection is only toggled when the caption shows it as connected, so a disconnected
    // state is not toggled back to connected.
    if (window().connectedCaptionShown()) window().toggleConnection();
    app().gpsRunning = false;
}

void setStartState() {
    ReceiveState& rs = receiveState();
    GpsState& g = gpsState();
    rs.ReceiveBuffer.clear();
    // Both sentence times start at now, so the silence supervision measures from the moment the
    // source was opened.
    rs.LastSentenceTick = rs.PreviousSentenceTick = core::clock().tickMs();
    g.StaleCount = 0;
    g.CycleStamp = 0;
    g.TimeToFix = -1;
    g.GsvSeen = false;
    g.VtgEverSeen = false;
    g.KmhSpeed = 0;
    g.Speed = 0;
    g.Altitude = 0;
    g.SmoothedAltitude = 0;
    g.OdometerArmed = false;
    resetForOpenedSource();
}

// The TMC receiver port; a failure is reported and reception goes on without it.
void openTmcPort() {
    // The TMC port always runs at 38400. tmcReceiverPresent is set before opening, and it stays
    // set even when opening fails; in that case EvalState returns to 0.
    const std::string& port = settings().wert(werte::kTmcPort);
    receiveState().EvalState = 4;
    portSearch().tmcReceiverPresent = true;
    TmcPort.PortNumber = wertInt(werte::kTmcPort, 0);
    TmcPort.Settings = "38400,n,8,1";
    OpenPort(TmcPort);
    if (TmcPort.LastError != 0) {
        core::Hinweis(language().text(137) + " - " + language().messages(114), 3);
        receiveState().EvalState = 0;
        return;
    }
    core::Hinweis(language().text(137) + " - Port: " + port, 3);
}

} // namespace

void NMEA_INIT() {
    ReceiveState& rs = receiveState();
    PortSearchState& s = portSearch();
    app().gpsRunning = true;
    gpsDaten().clear();
    rs.EvalState = 3;
    openPortsCheckpoint(1);

    openSplitterPorts();

    rs.EvalState = 1;
    openPortsCheckpoint(3);
    rs.EvalState = 3;
    // The registry value must be read before the next step marks the ports as this instance's own.
    // Otherwise this instance would always see them as in use.
    const bool inUse = virtualPortsInUse(); // before this instance marks them its own
    // The program makes its virtual ports itself, so the splitter's port, when it is one, is a
    // port of the virtual-port driver as much as the second virtual port.
    if (prepareSecondVirtualPort() || (SplitterPort.IsOpen && SplitterPort.device.isVirtual()))
        markVirtualPortsInUse();
    rs.EvalState = 1;
    openPortsCheckpoint(5);

    // The receiver is left to the other instance only when all three hold: the registry marks the
    // ports as in use, another instance runs, and this one would search.
    if (inUse && window().otherInstanceRunning() && settings().checkOn(check::kSearchPort))
        leaveThePortsToTheOtherInstance();

    openPortsCheckpoint(6);
    bool failed = false;
    if (settings().checkOn(check::kSearchPort)) {
        ComPortAuto();
        core::debugNote(std::to_string(rs.ComPortNumber) + "Open Ports 7 -> ");
    } else if (wertInt(werte::kManualPort, 0) > 0) {
        const int port = wertInt(werte::kManualPort, 0);
        openPortsCheckpoint(8);
        const std::string title = window().caption();
        const auto com = title.find("COM");
        // With "COM" already in the title, everything from it onward is replaced by "COM" and the
        // new number; otherwise the number is appended.
        window().setCaption(com == std::string::npos
                                ? title + " - COM" + signBlank(port)
                                : title.substr(0, com + 1) + "OM" + signBlank(port));
        rs.ComPortNumber = port;
        if (settings().checkOn(check::kTmcReceiver)) s.tmcReceiverPresent = true;
    } else if (!settings().checkOn(check::kTmcOwnPort)) {
        rs.EvalState = 2;
        disconnect();
        return;
    }

    rs.EvalState = 2;
    if (app().gpsRunning) rs.EvalState = 1;
    // A port left open by ComPortAuto is closed, so that both ports are reopened below with the
    // final settings.
    ClosePort(GpsPort);
    ClosePort(TmcPort);
    // A port number of 0 or above 50 fails unless an own TMC port is set. Numbers 49 and 50 pass
    // without GpsPort being opened.
    if ((rs.ComPortNumber == 0 || rs.ComPortNumber > 50) && !settings().checkOn(check::kTmcOwnPort))
        failed = true;

    if (!failed) {
        GpsPort.Settings = settings().wert(werte::kPortSettings);
        openPortsCheckpoint(10, GpsPort.Settings + " ");
        // Splitter ports that are open take over the GPS port's settings.
        for (PortRecord* splitter : {&SplitterPort, &SplitterPort2}) {
            if (!splitter->IsOpen) continue;
            splitter->Settings = GpsPort.Settings;
            OpenPort(*splitter);
        }
        window().processEvents();
        if (rs.ComPortNumber >= 1 && rs.ComPortNumber <= 48) {
            GpsPort.PortNumber = rs.ComPortNumber;
            OpenPort(GpsPort);
            openPortsCheckpoint(11);
            failed = GpsPort.LastError != 0;
        }
    }

    if (!failed) {
        if (settings().checkOn(check::kTmcOwnPort) && wertInt(werte::kTmcPort, 0) > 0)
            openTmcPort();
        // The timers only start after the ports are open. On failure they stay stopped, since Comm
        // was stopped during the search.
        window().startTimer(core::MainTimer::Splitter);
        window().startTimer(core::MainTimer::Work);
        window().startTimer(core::MainTimer::Player);
        window().startTimer(core::MainTimer::Comm);
        rs.EvalState = 4;
        openPortsCheckpoint(12);
        if (s.tmcReceiverPresent || settings().checkOn(check::kTmcReceiver)) {
            // startReceiver is called only when it has been set.
            if (tmcLink().startReceiver) tmcLink().startReceiver();
            openPortsCheckpoint(13);
        }
        rs.EvalState = 0;
        openPortsCheckpoint(14, "OK - ");
    } else {
        rs.EvalState = 1;
    }
    // The start state is reset on success and on failure alike.
    setStartState();
}

} // namespace ortavis::gps
