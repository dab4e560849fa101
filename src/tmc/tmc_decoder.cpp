/*
 * Drives the TMC receiver from the GPS input. Each frame goes to TMC_Auswerten, which decodes it
 * against the shared station state, passes finished messages to the sink (decode and store,
 * expire, sort), sets the message window caption and appends any forward text to the receive
 * state. tmcStationPass runs one step of the station search and tunes through sendTune, and
 * startTmcReceiver tunes slot 1 to the preset frequency. The GPS side reaches these three only
 * through gps::tmcLink, which connectTmcToGpsInput fills.
 */
#include "tmc/tmc_decoder.h"

#include <chrono>

#include "base/clock.h"
#include "core/language.h"
#include "core/notices.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "gps/dashboard_labels.h"
#include "gps/formats.h"
#include "gps/ports.h"
#include "gps/receive_state.h"
#include "gps/tmc_link.h"
#include "tmc/tmc_receiver.h"
#include "tmc/tmc_stations.h"

namespace ortavis::tmc {

namespace {

// Past this many characters the collected forward text is cleared as a whole, not trimmed, so the
// buffer stays bounded.
constexpr std::size_t kTmcForwardLimit = 1024;
// Years ahead of the program's clock that a station's clock may show.
constexpr int kClockYearsAhead = 3;

// Latest year a station clock may report, passed to decodeReceiverFrame: a program year Y gives Y
// + 3.
int latestClockYear() {
    using namespace std::chrono;
    const auto day = floor<days>(core::clock().now());
    return static_cast<int>(year_month_day(day).year()) + kClockYearsAhead;
}

// The dashboard's RDS_Info label holds the status line; setStatusLine, tmcStationPass and the memo
// at the end of TMC_Auswerten all write this one text.
std::string& statusText() {
    return gps::dashboardLabels()[gps::Label::RDS_Info].text;
}

void setStatusLine(const std::string& text) {
    statusText() = text;
}

// When a listEmpty check is set and the list holds messages, the caption is left as it is. Without
// that check the caption is written on every frame that asks for one.
void showCaption(const FrameOutcome& out, const StationSlot& slot) {
    if (out.caption == TmcCaption::None) return;
    const auto& sink = tmcMessageSink();
    if (sink.listEmpty && !sink.listEmpty()) return;
    std::string& caption = tmcWindowCaption();
    // Only the opening part of the station text; each case adds its own " MHz)" and the rest.
    const std::string station = slot.name + " (" + megahertz(slot.frequency);
    switch (out.caption) {
    case TmcCaption::Foreign:
        caption = gps::FillTemplate(core::language().messages(83), out.countryName);
        break;
    case TmcCaption::Encrypted:
        caption = station + " MHz) hat nur verschl\xFCsseltes TMC...auf n\xE4"
                            "chsten TMC-Sender warten...";
        break;
    case TmcCaption::WaitingForMessages:
        caption = station + " MHz) sendet Verkehrsmeldungen f\xFCr Deutschland...Bitte warten";
        break;
    case TmcCaption::None:
        break;
    }
}

// A single-group or still incomplete message first lets the sink drop an expired entry at the
// station's local time, if both a remover and a station clock exist. Only a complete message whose
// decode returned text raises a notice and resorts the list; incomplete ones are stored without a
// notice.
void passOn(const TmcMessage& m) {
    auto& sink = tmcMessageSink();
    const TmcStations& st = tmcStations();
    if (m.singleGroup || !m.complete) {
        if (sink.removeExpired && st.clock) sink.removeExpired(st.clock->local());
    }
    if (!sink.decode) return;
    const std::string text = sink.decode(m);
    if (text.empty() || !m.complete) return;
    core::Hinweis(text, 0, true, 120);
    if (sink.sort) sink.sort();
}

// Uses the own TMC port only when that setting is on and the port is open, else the GPS port. A
// stop command goes first when the GPS port is closed and the receiver setting is on. noteTune
// records the tuning tick in the station state.
void sendTune(int frequency) {
    const auto& set = core::settings();
    const bool rdsModule = set.checkOn(check::kRdsModule);
    gps::PortRecord& port =
        set.checkOn(check::kTmcOwnPort) && gps::TmcPort.IsOpen ? gps::TmcPort : gps::GpsPort;
    if (!gps::GpsPort.IsOpen && set.checkOn(check::kTmcReceiver))
        gps::WritePort(port, stopCommand());
    gps::WritePort(port, tuneCommand(frequency, rdsModule));
    noteTune(tmcStations(), core::clock().tickMs());
}

} // namespace

TmcMessageSink& tmcMessageSink() {
    static TmcMessageSink sink;
    return sink;
}

std::string& tmcWindowCaption() {
    static std::string caption;
    return caption;
}

void TMC_Auswerten(const std::string& frame, int source) {
    TmcStations& st = tmcStations();
    if (frame == "Search") return;
    if (frame == "Warten" || frame.empty()) {
        setStatusLine(statusLine(st, frame == "Warten", {}));
        return;
    }
    const FrameOutcome out =
        decodeReceiverFrame(st, frame, source, core::clock().tickMs(), latestClockYear());
    // Input that gives neither a group nor a frequency report leaves receiverPresent untouched.
    if (!out.group && !out.frequencyReport) return; // not a frame
    st.receiverPresent = true;
    for (const TmcMessage& m : out.messages) passOn(m);
    showCaption(out, st.currentSlot());
    if (!out.forward.empty()) {
        std::string& forward = gps::receiveState().TmcForward;
        forward += out.forward;
        if (forward.size() > kTmcForwardLimit) forward.clear();
    }
    // The memo lives across calls, so the status line is built anew only when unchanged reports a
    // difference, not on every frame.
    static StatusLineMemo status;
    std::string& shown = statusText();
    if (!status.unchanged(st, shown)) shown = status.build(st);
}

// Returns at once unless the receiver setting is on and the GPS port is open or the own-port
// setting is on. Refresh and Searching both dereference step.tune, so stationPass must set it for
// those states.
void tmcStationPass() {
    const auto& set = core::settings();
    if (!set.checkOn(check::kTmcReceiver) ||
        !(gps::GpsPort.IsOpen || set.checkOn(check::kTmcOwnPort)))
        return;
    TmcStations& st = tmcStations();
    const StationStep step = stationPass(st, core::clock().tickMs());
    switch (step.status) {
    case StationStep::Refresh:
        sendTune(*step.tune);
        // The "" frame with source 2 only rebuilds the status line, without the waiting flag.
        TMC_Auswerten("", 2);
        if (step.tuneTwice) sendTune(*step.tune);
        break;
    case StationStep::Searching:
        if (step.passNotice) core::Hinweis(core::language().messages(138), 3);
        setStatusLine(gps::FillTemplate(core::language().messages(134), megahertz(step.candidate),
                                        std::to_string(step.pass), std::to_string(step.slot)));
        sendTune(*step.tune);
        break;
    case StationStep::Waiting:
        TMC_Auswerten("Warten", 2);
        break;
    }
}

// Makes slot 1 current and tunes it. Frequencies are kept in tenths of MHz: 101.4 × 10 + 0.5 =
// 1014.5, truncated to 1014. A value outside kLowestFrequency to kHighestFrequency falls back to
// the lowest; tmcFound is reset and the switch tick set, so the search starts anew.
void startTmcReceiver() {
    TmcStations& st = tmcStations();
    st.current = 1;
    StationSlot& slot = st.slot(1);
    const double mhz = gps::ReadNumber(core::settings().wert(werte::kTmcFrequency));
    int frequency = static_cast<int>(mhz * 10 + 0.5);
    if (frequency < kLowestFrequency || frequency > kHighestFrequency) frequency = kLowestFrequency;
    slot.frequency = frequency;
    st.tmcFound = false;
    st.lastSwitchTick = core::clock().tickMs();
    sendTune(frequency);
}

void connectTmcToGpsInput() {
    gps::tmcLink() = {TMC_Auswerten, tmcStationPass, startTmcReceiver};
}

} // namespace ortavis::tmc
