#pragma once

#include <array>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QPaintDevice>

#include "gps/gps_state.h"
#include "map/drawing/graphics.h"

// The dashboard's five drawn instruments: speedometer, compass, satellite sky plot, altitude and
// speed profiles, reception bar. Each is a plain class that draws its current state on a
// cGraphics of a given pixel size (tests and benchmarks render into a QImage); the dashboard's
// InstrumentView (gps/ui) is the thin widget that shows one. Geometry is worked out in twips (15
// per pixel) because the skins' design values are twips.
namespace ortavis::gps {

enum class InstrumentKind {
    Anzeige_Tacho,
    Anzeige_Kompass,
    Anzeige_Sats,
    Anzeige_Hoehe,
    Anzeige_Empfang
};
constexpr int kInstrumentKinds = 5;
constexpr std::array<InstrumentKind, kInstrumentKinds> kAllInstruments{
    InstrumentKind::Anzeige_Tacho, InstrumentKind::Anzeige_Kompass, InstrumentKind::Anzeige_Sats,
    InstrumentKind::Anzeige_Hoehe, InstrumentKind::Anzeige_Empfang};

constexpr double kTwipsPerPixel = 15.0;

// A set of instruments, by the number of their kind.
using InstrumentSet = std::bitset<kInstrumentKinds>;
inline std::size_t bitOf(InstrumentKind kind) {
    return static_cast<std::size_t>(kind);
}

// The control name ("Anzeige_Tacho", ...), as the skin's sections name the areas.
const char* instrumentName(InstrumentKind kind);
struct TwipSize {
    int width;
    int height;
};
TwipSize defaultInstrumentSize(InstrumentKind kind);

// How an area looks; the skin sets it.
struct InstrumentLook {
    std::string fontName; // empty: the default font
    double fontSize = 9;  // points; the dials scale their marks by it
    bool fontBold = false;
    std::uint32_t foreColor = 0xFFFFFF; // platform colour (blue-green-red)
    std::uint32_t backColor = 0;        // platform colour
    bool transparentBack = true;        // cleared to transparent: the dashboard shows through
    QImage background;                  // the skin's picture, stretched over the area
};
InstrumentLook defaultInstrumentLook(InstrumentKind kind);

// A picture of the parts of an instrument that change only with size, look and settings
// (scale, rose, grid), redrawn only when its key changes. It has the pixel density of the surface
// it is drawn on, so it stays sharp on a dense screen.
class StaticLayer {
public:
    template <typename Paint>
    const QImage& get(const std::string& key, const map::cGraphics& target, int widthPx,
                      int heightPx, Paint&& paint) {
        const QPaintDevice* device = target.DC();
        const double dpr = device ? device->devicePixelRatio() : 1.0;
        if (key != m_key || widthPx != m_width || heightPx != m_height || dpr != m_dpr) {
            m_image = QImage(static_cast<int>(std::ceil(widthPx * dpr)),
                             static_cast<int>(std::ceil(heightPx * dpr)),
                             QImage::Format_ARGB32_Premultiplied);
            m_image.setDevicePixelRatio(dpr);
            m_image.fill(Qt::transparent);
            map::cGraphics g;
            g.CreateFromDevice(&m_image);
            paint(g);
            g.Dispose();
            m_key = key;
            m_width = widthPx;
            m_height = heightPx;
            m_dpr = dpr;
        }
        return m_image;
    }
    void clear() { m_key.clear(); }

private:
    std::string m_key;
    int m_width = 0;
    int m_height = 0;
    double m_dpr = 1;
    QImage m_image;
};

// --- Speedometer ------------------------------------------------------------------------------

// Running average and maximum speed shown on the speedometer; reset at connect.
struct SpeedStatistics {
    std::int16_t average = 0;
    double maximum = 0;
    int counter = 0; // 0..3000
    void add(double speed);
};

// A speed v sits at angle (s + v) / k radians; ticks run from inset M to inset font band + L.
struct SpeedometerScale {
    double k = 50;  // speed units per radian (Werte 13)
    double s = 135; // offset of the zero mark in speed units (Werte 14)
    double L = 110; // tick length, twips (Werte 15)
    int M = 100;    // edge margin of the ticks, twips (Werte 16)
};

class Speedometer {
public:
    SpeedometerScale scale;
    SpeedStatistics statistics;
    double speed = 0;      // what the needle shows
    bool midScale = false; // skin adjustment: needle at mid-scale
    void draw(map::cGraphics& g, int widthPx, int heightPx, const InstrumentLook& look);

private:
    StaticLayer m_static;
};

// --- Compass ----------------------------------------------------------------------------------

class Compass {
public:
    float course = 0; // the course of the last picture; kept while standing still
    void draw(map::cGraphics& g, int widthPx, int heightPx, const InstrumentLook& look);

private:
    StaticLayer m_static; // the north-up rose
};

// --- Satellite sky plot -----------------------------------------------------------------------

class SkyPlot {
public:
    std::array<SatelliteEntry, 37> satellites{}; // index = number; present while visible != 0
    void draw(map::cGraphics& g, int widthPx, int heightPx, const InstrumentLook& look);

private:
    StaticLayer m_grid;    // the grid and the centre dot
    StaticLayer m_picture; // with the satellites
};

// --- Reception bar ----------------------------------------------------------------------------

class ReceptionBar {
public:
    double hdop = 0;    // of the last sentence; 0: no value (red)
    double topHdop = 0; // the last HDOP above 0; sets the bar's top
    int satellitesUsed = 0;
    void update(double newHdop, int used);
    // The bar's top in twips from the area's top.
    double topTwips(double heightTwips) const;
    void draw(map::cGraphics& g, int widthPx, int heightPx, const InstrumentLook& look);
};

// --- Altitude and speed profiles --------------------------------------------------------------

// One value per plot column (one column per twip of the area's width).
struct ProfileBuffer {
    std::vector<std::int16_t> values;
    int writePos = 0; // the column the last sample went into
    int valid = 0;    // columns that hold samples
    // Stamps for the pictures made from the buffer, never the same twice in the program (a
    // buffer started again does not meet its old pictures): `changed` is new with every sample,
    // `moved` with every move of the columns already held (a shift to the left).
    std::uint64_t changed = nextStamp();
    std::uint64_t moved = nextStamp();
    // Advances by `step` columns (at least 1), filling skipped columns by linear interpolation;
    // when the write position passes `columns` the buffer shifts left by the excess.
    void add(double value, int step, int columns);
    static std::uint64_t nextStamp();
};

// A profile's outline as the plot draws it: the columns that share a pixel column (u twips
// apart, 15 twips to a pixel) with their first, last, lowest and highest value. Kept between
// samples; while the buffer only grows, only the newest columns are gone through.
class ProfileOutline {
public:
    struct PixelColumn {
        int begin; // the first buffer column
        int end;   // one past the last
        std::int16_t first;
        std::int16_t last;
        std::int16_t lowest;
        std::int16_t highest;
    };
    const std::vector<PixelColumn>& update(const ProfileBuffer& buffer, double u);

private:
    std::vector<PixelColumn> m_columns;
    double m_u = 0;
    std::uint64_t m_moved = 0;
};

class Profiles {
public:
    ProfileBuffer altitude;
    ProfileBuffer speed;
    int columns = 870; // the area's width in twips; the view keeps it current
    double lastSpeed = 0;
    // The altitudes of the whole drive, for the Hoehenwerte label.
    double averageAltitude = 0;
    int averageCount = 0;
    int highestAltitude = -99999;
    int lowestAltitude = kNoAltitude; // above 9999: no altitude yet

