/*
 * Prepares a GPS receiver on the process-wide port. It tests the remembered port, builds the
 * chip's set-up commands, sends them and reports the result in the dashboard label GPS_Daten.
 * runNavigonSwitch chains these steps: it first searches for the port, then tests it, sends the
 * commands and closes the port.
 */
#include "receiver/receiver_setup.h"

#include "base/app_state.h"
#include "core/language.h"
#include "core/prompts.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "gps/dashboard_labels.h"
#include "gps/port_search.h"
#include "gps/ports.h"
#include "gps/receive_buffer.h"
#include "gps/receive_state.h"

namespace ortavis::receiver {

using core::language;
using core::settings;
using gps::GpsPort;

namespace {

// The operator[] lookup creates the label if it is missing, so the returned reference is always
// valid.
std::string& gpsDaten() {
    return gps::dashboardLabels()["GPS_Daten"].text;
}

int rememberedPort() {
    int port = static_cast<int>(settings().wertNumber(werte::kManualPort, 0));
    // A port stored above kSirfBinaryOffset carries the SiRF mark. Subtracting the offset gives
    // the plain port number.
    if (port > gps::kSirfBinaryOffset) port -= gps::kSirfBinaryOffset;
    return port;
}

} // namespace

std::string setupCommands(ReceiverChip chip) {
    if (chip == ReceiverChip::Evermore) {
        // A fixed binary command for the Evermore chip, sent exactly as given.
        static constexpr unsigned char kEvermore[] = {0x25, 0x25, 0xF1, 0x04, 0x01, 0x01,
                                                      0x01, 0x01, 0x00, 0x00, 0x00, 0x00,
                                                      0xF5, 0x0D, 0x0A, 0x03, 0x01};
        return std::string(reinterpret_cast<const char*>(kEvermore), sizeof kEvermore);
    }
    // The None chip gives an empty string, which sendReceiverSetup treats as a failure.
    if (chip != ReceiverChip::Sirf) return {};
    // SiRF NMEA input: message number, mode 00 (set rate), rate in seconds (00 = off),
    // checksum 01. GLL, GSA, GSV, RMC and message 06 off; VTG and GGA every second.
    static constexpr const char* kSirf[] = {"$PSRF103,01,00,00,01", "$PSRF103,02,00,00,01",
                                            "$PSRF103,03,00,00,01", "$PSRF103,04,00,00,01",
                                            "$PSRF103,06,00,00,01", "$PSRF103,05,00,01,01",
                                            "$PSRF103,00,00,01,01"};
    std::string out;
    for (const char* body : kSirf)
        out += std::string(body) + "*" + gps::NmeaChecksum(body) + "\r\n";
    return out;
}

void receiverDialogLoad() {
    // The port is opened only to test it and is closed again whatever the outcome.
    if (GpsPort.IsOpen) gps::ClosePort(GpsPort);
    GpsPort.Settings = settings().wert(werte::kPortSettings);
    GpsPort.PortNumber = rememberedPort();
    gps::OpenPort(GpsPort);
    const bool failed = GpsPort.LastError != 0;
    gps::ClosePort(GpsPort);
    if (failed) {
        core::prompts().show(language().messages(115), language().messages(114),
                             core::PromptButtons::Ok, core::PromptIcon::Critical);
        // Storing "0" clears the remembered port, so the same failure is not repeated on the next
        // load.
        settings().setWert(werte::kManualPort, "0");
    }
}

bool sendReceiverSetup(ReceiverChip chip) {
    gps::OpenPort(GpsPort);
    const std::string commands = setupCommands(chip);
    // Nothing is written when opening failed or there are no commands. Either case is reported as
    // a failure below.
    if (GpsPort.LastError == 0 && !commands.empty()) gps::WritePort(GpsPort, commands);
    if (GpsPort.LastError != 0 || commands.empty()) {
        gpsDaten() = language().text(142) + language().text(143);
        return false;
    }
    // On success, text 141 is put in front of the existing label text rather than replacing it.
    gpsDaten() = language().text(141) + "\r\n" + gpsDaten();
    return true;
}

bool runNavigonSwitch(ReceiverChip chip) {
    core::app().gpsRunning = true;
    gps::ComPortAuto();
    const int port = gps::receiveState().ComPortNumber;
    // Only a port found by the search, in the range 1 to kSearchPorts, continues. The gpsRunning
    // flag set above stays set either way.
    if (chip == ReceiverChip::None || port < 1 || port > gps::kSearchPorts) return false;
    receiverDialogLoad();
    const bool sent = sendReceiverSetup(chip);
    gps::ClosePort(GpsPort);
    return sent;
}

} // namespace ortavis::receiver
