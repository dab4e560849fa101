/*
 * Checks the bytes receiver::setupCommands produces for each chip, and the Navigon switch and the
 * receiver dialog's load step against pseudo-terminal receivers that the GpsRig maps to port
 * numbers. The fixture fills in the language cells whose texts the tests then expect in the GPS
 * log and in the prompts.
 */
#include <gtest/gtest.h>

#include "core/language.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "gps/ports.h"
#include "receiver/receiver_setup.h"
#include "support/child_process.h"
#include "support/gps_rig.h"
#include "support/pty_peer.h"

namespace ortavis {
namespace {

using receiver::ReceiverChip;

// The exact seven sentences in their exact order; the last one is the one the wait in the first
// NavigonSwitch test looks for, to know that all have arrived.
const std::string kSirfSetup = "$PSRF103,01,00,00,01*25\r\n"
                               "$PSRF103,02,00,00,01*26\r\n"
                               "$PSRF103,03,00,00,01*27\r\n"
                               "$PSRF103,04,00,00,01*20\r\n"
                               "$PSRF103,06,00,00,01*22\r\n"
                               "$PSRF103,05,00,01,01*20\r\n"
                               "$PSRF103,00,00,01,01*25\r\n";

TEST(ReceiverSetup, SirfGetsSevenConfigurationSentences) {
    EXPECT_EQ(receiver::setupCommands(ReceiverChip::Sirf), kSirfSetup);
}

// The length 17 must be given because the bytes contain \x00, and constructing from a plain char
// pointer would stop at the first one.
TEST(ReceiverSetup, EvermoreGetsItsByteString) {
    EXPECT_EQ(
        receiver::setupCommands(ReceiverChip::Evermore),
        std::string("\x25\x25\xF1\x04\x01\x01\x01\x01\x00\x00\x00\x00\xF5\x0D\x0A\x03\x01", 17));
}

class NavigonSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        core::language().setCell(core::LanguageTable::Text, 141, "GGA+VTG gesendet");
        core::language().setCell(core::LanguageTable::Messages, 114, "Port");
        core::language().setCell(core::LanguageTable::Messages, 115, "Port geht nicht");
    }
    // Reads until at least want bytes have arrived, or gives up after 100 reads and returns the
    // shorter text.
    std::string receivedAfterWrite(test::PtyPeer& peer, std::size_t want) {
        std::string got;
        for (int i = 0; i < 100 && got.size() < want; ++i) got += peer.read(10);
        return got;
    }
    test::GpsRig rig;
};

// The receiver answers at 4800 baud with a GGA and a VTG sentence and sits on port 2.
TEST_F(NavigonSwitch, FindsTheReceiverAndSendsTheSirfSetup) {
    test::PtyPeer receiver(test::devices::receiver(
        4800, test::nmea("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") +
                  test::nmea("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K")));
    rig.map(2, receiver.slavePath());

    EXPECT_TRUE(receiver::runNavigonSwitch(ReceiverChip::Sirf));

    // The receiver's thread reads the line every few milliseconds.
    std::string received;
    test::waitFor(
        [&] {
            received = receiver.received();
            return received.find("$PSRF103,00,00,01,01*25") != std::string::npos;
        },
        10000, 5);
    EXPECT_NE(received.find(kSirfSetup), std::string::npos);
    // A result of 0 from rfind(…, 0) means the log starts with the text.
    EXPECT_EQ(rig.gpsDaten().rfind("GGA+VTG gesendet\r\n", 0), 0u);
    EXPECT_FALSE(gps::GpsPort.IsOpen);
}

TEST_F(NavigonSwitch, NoReceiverMeansNothingIsSent) {
    EXPECT_FALSE(receiver::runNavigonSwitch(ReceiverChip::Evermore));
    EXPECT_EQ(rig.gpsDaten().find("GGA+VTG"), std::string::npos);
}

// The stored value "83" ends with port 3 set on the GPS port, no prompt shown and the port left
// closed.
TEST_F(NavigonSwitch, DialogLoadOpensTheRememberedPortWithoutTheSirfMark) {
    test::PtyPeer receiver;
    rig.map(3, receiver.slavePath());
    core::settings().setWert(ortavis::werte::kManualPort, "83");
    receiver::receiverDialogLoad();
    EXPECT_TRUE(rig.prompts.shown().empty());
    EXPECT_EQ(gps::GpsPort.PortNumber, 3);
    EXPECT_FALSE(gps::GpsPort.IsOpen);
}

// Port 5 is not mapped, so opening it fails; the prompt's title and text come from message cells
// 114 and 115 set in SetUp, and the setting is reset to "0".
TEST_F(NavigonSwitch, DialogLoadForgetsAPortThatDoesNotOpen) {
    core::settings().setWert(ortavis::werte::kManualPort, "5");
    receiver::receiverDialogLoad();
    ASSERT_EQ(rig.prompts.shown().size(), 1u);
    EXPECT_EQ(rig.prompts.shown()[0].text, "Port geht nicht");
    EXPECT_EQ(rig.prompts.shown()[0].title, "Port");
    EXPECT_EQ(core::settings().wert(ortavis::werte::kManualPort), "0");
}

} // namespace
} // namespace ortavis