    // One sampling pass (altitude in metres, speed in speed units) of both profiles; writes the
    // Hoehenwerte label.
    void addSample(double altitudeM, double speedUnits);
    std::string hoehenwerteText() const;
    // Connect: both profiles and the altitudes of the drive start again.
    void restart();
    // Opening the source: the lowest altitude starts again, so Hoehenwerte waits for a sample.
    void forgetLowestAltitude();
    static constexpr int kNoAltitude = 10000;
    // The plots come from a picture that is drawn again only when a sample arrived or the size,
    // look or settings changed; a fresh measurement result is written over it.
    void draw(map::cGraphics& g, int widthPx, int heightPx, const InstrumentLook& look);

private:
    void drawPlots(map::cGraphics& g, int widthPx, int heightPx, const InstrumentLook& look);
    StaticLayer m_plots;
    ProfileOutline m_altitudeOutline;
    ProfileOutline m_speedOutline;
};

// --- Measurements -----------------------------------------------------------------------------

// Times of the runs 0-50, 0-100, 80-120, 100-130 and 100-150 (and the user's own run of
// Werte 226 to Werte 227 with Check 231) from a ring of 180 (speed, time of day) samples.
class AccelerationTimer {
public:
    struct Sample {
        double speed;
        double seconds; // time of day, continued past midnight
    };
    struct Run {
        double from;
        double to;
    };
    std::deque<Sample> ring;
    // Adds a sample; returns the result line of the runs that ended with it ("" when none).
    std::string add(double speed, double secondsOfDay);
    // Seconds of the run that ended with the newest sample; < 0 when it did not end there.
    double measure(const Run& run) const;
};

// Grades over the drive from a ring of 100 (altitude, distance) samples.
class GradientNotice {
public:
    struct Sample {
        double altitude; // metres
        double km;       // distance travelled
    };
    std::deque<Sample> ring;
    // Adds a sample; returns the notice text when a steep stretch was found ("" otherwise).
    std::string add(double altitudeM, double km);
};

// --- All instruments --------------------------------------------------------------------------

struct Instruments;

// What the instruments' pictures are drawn from besides their size, look and the settings: two
// passes with the same inputs draw the same pictures.
struct PictureInputs {
    explicit PictureInputs(const Instruments& instruments);
    // The instruments whose picture differs between the two.
    InstrumentSet changedFrom(const PictureInputs& before) const;

