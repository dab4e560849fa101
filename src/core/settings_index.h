#pragma once

// The settings table entries that the code reads, by the index numbers that the skins, the
// registry and the settings dialog store. A skin's "Check" section key 204 is check::kMiles;
// the numbers never change, the names say what they mean. The captions are the settings dialog's.
namespace ortavis {

namespace check {
// Altitude and speed profile.
constexpr int kAltitudeProfile = 0;         // "Höhenprofil anzeigen"
constexpr int kAltitudeProfileMax = 1;      // "Maxwert anzeigen in Grafik" (altitude)
constexpr int kSpeedProfile = 2;            // "Geschwindigkeitsprofil anzeigen"
constexpr int kSpeedProfileMax = 3;         // "Maxwert anzeigen in Grafik" (speed)
constexpr int kProfileTextInLineColour = 4; // "Schriftfarbe wie Linienfarbe"
constexpr int kFillProfile = 5;             // "Profil füllen mit Linienfarbe"
// Dashboard elements.
constexpr int kNavData = 20;            // "Aktive Navigationsdaten anzeigen"
constexpr int kNavDestination = 21;     // "Aktives Navigationsziel anzeigen"
constexpr int kReceptionBar = 30;       // "Empfangsbalken anzeigen"
constexpr int kCoordinates = 35;        // coordinates "Anzeigen"
constexpr int kLongCoordinateText = 36; // coordinates "Langer Text"
constexpr int kStationInfo = 38;        // "Senderinformationen/Songtitel Anzeige"
constexpr int kRawData = 39;            // "GPS Rohdaten ausgeben"
constexpr int kInfoLabel = 40;          // "Allgemeines Info-Fenster"
constexpr int kGpsStatus = 41;          // "GPS Status anzeigen"
constexpr int kDgps = 42;               // "DGPS"
constexpr int kSatelliteText = 43;      // "Satelliteninfos anzeigen"
constexpr int kSpeedText = 44;          // "Textinfo zur GPS-Geschwindigkeit"
constexpr int kFixTime = 45;            // "Zeitmessung bis/seit FIX"
constexpr int kClock = 46;              // "Uhrzeit"
constexpr int kReceptionText = 47;      // "Textinfo zum Empfang"
constexpr int kAltitudeText = 48;       // "Textinfo zur aktuellen Höhe"
constexpr int kShowGeoid = 49;          // "GeoID anzeigen"
constexpr int kAltitudeValues = 50;     // "Textinfo zur Min/Mittel/Max Höhe"
constexpr int kOdometer = 51;           // "Kilometerzähler anzeigen"
// Speedometer and compass.
constexpr int kSpeedometer = 60;           // "Tacho anzeigen"
constexpr int kSpeedometerNeedleOnly = 61; // "Nur Nadel anzeigen"
constexpr int kCalibratedEverywhere = 62;  // "angepasste Werte für alles nehmen"
constexpr int kSpeedMarks = 63;            // "Geschwindigkeitswerte als Markierung"
constexpr int kSpeedAsText = 64;           // "Geschwindigkeit auch als Text anzeigen"
constexpr int kCompass = 65;               // "Kompass anzeigen"
constexpr int kCompassNeedleOnly = 66;     // "Nur Nadel anzeigen"
constexpr int kCompassNorthUp = 67;        // "Genordet (Nadel fest)"
// Satellite view.
constexpr int kSatelliteView = 70;     // "Satellitenposition anzeigen"
constexpr int kSatelliteFullGrid = 71; // "Komplette Linierung"
constexpr int kSatelliteLabels = 72;   // "Zusatzinfo darunter"
// Internet and tracking.
constexpr int kOnlyWhenOnline = 145;  // "Internetzugriff nur bei Onlineverbindung"
constexpr int kTrackingOffline = 155; // "Offline": the trail is kept, not sent
constexpr int kAutoUpload = 156;      // "Auto-Upload nach" Werte 260 lines
// General and GPS.
constexpr int kQuickStartMenu = 150;     // "Schnell-Startmenü verwenden"
constexpr int kSearchPort = 200;         // "Port automatisch suchen"
constexpr int kTouchscreen = 201;        // "Touchscreen benutzen"
constexpr int kVerifyChecksum = 202;     // "Datensatz-Checksum prüfen"
constexpr int kMiles = 204;              // "Miles/hour anstelle von km/h"
constexpr int kAutoWaveVolume = 205;     // "Wave-Volume automatisch regeln"
constexpr int kAutoBrightness = 207;     // "Helligkeit automatisch regeln"
constexpr int kSubtractGeoid = 210;      // "GeoID von Höhe abziehen"
constexpr int kTouchMenu = 212;          // "Touchscreen-Menü anzeigen"
constexpr int kSplitterSecondPort = 215; // "GPS-Splitter auch per XPort2"
constexpr int kSplitterGgaVtgOnly = 216; // "Nur VTG und GGA senden per Splitter"
constexpr int kTmcReceiver = 217;        // "TMC/RDS Empfänger"
constexpr int kTmcToSplitter = 218;      // "TMC an Splitter (XPort2)"
constexpr int kRdsModule = 247;          // "spez. RDS/FM-Modul angeschlossen"
constexpr int kSpeakMessages = 225;      // "Meldungen / POI per Sprachausgabe"
// The touch menu and the on-screen keyboard.
constexpr int kQwertzKeyboard = 140;      // "QWERTZ-Tastatur anzeigen"
constexpr int kTouchMenuFullScreen = 213; // "Menü immer über ganzen Bildschirm"
constexpr int kTouchBarToFront = 214;     // "in Vordergrund holen bei minimiert"
constexpr int kHideMenuBar = 221;         // "Menü ausblenden"
// Measurements.
constexpr int kMeasureAcceleration = 230;   // "Beschleunigung messen (automatisch)"
constexpr int kMeasureOwnRun = 231;         // "Beschleunigung messen nach Vorgabe"
constexpr int kMeasureGradients = 232;      // "Steigungen+Gefälle messen (auto)"
constexpr int kMeasurementsAsNotice = 234;  // "Werte im Infofenster ausgeben"
constexpr int kMeasurementsInProfile = 235; // "Im Profil anzeigen mit großer Schrift"
// POI warner.
constexpr int kPoiManager = 240;            // "POI Verwaltung aktivieren"
constexpr int kMiniPoiWithNavigation = 241; // "Mini POI-Anzeige mit Navi starten"
// More general switches.
constexpr int kTmcOwnPort = 248;        // "Eigener COM-Port" of the TMC receiver
constexpr int kSkipErrorMessages = 249; // "Fehlerhinweise überspringen": notices, no boxes
constexpr int kHidePointer = 251;       // "Mauszeiger ausblenden"
constexpr int kScreenSaverOff = 252;    // "Screensaver ausschalten"
} // namespace check

namespace options {
// How the profiles advance (one group).
constexpr int kProfileByDistance = 0; // "Streckenbezogen"
constexpr int kProfileByTime = 1;     // "Zeitbezogen"
constexpr int kProfileByAmount = 2;   // "Dynamisch nach Datenmenge"
// Reception: satellites as digits or as bars.
constexpr int kSatellitesAsDigits = 10;
constexpr int kSatellitesAsBars = 11;
// Coordinate format (one group).
constexpr int kCoordinatesNmea = 15;   // "Grad.Min (NMEA)"
constexpr int kCoordinatesDegMin = 16; // "Grad°Min'"
constexpr int kCoordinatesDegMinSec = 17;
constexpr int kCoordinatesDecimal = 18; // "Grad.Dezimal°"
// Compass: points of the compass or degrees.
constexpr int kCompassPoints = 25;
constexpr int kCompassDegrees = 26;
// Satellite view: reception quality or position as the extra text.
constexpr int kSatelliteQualityText = 30;
constexpr int kSatellitePositionText = 31;
// The mini POI display when it has nothing to show (one group).
constexpr int kMiniPoiStandard = 150;
constexpr int kMiniPoiSmaller = 151; // "Verkleinern"
constexpr int kMiniPoiHidden = 152;  // "Ausblenden"
// Graphics mode (one group): the drawing quality against speed.
constexpr int kGraphicsFast = 200;
constexpr int kGraphicsNormal = 201;
constexpr int kGraphicsBest = 202;
// Speech style (one group) and the run-time mark that reloads the spoken texts.
constexpr int kSpeechStandard = 203;
constexpr int kSpeechStyleFirst = 203; // 203 to 206: styles 1 to 4
constexpr int kReloadSpeech = 207;
constexpr int kSpeechShuffle = 208;
// Odometer reset (one group).
constexpr int kResetManual = 210;
constexpr int kResetAtStart = 211;
constexpr int kResetDaily = 212;
constexpr int kResetAtStartMark = 213;
// Acceleration measurement: the kind of vehicle (one group).
constexpr int kFastVehicle = 215;
constexpr int kNormalVehicle = 216;
constexpr int kSlowVehicle = 217;
// When outside program n (1 to 4) starts: with the connection or after the first fix.
constexpr int programAtConnect(int n) {
    return 217 + 3 * n;
}
constexpr int programAfterFix(int n) {
    return 218 + 3 * n;
}
} // namespace options

namespace werte {
// The touch menu.
constexpr int kTouchBarTop = 92;       // the bar's stored top, twips
constexpr int kTouchBarLeft = 93;      // the bar's stored left, twips
constexpr int kTouchMenuSeconds = 213; // "Sek. bis Menü ausgeblendet wird"
constexpr int kQuickProgram1 = 251;    // Werte 251 to 254: the quick page's programs
// Altitude and speed profile.
constexpr int kAltitudeLineWidth = 0;
constexpr int kSpeedLineWidth = 1;
constexpr int kProfileFactor = 2;
// Speedometer: its dial, and the scale a skin adjusts (speed at angle (s + v) / k).
constexpr int kSpeedometerMax = 10; // "Maximaler Tachowert"
constexpr int kNeedleLength = 11;   // "Nadellänge (Abstand zum Rand)"
constexpr int kSpeedometerHub = 12; // "Mittelpunktgröße"
constexpr int kScaleFactor = 13;    // "VFak", k
constexpr int kScaleOffset = 14;    // "VAnf", s
constexpr int kTickLength = 15;     // "LLen"
constexpr int kTickMargin = 16;     // "LAbs"
// Compass.
constexpr int kCompassNeedleLength = 20;
constexpr int kCompassHub = 21;
// The skin's picture files (a skin without one of these keys empties it).
constexpr int kSkinPictureFirst = 35;
constexpr int kSkinPictureLast = 39;
constexpr int kLogFileName = 45;        // shown in the title
constexpr int kNightSkin = 50;          // "Nacht-Skin per Taste F7"
constexpr int kWarnPicture = 150;       // mini POI display: "Warnbild anzeigen"
constexpr int kMiniPoiBackground = 151; // mini POI display: "Hintergrundbild"
constexpr int kTrackingSensitivity = 157;
// Odometer and speedometer calibration.
constexpr int kTotalKm = 200;            // "Gesamtkilometer Vorgabe"
constexpr int kOdometerCorrection = 202; // "Anpassung an Autotacho (Meter auf 100km)"
constexpr int kCalibrationAt50 = 205;
constexpr int kCalibrationAt100 = 206;
constexpr int kCalibrationAt150 = 207;
// The selected Garmin map file (full path).
constexpr int kGarminMapFile = 121;
// GPS.
constexpr int kManualPort = 210;   // "Port manuell": COM number, 0 none
constexpr int kPortSettings = 211; // "Baudrate": "4800,n,8,1"; "LocationAPI" for gpsd
constexpr int kTimeZone = 214;     // hours; not a number: the system's zone
constexpr int kGeoid = 215;        // geoid separation override; not a number: none
// Measurements.
// The mini POI display's place, top and left in twips (written when it is moved).
constexpr int kMiniPoiTop = 208;
constexpr int kMiniPoiLeft = 209;
constexpr int kMeasurementSeconds = 218; // "Sekunden einblenden"
constexpr int kFocusReturnSeconds = 219; // "Sek.": the window in front is given back after them
constexpr int kLastResetDate = 220;      // the short date of the last daily odometer reset
constexpr int kOwnRunFrom = 226;         // "bis"
constexpr int kOwnRunTo = 227;           // "km/h unter"
constexpr int kLowestMeasurement = 229;  // "Niedrigster Wert für Messung (%)"
// The first step of the speed-dependent wave volume ("1. Regelwert"); its registry value is the
// volume the start switch "/laut" sets.
constexpr int kFirstVolumeStep = 230;
constexpr int kFirstVolume = 231; // "% von 100%" at the first step
constexpr int kSecondVolumeStep = 232;
constexpr int kSecondVolume = 233;
constexpr int kThirdVolumeStep = 234;
constexpr int kThirdVolume = 235;
constexpr int kMuteSpeed = 236; // "Mute Regelwert - Lautstärke auf 0%"
// The sound file of notice category 1 to 5.
constexpr int soundFile(int category) {
    return 220 + category;
}
constexpr int kTmcFrequency = 245; // "MHz - Voreinstellung TMC-Sender"
constexpr int kTmcPort = 249;      // the TMC receiver's own "Port:"
// Outside program n (1 to 4): its path; row 0 marks it started in this run.
constexpr int programPath(int n) {
    return 250 + n;
}
constexpr int kTrackingUser = 256;     // "User" of the tracking server
constexpr int kTrackingPassword = 257; // "Passwort" of the tracking server
// "Interval": seconds between two live-tracking steps; row 0 the tick of the last step.
constexpr int kTrackingInterval = 258;
constexpr int kLinesPerUpload = 260; // "Werten": lines of the trail per automatic upload
} // namespace werte

namespace farben {
constexpr int kAltitudeProfile = 0;
constexpr int kSpeedProfile = 1;
constexpr int kSpeedometerNeedle = 5;
constexpr int kSpeedometerHub = 6;
constexpr int kCompassNeedle = 8;
constexpr int kSatelliteGrid = 10;
constexpr int kSatelliteText = 11;
// The entries of the traffic message list: "Achtung", "Stau", "Frei", "Standard".
constexpr int kMessageDanger = 12;
constexpr int kMessageJam = 13;
constexpr int kMessageCleared = 14;
constexpr int kMessageText = 15;
constexpr int kMiniPoiBack = 150; // "Hintergrundfarbe"
constexpr int kMiniPoiText = 151; // "Textfarbe"
} // namespace farben

} // namespace ortavis
