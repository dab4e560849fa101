#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

namespace ortavis::poi {

using DateTime = std::chrono::system_clock::time_point;

// One entry of the message list: a point of interest (Code -1 for the DANGER table, -2 for any
// other category) or a traffic message (Code = its event code, above 0). Both share one set of
// fields; a traffic message keeps some of its own values in the fields that POI entries use for
// their settings (noted at each field).
struct Meldung {
    // --- shared by POI entries and traffic messages ---
    double RadiusKm = 0;         // warning distance in km; traffic: the location code
    std::int16_t Code = 0;       // -1 DANGER, -2 other POI, >0 traffic event, 0 empty
    std::int16_t SpeedCode = 0;  // DANGER: Speed made positive; traffic: diversion flag
    std::uint8_t WarnTime = 0;   // seconds of lead time; traffic: duration code 0..7
    std::uint8_t WarnAngle = 0;  // half-width of the cone ahead, at most 250; traffic: update class
    std::uint8_t SayText = 0;    // speak the point's text; traffic: directionality 1 or 2
    std::uint8_t ArrowClass = 0; // 0 none, 3 ahead, 5/6 ahead left/right, 1/2 left/right,
                                 // 7/8 behind left/right, 4 behind
    std::uint8_t CategoryRow = 0; // row of the category table; traffic: group sequence count
    bool Voice = false;           // announce by speech; traffic: multi-group message complete
    DateTime LastSeen{};
    DateTime Expires{};
    std::string TableName; // category table; traffic: road text
    double DistanceKm = 0;
    double Latitude = 0; // degrees; 0 = no position
    double Longitude = 0;
    double Latitude2 = 0; // end of a traffic message's extent; 0 = none
    double Longitude2 = 0;
    float Weight = 0;          // distance weighted by direction, for sorting
    std::int16_t RelAngle = 0; // 0..180 degrees between heading and bearing
    float SignedAngle = 0;     // RelAngle, negative when the point lies to the right
    std::string DisplayText;   // Windows-1252
    std::string SpokenName;    // SayforPOI; traffic: the event text
    std::string PictureName;
    std::string WarnPicture; // expanded path of the category's big warning picture
    std::string SoundFile;   // expanded path of the category's sound
    std::int32_t POIID = 0;

    // --- traffic messages only ---
    std::uint8_t Extent = 0;    // 0..7 as received
    std::uint8_t Direction = 0; // direction bit
    std::string Nature;         // "", "F" or "S"
    std::string DurationType;   // "D", "(D)", "L", "(L)" or ""
    std::string Urgency;        // "X" = extremely urgent
    std::string DurationText;
    std::string GroupData; // free-format bits as '0'/'1', seven slots of 28 characters
    std::array<std::uint8_t, 7> GroupRepeat{};
    std::uint8_t ContinuityIndex = 0;
    DateTime MessageTime{};   // local RDS time of creation or of the last new event text
    DateTime ReceivedAt{};    // program time of the last call for this message
    std::string SenderPI;     // two hexadecimal digits
    std::string ExtentPoints; // "lat,lon," per location walked, in 1e-5 degrees
    std::string DiversionText;
    bool Silent = false;
    std::uint8_t Announced = 0; // 1 = announced, or never to be announced

    // --- display fields of the message window ---
    bool Bold = false;
    double TextColour = 0;

    // --- the warner's own ---
    bool Warned = false; // the big warning has been shown for this entry

    bool isPoi() const { return Code < 0; }
    bool isDanger() const { return Code == -1; }
    bool isTraffic() const { return Code > 0; }
};

// The record every cleared slot is set to.
inline const Meldung kBlankMeldung{};

// The message list: entries 1 to count (at most kCapacity). Slot 0 is a spare record, the swap
// buffer of the sort and the "no entry" record of the mini display; it is never the blank record.
class Meldungen {
public:
    static constexpr int kCapacity = 200;

    int count() const { return m_count; }
    bool empty() const { return m_count == 0; }
    bool full() const { return m_count >= kCapacity; }

    // Index 0..kCapacity; an index outside gives the spare record.
    Meldung& operator[](int i);
    const Meldung& operator[](int i) const;

    // Appends a blank entry and returns its index; a full list gives 0 (nothing appended).
    int append();
    // Removes entry i: the last entry moves into its slot, the last slot is blanked.
    void remove(int i);
    // Blanks every entry and sets the count to 0.
    void clear();
    // Swaps entries i and j (both 1..count) through the spare slot, as the sort does.
    void swap(int i, int j);

private:
    std::array<Meldung, kCapacity + 1> m_entries{};
    int m_count = 0;
};

// The process-wide message list of the main window.
Meldungen& meldungen();

} // namespace ortavis::poi
