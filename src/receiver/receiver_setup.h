#pragma once

#include <string>

namespace ortavis::receiver {

// The receiver's chip, chosen by the start switch "/sirf" or "/ever".
enum class ReceiverChip { None, Sirf, Evermore };

// The command sequence that makes the receiver send only GGA and VTG, once a second.
std::string setupCommands(ReceiverChip chip);

// The receiver dialog's load step: checks that the remembered port (Werte 210, SiRF mark
// removed) opens with the configured settings (Werte 211); reports it and forgets the port
// when it does not.
void receiverDialogLoad();

// Sends the set-up commands to the GPS port and notes it in GPS_Daten. False (and Text 142 +
// Text 143 in GPS_Daten) when the port could not be opened or written.
bool sendReceiverSetup(ReceiverChip chip);

// The start switch "/navigon" with "/sirf" or "/ever": searches the receiver and, when one was
// found, sends it the set-up for the chip. The caller has put the stored port settings into
// Werte 210 and 211 and ends the program afterwards. True when the commands were sent.
bool runNavigonSwitch(ReceiverChip chip);

} // namespace ortavis::receiver
