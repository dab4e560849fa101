#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ortavis::gps {

// One satellite of the sky table (numbers 1..36).
struct SatelliteEntry {
    int elevation = 0;  // degrees
    int azimuth = 0;    // degrees
    int snr = 0;        // dB-Hz
    int visible = 0;    // 1 while reported in the last six GSV sentences
    int cycleStamp = 0; // GSV cycle that last reported it
};

// What the receiver said, kept from sentence to sentence. Written only by the NMEA parser
// (and the few resets of connect, disconnect and the silence supervision).
// Times of day and spans are days as double (the fraction is the time of day), like the
// date-time values they come from; dates are days since 1899-12-30.
struct GpsState {
    std::string ClockText;     // local time "h:mm:ss" of the last GGA/RMC, or "no receive"
    std::string LatitudeText;  // ddmm.mmmm as received
    std::string LongitudeText; // dddmm.mmmm as received
    char NorthSouth = 0;
    char EastWest = 0;
    int FixQuality = 0;               // 0 none, 1 GPS, 2 differential
    std::string SatellitesUsed = "0"; // GGA satellite field as received
    double Hdop = 0;
    double Altitude = 0; // metres (receiver's unit)
    char AltitudeUnit = 0;
    char GeoidUnit = 0;
    double GeoidSeparation = 0;
    double GeoidOverride = 0; // Werte 215; 0 = none
    std::string DgpsAge = "1";
    std::string DgpsStation;
    std::int16_t SmoothedAltitude = 0; // 0 = not yet started
    double KmhSpeed = 0;               // km/h field of the last VTG (mph with Check 204)
    std::int16_t Speed = 0;            // smoothed speed that the rest of the program uses
    double RawSpeed = 0;
    bool SpeedFromKnots = false;
    float Course = 0; // degrees, changed only while Speed > 3
    std::int16_t SatellitesInView = 0;
    int SatellitesShown = 0;
    std::array<SatelliteEntry, 37> SatelliteTable{}; // index = satellite number; 0 unused
    int CycleStamp = 0;   // GSV cycle counter; also the silence step counter NoDataStep
    int StaleCount = 0;   // position sentences without a time; 1000 = no fix too long
    double Latitude = 0;  // decimal degrees, south negative
    double Longitude = 0; // decimal degrees, west negative
    std::string PreviousLatitudeText;
    std::string PreviousLongitudeText;
    bool OdometerArmed = false;
    double TotalKm = 0;
    double DayKm = 0;
    double LegKm = 0;        // odometer leg of the sentence being evaluated; 0 none
    double StartTime = 0;    // date-time of the connect
    double FixWaitStart = 0; // time of day the current wait for a fix began
    double TimeToFix = -1;   // span; -1 while waiting
    double LastEvalTime = 0; // time of day of the previous post-processing
    int TimeZoneHours = 0;   // hours added to the receiver's UTC time
    bool VtgEverSeen = false;

    // Per-call marks, cleared at the start of every evaluation.
    bool GgaSeen = false;
    bool VtgSeen = false;
    bool RmcSeen = false;
    bool GsvSeen = false;
    bool PositionSeen = false;
    // The VTG sentence built from an RMC sentence while no VTG was ever received, for the
    // splitter; empty otherwise. Holds only for the sentence being evaluated.
    std::string SplitterVtg;
};

// The process-wide GPS state of the main window.
GpsState& gpsState();

} // namespace ortavis::gps
