// ortavis-poi --appdir DIR LAT LON COURSE SPEED: runs one POI step of the warner (category table,
// search, geometry, expiry, sort) at the given position, course (degrees) and speed (km/h) on the
// POI database and settings of DIR, and prints one JSON object per entry of the message list, in
// list order. Notices go to stderr. For bug reports and scripts.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "base/app_state.h"
#include "base/text.h"
#include "core/language.h"
#include "core/language_file.h"
#include "core/menu_model.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "gps/gps_state.h"
#include "poi/warner.h"

namespace {

using namespace ortavis;

std::string jsonString(const std::string& cp1252) {
    std::string out = "\"";
    for (const unsigned char c : core::cp1252ToUtf8(cp1252)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Fixed-point text with the given number of decimals, so number(12.3456, 1) gives "12.3".
std::string number(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Help goes to stdout with exit code 0, any misuse to stderr with the given code.
int usage(int code) {
    std::fprintf(code == 0 ? stdout : stderr,
                 "usage: ortavis-poi --appdir DIR LAT LON COURSE SPEED\n"
                 "Runs one POI step at the position (decimal degrees), course (degrees) and\n"
                 "speed (km/h) on DIR/POI and prints one JSON object per message list entry.\n");
    return code;
}

// An empty optional marks text that core::parseDecimal rejects.
std::optional<double> arg(const char* text) {
    return core::parseDecimal(text);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0))
        return usage(0);
    // Only this exact order is accepted: --appdir first, then DIR and the four numbers.
    if (argc != 7 || std::strcmp(argv[1], "--appdir") != 0) return usage(2);
    const auto lat = arg(argv[3]), lon = arg(argv[4]), course = arg(argv[5]), speed = arg(argv[6]);
    // Speed is capped at 32767 because it is stored below as a 16-bit integer.
    if (!lat || !lon || !course || !speed || std::fabs(*lat) > 90 || std::fabs(*lon) > 180 ||
        *speed < 0 || *speed > 32767) {
        std::fprintf(stderr, "ortavis-poi: LAT LON COURSE SPEED must be numbers on the globe\n");
        return 2;
    }
    core::app().appDir = argv[2];
    core::loadSettingsDefaults(core::settings());
    const std::string languageFile = core::standardLanguageFile();
    // When the language file is not usable, the step runs without loading it.
    if (core::languageFileUsable(languageFile))
        core::OpenLanguage(languageFile, core::language(), core::menuModel());

    gps::GpsState& g = gps::gpsState();
    g.Latitude = *lat;
    g.Longitude = *lon;
    g.Course = static_cast<float>(*course);
    // Rounded to the nearest whole km/h, so 49.6 becomes 50.
    g.Speed = static_cast<std::int16_t>(std::lround(*speed));

    int notices = 0;
    // Only the notice callback does anything: the step shows and plays nothing, and each notice is
    // counted and printed as UTF-8.
    poi::PoiWarner warner(
        {.warnShow = {}, .playSound = {}, .anzeigen = {}, .notice = [&](const std::string& text) {
             ++notices;
             std::fprintf(stderr, "%s\n", core::cp1252ToUtf8(text).c_str());
         }});
    warner.step();

    const poi::PoiState& state = poi::poiState();
    poi::ShownRule rule;
    // The rule gets the unrounded speed, unlike the GPS state.
    rule.speedKmh = *speed;
    rule.rows = &state.rows;
    rule.searchCategory = state.searchCategory;
    rule.trafficRow = poi::trafficRowOf(state.rows);
    const poi::Meldungen& list = poi::meldungen();
    // The message list is indexed from 1 to count.
    for (int i = 1; i <= list.count(); ++i) {
        const poi::Meldung& m = list[i];
        const bool shown = poi::entryShown(m, rule);
        std::printf("{\"category\":%s,\"name\":%s,\"lat\":%s,\"lon\":%s,\"distance_m\":%s,"
                    "\"bearing\":%s,\"rel_angle\":%d,\"shown\":%s}\n",
                    jsonString(m.TableName).c_str(), jsonString(m.DisplayText).c_str(),
                    number(m.Latitude, 7).c_str(), number(m.Longitude, 7).c_str(),
                    number(m.DistanceKm * 1000, 1).c_str(),
                    number(poi::initialBearingDeg(*lat, *lon, m.Latitude, m.Longitude), 1).c_str(),
                    m.RelAngle, shown ? "true" : "false");
    }
    // Exit code 1 only when at least one notice came and the list stayed empty; notices with
    // entries still give 0.
    return notices > 0 && list.empty() ? 1 : 0;
}
