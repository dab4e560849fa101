#pragma once

#include <string>
#include <string_view>

#include "gps/gps_state.h"

namespace ortavis::gps {

// What decoding takes from the settings and the dashboard. It is passed in, so that decoding
// touches nothing but its arguments.
struct DecodeOptions {
    bool miles = false;         // Check 204: speeds in miles per hour
    bool subtractGeoid = false; // Check 210: the altitude above the geoid
    // The clock label has shown a time already. Until it has, a sentence with a time still
    // counts as one without, so a receiver that sends times but never a fix is noticed.
    bool clockShown = true;
};

// Decodes one framed sentence (it begins with "$" and its talker) into the state: GGA, VTG, RMC,
// GSV, GLL and GNS of any talker are read field by field, the satellites shown are counted, and
// a position sentence with a fix gives the position in decimal degrees. Other sentences change
// only the satellite count. Touches nothing but its arguments; what follows a sentence (labels,
// programs, supervision) is the evaluation's part (after_sentence.h).
void decodeSentence(GpsState& state, std::string_view sentence, const DecodeOptions& options);

// The three letters after the two-letter talker ("GGA" of "$GNGGA"); empty when too short.
std::string_view sentenceType(std::string_view sentence);

// Clears the marks that record which sentence types one evaluation tick has seen.
void clearSentenceMarks(GpsState& state);

// The longest leading number of a text, as the receivers' fields are read; 0 for an empty or
// non-numeric text. The decimal separator is always a point.
double leadingNumber(std::string_view text);

// "ddmm.mmmm" (two degree digits) or "dddmm.mmmm" (three) to decimal degrees, negative for the
// southern or western hemisphere; 0 for a text too short to hold the degrees.
double nmeaDegrees(std::string_view text, std::size_t degreeDigits, bool negative);

// Distance in km between two positions in decimal degrees on a sphere of radius 6378.388 km;
// 0 when the computation fails.
double GreatCircleKm(double lat1, double lon1, double lat2, double lon2);

} // namespace ortavis::gps
