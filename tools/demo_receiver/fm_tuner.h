#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tmc/rds_group.h"

namespace ortavis::demo {

// The FM tuner of a TMC receiver: the stations it can receive, each an RDS Spy log named after
// its frequency in 0.1 MHz ("1014.spy"), and the commands it takes. It answers a command it does
// not know (the program's modem probe) with "Err", 0, 0, "?", reports the frequency it tunes to,
// and hands out the groups of the tuned station as receiver frames, second by second of the
// station's log (a log shorter than the drive repeats).
class FmTuner {
public:
    // Loads every "*.spy" of the folder; false when it holds none.
    bool load(const std::string& folder);
    bool empty() const { return m_stations.empty(); }

    // Takes bytes the program sent; returns the receiver's answers to them.
    std::string command(std::string_view bytes);
    int tuned() const { return m_tuned; } // 0.1 MHz, 0 = stopped

    // The frames of the tuned station in second n of the drive; none on an empty frequency.
    std::vector<std::string> frames(std::size_t second) const;

private:
    struct Station {
        std::vector<std::vector<tmc::RdsGroup>> seconds;
    };
    std::map<int, Station> m_stations;
    std::string m_input;
    int m_tuned = 0;
};

// Puts the frames between the sentences of one second, spread over it.
std::string interleave(const std::string& sentences, const std::vector<std::string>& frames);

} // namespace ortavis::demo
