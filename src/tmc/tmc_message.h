#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tmc/rds_group.h"

// TMC messages as the groups of one station give them: single-group messages as they are,
// multi-group messages once every free-format group has been received twice alike, and the
// labels of the free-format data (ISO 14819-1, ALERT-C).
namespace ortavis::tmc {

// One complete message, the arguments of a TMC_Daten call.
struct TmcMessage {
    int countryCode = 0;
    int location = 0;
    int event = 0;
    bool diversion = false;
    int direction = 0;
    int extent = 0;   // as received, 0 to 7
    int duration = 0; // single group: duration code; multi-group: continuity index
    bool singleGroup = true;
    bool complete = true; // a multi-group message whose free-format groups all arrived
    std::string station;  // PI low byte, two hexadecimal digits
    std::vector<std::uint32_t> freeFormat; // 28 bits each, in order (multi-group messages)
};

// The labels of the free-format data. Values stay as received; their texts come from the
// event list and the location table.
struct FreeFormat {
    std::optional<int> duration;       // label 0
    std::vector<int> controlCodes;     // label 1
    std::optional<int> length;         // label 2, km
    std::optional<int> speedLimit;     // label 3, km/h
    std::vector<int> quantifiers;      // labels 4 and 5
    std::vector<int> supplementary;    // label 6, codes of the supplementary information
    std::optional<int> startTime;      // label 7
    std::optional<int> stopTime;       // label 8
    std::vector<int> additionalEvents; // label 9
    std::vector<int> diversionRoutes;  // label 10, location codes
    std::vector<int> destinations;     // label 11, location codes
    std::vector<int> crossLinks;       // label 13, location codes
    // Control codes 6 and 7 add 8 and 16 to the extent.
    int extentIncrement() const;
    bool diversionAdvised() const; // control code 5
};

// One label of the free-format data with its value.
struct FreeFormatLabel {
    int label = 0;
    int value = 0;
};
// The labels in the order sent, until label 0 with the value 0, label 15 or the end of the data;
// a label whose data would run past the end is not read.
std::vector<FreeFormatLabel> readLabels(const std::vector<std::uint32_t>& groups);

// Reads label after label until label 0 with the value 0, label 15, or the end of the data; a
// label whose data would run past the end is not read.
FreeFormat parseFreeFormat(const std::vector<std::uint32_t>& groups);

// Collects the groups of multi-group messages. A following group belongs to the newest message
// of the same continuity index and station whose first group arrived less than 10 seconds ago.
class MultiGroupAssembler {
public:
    // A first group opens a message; repeating the one already open keeps what it collected.
    void first(const TmcGroup& g, const std::string& station, int countryCode, std::int64_t tickMs);
    // A following group; the message when this group completes it (once).
    std::optional<TmcMessage> subsequent(const TmcGroup& g, const std::string& station,
                                         std::int64_t tickMs);
    std::size_t pendingCount() const { return m_pending.size(); }

private:
    static constexpr int kSlots = 7;
    struct Pending {
        TmcMessage message;
        std::int64_t receivedAt = 0;
        int count = 6; // group sequence count: 6 until the second group is seen
        std::array<std::optional<std::uint32_t>, kSlots> groups{};
        std::array<int, kSlots> repeats{};
        bool done = false;
    };
    std::vector<Pending> m_pending;
};

} // namespace ortavis::tmc
