/*
 * Drives reception and evaluation of receiver data through the shared ReceiveState. CommTimerTick
 * moves what the receiver and TMC ports deliver into the receive buffer, forwards raw text to the
 * splitter port, turns location service reports into GGA and VTG sentences, and passes on or
 * answers commands from the splitter. NMEA_Auswertung takes at most one sentence per call: it runs
 * the silence supervision, rejects SiRF binary, cuts TMC frames, frames and checks a sentence,
 * decodes it and hands it to the splitter output. The tick stamps, EvalState and the buffer carry
 * state from call to call.
 */
#include "gps/receive_loop.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "base/app_state.h"
#include "base/clock.h"
#include "base/debug_log.h"
#include "core/language.h"
#include "core/notices.h"
#include "core/prompts.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "core/window_services.h"
#include "gps/after_sentence.h"
#include "gps/dashboard_labels.h"
#include "gps/formats.h"
#include "gps/gps_state.h"
#include "gps/nmea_parser.h"
#include "gps/port_search.h"
#include "gps/ports.h"
#include "gps/receive_buffer.h"
#include "gps/receive_state.h"
#include "gps/tmc_link.h"
#include "splitter/splitter_output.h"

namespace ortavis::gps {

using core::app;
using core::language;
using core::settings;
using core::window;

namespace {

// A gap above kSilenceMs starts the silence supervision, and one above kLongSilenceMs also runs
// longSilence. A splitter command reaches the real receiver only while its last sentence is
// younger than kReceiverAliveMs, and a virtual port write slower than kStuckVirtualPortMs reopens
// that port.
constexpr int kSilenceMs = 5000;
constexpr int kLongSilenceMs = 60000;
constexpr int kReceiverAliveMs = 15000;
constexpr int kStuckVirtualPortMs = 500;
constexpr std::size_t kTmcDecodeLimit = 2500;
// TmcForward is cleared whole, not trimmed, once it grows past kTmcForwardLimit.
constexpr std::size_t kTmcForwardLimit = 1024;
constexpr const char* kCrLf = "\r\n";

std::int64_t tick() {
    return core::clock().tickMs();
}

std::tm localNow() {
    const std::time_t t = std::chrono::system_clock::to_time_t(core::clock().now());
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

double nowDays() {
    return localDateTimeDays(core::clock().now());
}

double timeOfDay() {
    return nowDays() - std::floor(nowDays());
}

std::string clockText() {
    const std::tm local = localNow();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return buf;
}

std::string& label(const char* name) {
    return dashboardLabels()[name].text;
}

void insertBeforeFirstSentence(std::string& text, const std::string& insert) {
    const std::size_t pos = firstSentenceStart(text);
    text.insert(pos == std::string::npos ? text.size() : pos, insert);
}

void disconnect() {
    // With the connected caption shown, toggling the connection does the shutdown; otherwise only
    // the running flag is cleared.
    if (window().connectedCaptionShown())
        window().toggleConnection();
    else
        app().gpsRunning = false;
}

// The source could not be opened, or the receiver talks SiRF binary.
void failedOpen() {
    ReceiveState& rs = receiveState();
    // With error messages skipped only a notice appears and nothing is closed, so the silence
    // supervision can keep trying.
    if (settings().checkOn(check::kSkipErrorMessages)) {
        core::Hinweis(language().messages(26), 3);
    } else {
        window().stopTimer(core::MainTimer::Ablauf);
        app().infoText.clear();
        const int port = rs.ComPortNumber;
        std::string text, title;
        // Message by ComPortNumber: above kSirfBinaryOffset a SiRF binary receiver, 55 no receiver
        // found, 77 an aborted search with no prompt at all, and any other value names the port
        // that failed.
        if (port > kSirfBinaryOffset) {
            text = language().messages(106);
            title = language().messages(105);
        } else if (port == kNoReceiverFound) {
            text = language().messages(108);
            title = language().messages(107);
        } else if (port != kSearchAborted) {
            text = FillTemplate(language().messages(110), signBlank(port));
            title = language().messages(109);
        }
        if (!text.empty() || !title.empty())
            core::prompts().show(text, title, core::PromptButtons::Ok, core::PromptIcon::Critical);
        ClosePort(GpsPort);
        disconnect();
    }
    GpsState& g = gpsState();
    if (g.StaleCount >= 180 && !settings().checkOn(check::kSkipErrorMessages)) {
        core::prompts().show(language().messages(113), language().messages(112),
                             core::PromptButtons::Ok, core::PromptIcon::Critical);
        g.StaleCount = 0;
    }
}

void resetDisplayForSilence() {
    GpsState& g = gpsState();
    label("Geschwindigkeit") = language().text(2);
    label("Geschwindigkeit2") = language().text(2);
    g.SatellitesUsed = "0";
    g.SatellitesShown = 0;
    g.FixQuality = 0;
    label("GPS_Status") = language().text(34);
}

void longSilence() {
    ReceiveState& rs = receiveState();
    GpsState& g = gpsState();
    rs.ReceiveBuffer.clear();
    label("GPS_Daten") += std::string(kCrLf) + kCrLf + language().messages(0);
    window().Pause(5000);
    // Stamping the previous sentence 6 s back keeps the gap above kSilenceMs, so supervision goes
    // on; CycleStamp 9 becomes 10 after silenceSupervision's increment, skipping the close at step
    // 8 and reaching the reopen at step 13 on the fourth run after.
    rs.PreviousSentenceTick = tick() - 6000;
    g.CycleStamp = 9;
    rs.LastSentenceTick = tick();
    if (settings().checkOn(check::kTmcReceiver)) {
        window().Pause(1500);
        core::debugNote("7a Set TMC Timer ");
    }
    if (g.TimeToFix == -1) g.FixWaitStart = timeOfDay();
    g.StartTime = nowDays();
}

void closePortsForSilence() {
    receiveState().ReceiveBuffer.clear();
    core::debugNote("8 Port Close");
    if (GpsPort.IsOpen) {
        ClosePort(GpsPort);
        core::Hinweis(language().messages(6), 3);
    } else {
        core::Hinweis(language().messages(7), 3);
    }
    // A virtual splitter port only stops writing; the navigation program keeps its line.
    ClosePort(SplitterPort);
    ClosePort(TmcPort);
}

void reopenPortsAfterSilence() {
    ReceiveState& rs = receiveState();
    core::debugNote("8 Port Open");
    core::Hinweis(language().messages(8), 2);
    bool failed = false;
    // Search outcomes (55, 77, 80 and above) name no port, so only the TMC and splitter ports are
    // reopened for them.
    if (rs.ComPortNumber < 50) {
        OpenPort(GpsPort);
        failed = GpsPort.LastError != 0;
    }
    if (!settings().wert(werte::kTmcPort).empty() && settings().checkOn(check::kTmcOwnPort)) {
        OpenPort(TmcPort);
        failed = failed || TmcPort.LastError != 0;
    }
    if (portSearch().splitterSecondPort < kNoPort && !SplitterPort.IsOpen) {
        OpenPort(SplitterPort);
        failed = failed || SplitterPort.LastError != 0;
    }
    if (failed) failedOpen();
    if (gpsState().TimeToFix == -1) gpsState().FixWaitStart = timeOfDay();
}

// Runs while no sentence has come for more than five seconds; each run is one step, and the
// steps follow each other at half-second intervals.
void silenceSupervision() {
    ReceiveState& rs = receiveState();
    int& step = gpsState().CycleStamp;
    // At step 20 the supervision gives up. With errors skipped it closes the receiver port and
    // restarts through NMEA_INIT with ComPortNumber 0, counting from step 1 again; otherwise it
    // disconnects and reports.
    if (step >= 20) {
        core::debugNote("6");
        if (settings().checkOn(check::kSkipErrorMessages)) {
            ClosePort(GpsPort);
            rs.ComPortNumber = 0;
            NMEA_INIT();
            step = 1;
            rs.PreviousSentenceTick = tick();
        } else {
            window().stopTimer(core::MainTimer::Ablauf);
            disconnect();
            core::prompts().show(language().messages(104), language().messages(103),
                                 core::PromptButtons::Ok, core::PromptIcon::Critical);
            if (settings().checkOn(check::kSearchPort)) rs.ComPortNumber = 0;
        }
    }
    if (step <= 2) rs.ReceiveBuffer.clear();
    core::debugNote("7 -> " + rs.ReceiveBuffer);
    if (tick() - rs.PreviousSentenceTick > kLongSilenceMs ||
        window().timerInterval(core::MainTimer::Ablauf) == 5000)
        longSilence();
    // Order matters: the close at step 8 and the reopen at step 13 happen before the increment,
    // while the display reset comes after it, on the run that began at step 6. At 500 ms per run
    // the ports stay closed for about 2.5 s.
    if (step == 8) closePortsForSilence();
    if (step == 13 && !GpsPort.IsOpen) reopenPortsAfterSilence();
    ++step;
    if (step == 7) resetDisplayForSilence();
    window().setTimerInterval(core::MainTimer::Ablauf, 500);
}

// A redraw request while the source is not running: everything is drawn from the state.
void redrawOnly() {
    GpsState& g = gpsState();
    g.GgaSeen = g.VtgSeen = g.RmcSeen = g.GsvSeen = g.PositionSeen = true;
    // A zero Hdop is drawn as 50; RedrawRequest 1 redraws the whole display, and any other
    // non-zero value only the dashboard.
    if (g.Hdop == 0) g.Hdop = 50;
    if (receiveState().RedrawRequest == 1) DisplayUpdate(DisplayStart::All);
    window().redrawDashboard();
}

void takeTmcFrames() {
    ReceiveState& rs = receiveState();
    for (const std::string& frame : cutTmcFrames(rs.ReceiveBuffer)) {
        core::debugNote("9 TMC Daten ->" + frame);
        if (rs.ReceiveBuffer.size() < kTmcDecodeLimit && tmcLink().decode)
            tmcLink().decode(frame, 0);
        // With no receiver port (ComPortNumber 0) and the TMC on its own port, each frame stamps
        // both ticks 20 s ahead, so the gap stays under kSilenceMs for 25 s and the supervision
        // rests while TMC data flows.
        if (rs.ComPortNumber == 0 && settings().checkOn(check::kTmcOwnPort))
            rs.PreviousSentenceTick = rs.LastSentenceTick = tick() + 20000;
        rs.TmcForward += frame;
        if (rs.TmcForward.size() > kTmcForwardLimit) rs.TmcForward.clear();
    }
    if (tmcLink().stationPass) tmcLink().stationPass();
}

// Prepends the sentence to the raw-data display; both texts keep a bounded history.
void showRawSentence(const std::string& sentence) {
    std::string& daten = label("GPS_Daten");
    // kInfoTextHistory bounds the older text kept, so each string holds at most that many
    // characters plus one sentence and its CR LF.
    daten = sentence + kCrLf + daten.substr(0, core::kInfoTextHistory);
    app().infoText = sentence + kCrLf + app().infoText.substr(0, core::kInfoTextHistory);
}

// The end of a call without a sentence; after a disconnect it closes the source.
void endWithoutSentence() {
    receiveState().EvalState = 0;
    // While reception runs nothing more happens. After a disconnect the receiver port is closed; a
    // TMC receiver first gets the same five-byte command that emulatedTmcAnswer checks for first.
    if (app().gpsRunning) return;
    core::debugNote("21");
    core::debugNote("22");
    if (settings().checkOn(check::kTmcReceiver))
        WritePort(GpsPort, std::string("\xFF\x53\x78\x78\x53", 5));
    ClosePort(GpsPort);
    core::debugNote("23");
    core::debugNote("24");
}

// Numbers in sentences always carry a decimal point, whatever the user's number format.
std::string nmeaNumber(double v, std::string_view pattern) {
    std::string text = formatNumber(v, pattern);
    for (char& c : text)
        if (c == ',') c = '.';
    return text;
}

// Degrees to the NMEA form ddmm.mmm: whole degrees x 100 + minutes rounded to three decimals.
std::string nmeaCoordinate(double degrees, bool longitude) {
    // Example: 48.5 degrees gives 48 whole degrees and 30.000 minutes, so 4830.000. The sign is
    // dropped, and the caller writes N/S or E/W.
    const double a = std::fabs(degrees);
    const double whole = std::floor(a);
    const double minutes = std::round((a - whole) * 60 * 1000) / 1000;
    return nmeaNumber(whole * 100 + minutes, longitude ? "00000.0000" : "0000.000");
}

std::string withChecksum(const std::string& body) {
    return body + "*" + NmeaChecksum(body) + kCrLf;
}

void writeSecondSplitterPort(const std::string& text) {
    if (SplitterPort2.IsOpen) WritePort(SplitterPort2, text);
}

// The raw route: what the receiver sent goes on to the navigation program at once.
void forwardRaw(std::string text) {
    ReceiveState& rs = receiveState();
    // text is a copy, so the TMC text put before its first sentence reaches only the splitter.
    // TmcText is kept for a later chunk while this one has no sentence start.
    if (!rs.TmcText.empty() && firstSentenceStart(text) != std::string::npos) {
        insertBeforeFirstSentence(text, rs.TmcText);
        rs.TmcText.clear();
    }
    if (app().debugMode)
        core::WriteDebug("InNMEA", "GPS Input Handle -> " + std::to_string(SplitterPort.Handle));
    // Only the write is timed: the debug log above lets window events run, which says nothing
    // about the port.
    const std::int64_t t0 = tick();
    WritePort(SplitterPort, text);
    const std::int64_t elapsed = tick() - t0;
    if (elapsed > kStuckVirtualPortMs) {
        // Nobody drains the virtual port: start it afresh rather than hold up reception. A
        // virtual port keeps its link and the navigation program's end through this.
        ClosePort(SplitterPort);
        core::WriteDebug("", "Virtual Port Error - Reset -> " + std::to_string(elapsed));
        window().Pause(150);
        OpenPort(SplitterPort);
    }
}

} // namespace

// Builds the reply a TMC receiver would give to a command from the splitter port, used when no
// live receiver can take it. The command patterns are tried in a fixed order, and the first one
// found anywhere in the input decides. Each reply is one or two ten-byte frames opened and closed
// by 0x3F, the shape cutTmcFrames cuts; unknown input gives an empty answer, and then nothing is
// written.
std::string emulatedTmcAnswer(const std::string& in) {
    auto bytes = [](std::initializer_list<int> list) {
        std::string s;
        for (int b : list) s += static_cast<char>(b);
        return s;
    };
    // A five-byte command; -1 matches any byte (the parameter byte c).
    auto find = [&](std::initializer_list<int> pattern) -> std::size_t {
        const std::size_t n = pattern.size();
        // k counts matching bytes up to the first mismatch, so only k == n is a full match; input
        // shorter than the pattern never matches.
        for (std::size_t i = 0; i + n <= in.size(); ++i) {
            std::size_t k = 0;
            for (int b : pattern) {
                if (b >= 0 && static_cast<unsigned char>(in[i + k]) != b) break;
                ++k;
            }
            if (k == n) return i;
        }
        return std::string::npos;
    };
    const std::string ok = bytes({0x3F, 0x00, 0x00});
    if (find({0xFF, 0x53, 0x78, 0x78, 0x53}) != std::string::npos)
        return bytes({0x3F, 0x00, 0x00, 0x53, 0x00, 0x6F, 0x6B, 0x00, 0x00, 0x3F});
    if (find({0xFF, 0x56, 0x78, 0x78, 0x56}) != std::string::npos) {
        core::Hinweis(clockText() + " " + language().messages(57), 2);
        return bytes({0x3F, 0x00, 0x00, 0x56, 0x04, 0x23, 0x21, 0x01, 0x01, 0x3F});
    }
    // The command's third byte c is copied into byte 4 of the reply frame.
    if (auto at = find({0xFF, 0x46, -1, 0x78, 0x46}); at != std::string::npos) {
        const int c = static_cast<unsigned char>(in[at + 2]);
        return bytes({0x3F, 0x00, 0x00, 0x46, c, 0x01, 0x55, 0x00, 0x00, 0x3F});
    }
    if (auto at = find({0xFF, 0x79, -1, 0x01, 0x79}); at != std::string::npos) {
        const int c = static_cast<unsigned char>(in[at + 2]);
        return bytes({0x3F, 0x00, 0x00, 0x79, 0x00, 0x6F, 0x6B, 0x00, 0x00, 0x3F}) +
               bytes({0x3F, 0x00, 0x00, 0x66, c, 0x01, 0x55, 0x00, 0x00, 0x3F});
    }
    if (find({0xFF, 0x78, 0x00, 0x01, 0x78}) != std::string::npos)
        return bytes({0x3F, 0x00, 0x00, 0x78, 0x00, 0x6F, 0x6B, 0x00, 0x00, 0x3F});
    return {};
}

void locationServiceStep(const platform::LocationReport& r) {
    ReceiveState& rs = receiveState();
    auto& h = rs.LocationHistory;
    // A report passes only when newer than the last one in the history, or when FixQuality was 1
    // and the report's status is not 4, so that loss reaches the display even without a new time.
    const bool lostFix = gpsState().FixQuality == 1 && r.status != 4;
    if (!(r.timeDays > h[0][2] || lostFix)) return;

    // The report's time is UTC, as the time field of a GGA sentence is.
    const double seconds = std::round((r.timeDays - std::floor(r.timeDays)) * 86400.0);
    const int s = static_cast<int>(seconds) % 86400;
    char hms[16];
    std::snprintf(hms, sizeof hms, "%02d%02d%02d", s / 3600, s / 60 % 60, s % 60);
    // Quality field 1 for status 4, else 0; satellites field 04 with a non-zero altitude, else 02;
    // the HDOP field is the error radius over ten, e.g. 35 gives lround(3.5) = 4.
    std::string gga = std::string("$GPGGA,") + hms + "," + nmeaCoordinate(r.latitude, false) + "," +
                      (r.latitude > 0 ? "N" : "S") + "," + nmeaCoordinate(r.longitude, true) + "," +
                      (r.longitude > 0 ? "E" : "W") + "," + (r.status == 4 ? "1" : "0") + "," +
                      (r.altitude != 0 ? "04" : "02") + "," +
                      std::to_string(std::lround(r.errorRadius / 10)) + "," +
                      nmeaNumber(r.altitude, "000") + ",M,0,0,0,0";
    gga = withChecksum(gga);
    const int copies = rs.ReceiveBuffer.empty() ? 3 : 1;
    for (int i = 0; i < copies; ++i) rs.ReceiveBuffer += gga;

    const double previousLatitude = h[1][2];
    const double previousLongitude = h[2][2];
    // Rows hold times, latitudes, longitudes and distances; column 2 is the newest, and each row
    // shifts one column left before the new report goes in. The distance is 0 while the previous
    // latitude is not above zero, as before the first report.
    for (auto& row : h) {
        row[0] = row[1];
        row[1] = row[2];
    }
    h[0][2] = r.timeDays;
    h[1][2] = r.latitude;
    h[2][2] = r.longitude;
    h[3][2] = previousLatitude > 0
                  ? GreatCircleKm(previousLatitude, previousLongitude, r.latitude, r.longitude)
                  : 0;

    // Three distances cover three report intervals while newest - oldest spans two of them;
    // the factor 36 instead of 24 makes up for that.
    double speed = 0;
    // Example: reports 1 s apart, each 0.01 km: 0.03 / (2/86400 x 36) = 36 km/h. An error radius
    // of 100 or more, or a newest time not after the oldest, gives 0.
    if (r.errorRadius < 100 && h[0][2] > h[0][0])
        speed = (h[3][0] + h[3][1] + h[3][2]) / ((h[0][2] - h[0][0]) * 36);
    double course = 0;
    if (speed > 0) {
        // atan2 of the longitude step over the latitude step gives degrees from north; rounding
        // and fmod map e.g. -90 to 270.
        const double deg =
            std::atan2(r.longitude - previousLongitude, r.latitude - previousLatitude) * 180 / M_PI;
        course = std::fmod(std::round(deg) + 360, 360);
    }
    const std::string c = nmeaNumber(course, "000.0");
    // The course goes out as both true and magnetic, and knots are km/h divided by 1.852.
    rs.ReceiveBuffer +=
        withChecksum("$GPVTG," + c + ",T," + c + ",M," + nmeaNumber(speed / 1.852, "000.0") +
                     ",N," + nmeaNumber(speed, "000.0") + ",K,D");
    if (app().debugMode)
        core::WriteDebug(std::to_string(tick()) +
                             "** Lese von API Location: " + std::to_string(speed) + " / " +
                             std::to_string(course) + " / " + std::to_string(r.latitude) + " / " +
                             std::to_string(r.longitude) + " /" + std::to_string(r.timeDays),
                         "LocationAPI");
}

void CommTimerTick() {
    ReceiveState& rs = receiveState();
    if (GpsPort.IsOpen) {
        std::string text = ReadPort(GpsPort);
        if (!text.empty()) {
            rs.ReceiveBuffer += text;
            // TMC text read with the receiver text goes ahead of the first sentence start in the
            // whole buffer; forwardRaw then gets only this read's receiver text, with the TMC text
            // put in front of its sentence.
            if (TmcPort.IsOpen) {
                rs.TmcText = ReadPort(TmcPort);
                insertBeforeFirstSentence(rs.ReceiveBuffer, rs.TmcText);
            }
            if (SplitterPort.IsOpen) forwardRaw(text);
        }
    }
    // The location service has no port to read, so its step runs on every tick.
    if (rs.ComPortNumber == kLocationServicePort && LocationSource().isOpen())
        if (auto report = LocationSource().poll()) locationServiceStep(*report);

    if (!SplitterPort.IsOpen) return;
    const std::string command = ReadPort(SplitterPort);
    if (command.empty()) return;
    core::debugNote("4a Counter -> " + std::to_string(SplitterPort.Handle));
    // A splitter command goes to the TMC port, or else the receiver port, only while a sentence
    // came within 15 s; otherwise the receiver is emulated and its answer written back to the
    // splitter.
    const bool alive = tick() - rs.LastSentenceTick < kReceiverAliveMs;
    if (alive && (TmcPort.IsOpen || GpsPort.IsOpen)) {
        WritePort(TmcPort.IsOpen ? TmcPort : GpsPort, command);
        core::debugNote("4b GPS Port -> " + command);
        return;
    }
    core::debugNote("4b Virt Port Emul Input -> " + command);
    const std::string answer = emulatedTmcAnswer(command);
    if (!answer.empty()) WritePort(SplitterPort, answer);
}

bool sentenceWaiting() {
    const ReceiveState& rs = receiveState();
    // An overlong frame counts as waiting too, so evaluateWaitingSentences also drains it.
    return frameSentence(rs.ReceiveBuffer, rs.ComPortNumber == kLocationServicePort).kind !=
           Framing::None;
}

bool NMEA_Auswertung() {
    ReceiveState& rs = receiveState();
    GpsState& g = gpsState();

    if (rs.RedrawRequest != 0 && !app().gpsRunning) {
        redrawOnly();
        restoreUncalibratedSpeed();
        rs.RedrawRequest = 0;
        endWithoutSentence();
        return false;
    }

    // EvalState carries the outcome of opening into the next call: 1 reports a failed open once,
    // and 2 and 3 are consumed silently. From here it is 10 until the call returns, since every
    // later return path sets it back to 0.
    if (rs.EvalState == 1) {
        // Reported once; with errors skipped the silence supervision then keeps searching.
        rs.EvalState = 0;
        failedOpen();
        return false;
    }
    if (rs.EvalState == 2 || rs.EvalState == 3) {
        rs.EvalState = 0;
        return false;
    }
    rs.EvalState = 10;
    window().processEvents();

    if (tick() - rs.PreviousSentenceTick > kSilenceMs && rs.ComPortNumber != kLocationServicePort)
        silenceSupervision();

    // Fewer than 9 characters cannot hold a sentence; this check comes before the cap and the SiRF
    // check.
    if (rs.ReceiveBuffer.size() < kMinFramableLength) {
        endWithoutSentence();
        return false;
    }
    clearSentenceMarks(g);
    capReceiveBuffer(rs.ReceiveBuffer);

    if (containsSirfBinary(rs.ReceiveBuffer)) {
        // The receiver talks SiRF binary: nothing in the buffer can be read as NMEA.
        if (rs.ComPortNumber <= kSirfBinaryOffset) rs.ComPortNumber += kSirfBinaryOffset;
        rs.ReceiveBuffer.clear();
        ClosePort(GpsPort);
        failedOpen();
        core::debugNote("25");
        endWithoutSentence();
        return false;
    }

    takeTmcFrames();

    core::debugNote("14 NMEA");
    const Framing f = frameSentence(rs.ReceiveBuffer, rs.ComPortNumber == kLocationServicePort);
    if (f.kind != Framing::Sentence) {
        if (f.kind == Framing::Overlong) rs.ReceiveBuffer.erase(0, f.consumed);
        endWithoutSentence();
        return false;
    }
    const std::string sentence(f.sentence(rs.ReceiveBuffer));
    if (settings().checkOn(check::kVerifyChecksum) && !checksumMatches(sentence)) {
        core::debugNote("15 Checksum");
        rs.ReceiveBuffer.erase(0, f.consumed);
        core::Hinweis(language().messages(50) + clockText(), 3);
        endWithoutSentence();
        return false;
    }

    core::debugNote("16 NMEA OK");
    if (settings().checkOn(check::kRawData) && app().infoTextStamp != -1) {
        showRawSentence(sentence);
    } else if (window().timerInterval(core::MainTimer::Ablauf) == 500 &&
               !settings().checkOn(check::kRawData)) {
        core::Hinweis(language().messages(9), 2);
        rs.LastSentenceTick = tick();
    }
    rs.PreviousSentenceTick = rs.LastSentenceTick;
    rs.LastSentenceTick = tick();
    window().setTimerInterval(core::MainTimer::Ablauf, 250);
    core::debugNote("17 NMEA DATEN");
    decodeSentence(g, sentence, currentDecodeOptions());
    afterSentence(g);
    // The calibrated speed held for this evaluation only; smoothing goes on from the receiver's.
    restoreUncalibratedSpeed();

    // consumed also drops the text between this sentence and the next, such as proprietary
    // sentences or line ends.
    rs.ReceiveBuffer.erase(0, f.consumed);
    splitter::SplitterOutput(sentence,
                             {sentenceType(sentence), portSearch().splitterSecondPort < kNoPort,
                              g.SplitterVtg, &rs.TmcForward, writeSecondSplitterPort});
    rs.RedrawRequest = 0;
    rs.EvalState = 0;
    core::debugNote("20");
    return true;
}

int evaluateWaitingSentences(int maxCalls) {
    // The first call runs unconditionally, even for maxCalls of 0 or less. Further calls follow
    // only while reception runs and something frameable waits; the result counts the calls that
    // evaluated a sentence.
    int evaluated = NMEA_Auswertung() ? 1 : 0;
    for (int calls = 1; calls < maxCalls && app().gpsRunning && sentenceWaiting(); ++calls)
        if (NMEA_Auswertung()) ++evaluated;
    return evaluated;
}

} // namespace ortavis::gps
