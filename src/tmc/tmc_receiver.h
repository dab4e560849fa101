#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tmc/tmc_message.h"
#include "tmc/tmc_stations.h"

// The TMC receiver's frames decoded into the station slots, and the station search. These
// steps change only the state passed in and hand back what the caller must do (messages to
// decode, frames to forward, tune commands, texts to show).
namespace ortavis::tmc {

constexpr int kLowestFrequency = 875;   // 87.5 MHz
constexpr int kHighestFrequency = 1080; // 108.0 MHz
constexpr int kGermany = 13;
// The LTN of a station whose TMC we cannot use (encrypted, or not for Germany).
constexpr int kNoUsableTmc = 50;

// What the message window's caption says while the list is empty.
enum class TmcCaption {
    None,
    Foreign,           // the station is from another country (the country name given)
    Encrypted,         // a German station with encrypted TMC only
    WaitingForMessages // a German station with TMC, no message yet
};

struct FrameOutcome {
    bool frequencyReport = false;
    std::optional<RdsGroup> group;
    // Messages for TMC_Daten, in order; only of German stations with the location table 1,
    // once the RDS clock is known.
    std::vector<TmcMessage> messages;
    std::string forward; // frames to append to TmcForward
    TmcCaption caption = TmcCaption::None;
    std::string countryName; // with TmcCaption::Foreign
    bool newStation = false;
};

// One frame of the receiver ("?" + 8 bytes + "?"); source 0 = receiver. latestYear bounds the
// clock (the current year + 3).
FrameOutcome decodeReceiverFrame(TmcStations& st, std::string_view frame, int source,
                                 std::int64_t tickMs, int latestYear);

// The name of the country of a PI country code, as the caption names a foreign station.
std::string countryName(int countryCode, int ltn);

// One pass of the station search, after the frames of an evaluation.
struct StationStep {
    enum Status { Refresh, Waiting, Searching };
    Status status = Waiting;
    std::optional<int> tune; // frequency to tune to (0.1 MHz)
    bool tuneTwice = false;
    bool passNotice = false; // the search went round six times without TMC
    int candidate = 0;       // with Searching: the frequency tried, the pass and the slot
    int pass = 0;
    int slot = 0;
};
StationStep stationPass(TmcStations& st, std::int64_t tickMs);

// A tune command has been sent for the current slot.
void noteTune(TmcStations& st, std::int64_t tickMs);

// The tune command bytes for a frequency (0.1 MHz): "F" f "x" "F" for a TMC receiver in the GPS,
// "s" f 5 "s" for a separate RDS module.
std::string tuneCommand(int frequency, bool rdsModule);
// What the receiver is told when the GPS port is closed while TMC is on.
std::string stopCommand();

// The RDS status line: text 135 (waiting) or 136 with the station, its frequency, "A" or "H"
// and the slot, " (TMC)" when TMC was found, then one line per used slot.
std::string statusLine(const TmcStations& st, bool waiting, const std::string& mediaTitle);

// The status line after a frame (statusLine(st, false, {})), built again only when something it
// shows has changed: a station sends eleven groups a second, and nearly all of them leave the
// slots' names, frequencies and texts as they were.
class StatusLineMemo {
public:
    // True when the line would come out as `shown` again: the label holds the line built last
    // (no search step or waiting text took its place) and nothing the line shows has changed.
    bool unchanged(const TmcStations& st, const std::string& shown) const;
    // Builds the line and remembers what it was built from.
    const std::string& build(const TmcStations& st);

private:
    struct Shown {
        int frequency = 0;
        int state = 0;
        std::string name;
        std::string radioText;
    };
    bool m_valid = false; // a template with placeholders other than #1 to #4 is never reused
    int m_current = 0;
    bool m_tmcFound = false;
    std::string m_template;
    std::array<Shown, 5> m_slots{};
    std::string m_line;
};

// The frequency in MHz as the status line shows it ("101.3").
std::string megahertz(int frequency);

} // namespace ortavis::tmc