    double speed;
    std::int16_t averageSpeed;
    double maximumSpeed;
    bool midScale;
    SpeedometerScale scale;
    float course;
    std::array<SatelliteEntry, 37> satellites;
    std::uint64_t altitudeStamp;
    std::uint64_t speedStamp;
    int columns;
    std::string measurement; // the result written over the profiles, while it is shown
    double hdop;
    double topHdop;
    int satellitesUsed;
};

struct Instruments {
    Speedometer tacho;
    Compass kompass;
    SkyPlot sats;
    Profiles hoehe;
    ReceptionBar empfang;
    AccelerationTimer acceleration;
    GradientNotice gradient;
    std::string measurementText;      // a result line that waits for the notice line
    std::int64_t measurementTick = 0; // when it was measured (shown in the profile with Check 235)
    std::string shownMeasurement;     // the last result line, for the profile
    bool fullRedrawPending = false;
    bool editMode = false;
    std::optional<PictureInputs> lastPass; // what the last pass drew from

    // One pass after an evaluated sentence: takes what the instruments show from the GPS state
    // (statistics, course, satellites, profile samples, HDOP). Without a speed in the sentence
    // the speedometer is left as it is. Returns the instruments whose picture the pass changed
    // (all of them for a pending full redraw).
    InstrumentSet update(const GpsState& state, bool withSpeed);
    // A fresh measurement result is written over the profiles (Check 235) for the seconds of
    // Werte 218.
    bool measurementShown() const;
    // Draws one instrument's current state on g (of the given pixel size) in the program's
    // graphics mode.
    void draw(InstrumentKind kind, map::cGraphics& g, int widthPx, int heightPx,
              const InstrumentLook& look);
    // The same into an image (ARGB32 premultiplied) of the image's size.
    void render(InstrumentKind kind, QImage& image, const InstrumentLook& look);
};

// The main window's instruments.
Instruments& instruments();

// After an evaluated sentence: update from gpsState() and repaint every surface that shows an
// instrument whose picture changed (most sentences change one or two of the five).
// withSpeed: a speed came with the sentence (the speedometer is drawn from it).
void drawInstruments(bool withSpeed = true);
// The next pass redraws everything (profiles without adding samples): after layout changes.
void requestFullRedraw();
// Connect: the speed statistics, the profiles and the altitudes of the drive start again.
void resetSpeedStatistics();
void restartProfiles();
// The start state of an opened source: the statistics' counter starts again (so the average
// follows the new drive), the lowest altitude is forgotten and the skin editing mode ends.
void resetForOpenedSource();
// Takes the speedometer scale from Werte 13 to 16 (applying a skin).
void applySpeedometerScale();
// Draws the speedometer with the needle at mid-scale (while the skin is adjusted).
void TachoDarstellen();
// The skin editing mode: drags change the speedometer's scale, move and resize the areas.
void setInstrumentEditMode(bool on);
bool instrumentEditMode();
void clearInstrumentEditMode(); // at connect

// The acceleration timer (speed in km/h or mph, time of day in seconds; settled: the fix is
// older than about 7 seconds, so the speed can be trusted) and the gradient notice (altitude in
// metres; the distance comes from the GPS state). Their result waits in takeMeasurementText().
void BeschleunigungMessen(double speed, double secondsOfDay, bool settled);
// Hears of every run the acceleration timer measured (from and to in the speed unit, the
// seconds it took). The trip statistics keep the best times; the window installs them.
using AccelerationFeed = std::function<void(double from, double to, double seconds)>;
void setAccelerationFeed(AccelerationFeed feed);
void SteigungPruefen(double altitudeM);
std::string takeMeasurementText();

// Drawing errors of the instruments: the surfaces report to this start-up object, whose handler
// counts them.
map::cGDIP& instrumentGdip();
int instrumentDrawingErrors();

// --- Where the instruments are shown ---------------------------------------------------------

// A drawing area that shows one instrument. The dashboard's areas register themselves, so that
// an evaluated sentence can ask for their repaint without the domain code knowing any widget.
class InstrumentSurface {
public:
    virtual ~InstrumentSurface() = default;
    virtual InstrumentKind instrumentKind() const = 0;
    virtual bool shown() const = 0;
    virtual void requestRepaint() = 0;
};
void addInstrumentSurface(InstrumentSurface* surface);
void removeInstrumentSurface(InstrumentSurface* surface);
// Every surface that exists, oldest first.
const std::vector<InstrumentSurface*>& instrumentSurfaces();

} // namespace ortavis::gps
