#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ortavis::demo {

// A recorded receiver stream cut into the seconds in which the receiver sent it. A second
// begins with each sentence that carries a new time of day (GGA, RMC); the sentences without a
// time (VTG, GSV, ...) belong to the second they follow.
class DriveRecording {
public:
    // Reads the file; no value when it cannot be read or holds no sentence.
    static std::optional<DriveRecording> load(const std::string& path);
    explicit DriveRecording(const std::string& bytes);

    std::size_t seconds() const { return m_seconds.size(); }
    bool empty() const { return m_seconds.empty(); }

    // The bytes of the n-th second of the replay, counted across repeats. A repeat of the
    // recording carries times and dates moved on by the length of the recording, so the
    // receiver's clock keeps running forward while the drive starts again.
    std::string second(std::size_t n) const;

private:
    std::vector<std::string> m_seconds;
};

// The sentence with its time of day (and date, where it has one) moved on by `seconds`, with a
// new checksum. Sentences without a time, or with an empty one, come back unchanged.
std::string shiftSentenceTime(const std::string& sentence, long long seconds);

} // namespace ortavis::demo
