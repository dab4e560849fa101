#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/language.h"
#include "poi/geometry.h"
#include "poi/meldung.h"
#include "tmc/rds_group.h"
#include "tmc/tmc_database.h"
#include "tmc/tmc_message.h"

// A traffic message turned into an entry of the message list: the German event text with the
// labels of its free-format data, the road and location names from the location table, the
// stretch it covers, the diversion and duration sentences, and the display and spoken texts.
namespace ortavis::tmc {

// What the message decodes to before it meets the entry it updates.
struct DecodedMessage {
    bool located = false;  // the primary location is in the table; nothing else counts without it
    std::string eventText; // E: the event with the texts of its labels
    std::string C, D, N, T, U;
    int durationCode = 0;
    bool diversion = false;
    int extentUsed = 0;
    bool urban = false;
    bool areaForm = false;
    std::string typeCode;  // of the secondary location when found, else of the primary
    std::string tableName; // the road text as the primary location gives it
    std::string roadText, areaText, primaryName, secondaryName, fromName, towardsName;
    std::string diversionText;
    std::string durationText;
    std::optional<std::chrono::sys_seconds> expiry;
    std::int32_t latE5 = 0, lonE5 = 0;   // primary position; 0 = none
    std::int32_t lat2E5 = 0, lon2E5 = 0; // secondary position; 0 = none
    std::string extentPoints;            // "lat,lon," of each location walked
    int secondaryCode = 0;
};

// What the entry already holds, as far as decoding needs it.
struct StoredMessage {
    bool exists = false;
    bool complete = false; // every free-format group arrived (Voice)
    int extent = 0;        // Extent as received
    std::string groupData; // free-format bits as '0'/'1'
    std::string eventText; // SpokenName
};

// Steps 2 and 4 to 11 of the decoding: event, labels, extent walk, names, areas, diversion and
// duration. Loops end at the data's end, at a failed look-up and at a location seen before.
DecodedMessage decodeMessage(TmcDatabase& db, const TmcMessage& m, const StoredMessage& stored,
                             const RdsClock& clock);

struct MessageTexts {
    std::string display; // "µ" and CR LF / CR still in it
    std::string spoken;
};
// Step 15: the display and spoken texts of a message with event text eventText (after the silent
// update), from the templates Messages 84 to 88 and Speak_Messages 20 to 24.
MessageTexts composeTexts(const DecodedMessage& d, const std::string& eventText,
                          const core::LanguageTable& language);

// The free-format data as the entry keeps it: seven slots of 28 characters "0"/"1".
std::string groupDataText(const std::vector<std::uint32_t>& groups);
std::vector<std::uint32_t> groupDataBits(const std::string& text);

// Everything TMC_Daten reads besides the message and the list.
struct TrafficEnvironment {
    RdsClock clock;         // the station's clock
    poi::DateTime now{};    // program time
    poi::Vehicle vehicle;   // for the distance; unknown = no distance, no announcement
    bool miles = false;     // Check 204
    bool speech = false;    // Check 225
    double announceKm = 50; // Werte 244
    const core::LanguageTable* language = nullptr;
    // The spoken notice (kind 105, or 205 with "Achtung") and the Traffic sound after it.
    std::function<void(const std::string& text, int kind)> announce;
    std::function<void()> playTrafficSound;
};

// Steps 3 and 12 to 19 around decodeMessage: finds or makes the message's entry in the list,
// stores the message, chooses the picture and announces it once when it lies near. Returns the
// text for the notice ("" when there is nothing to tell).
std::string storeTrafficMessage(poi::Meldungen& list, TmcDatabase& db, const TmcMessage& m,
                                const TrafficEnvironment& env);

// The same on the process-wide list, database, settings, language, GPS state and clock; the
// database is opened at the first call (a missing one gives a notice once).
std::string TMC_Daten(const TmcMessage& m);

// Connects the receiver's messages to TMC_Daten and the message list (expiry, sort).
void connectTrafficMessages();

// Section [TMC] of the program INI for a car PC (or the demo) that no settings dialog sets up:
// Receiver=1 switches the TMC receiver on (Check 217), Frequency=101.4 is the frequency the
// station search starts from (Werte 245). Keys that are missing change nothing.
void applyTmcReceiverSetup(const std::string& programIni);

} // namespace ortavis::tmc
