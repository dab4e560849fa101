/*
 * Turns a destination into a geo URI and into a shell command. The command hands the URI to the
 * configured navigation program, or to the desktop's handler for the URI, and is then started. The
 * last destination handed over is kept in a function-local optional that lastNaviZiel exposes.
 */
#include "core/navigation_target.h"

#include <cstdio>

#include "base/debug_log.h"
#include "base/text.h"
#include "core/notices.h"
#include "core/settings_store.h"

namespace ortavis::core {

namespace {

std::optional<NaviZiel>& last() {
    static std::optional<NaviZiel> target;
    return target;
}

// RFC 3986 unreserved characters stay; everything else, the label's parentheses too, is
// written as %XX of its UTF-8 bytes.
std::string percentEncoded(const std::string& utf8) {
    std::string out;
    // The bytes are unsigned so values above 127 print as two hex digits: "ä" in UTF-8 is C3 A4
    // and becomes "%C3%A4", and "(" becomes "%28".
    for (const unsigned char c : utf8) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            // Four characters hold '%', two hex digits and the terminating NUL.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

} // namespace

std::string geoUri(const NaviZiel& t) {
    char point[64];
    // Five decimals, so 9.5215 prints as 9.52150; the same text is used again as the query point.
    std::snprintf(point, sizeof point, "%.5f,%.5f", t.latDeg, t.lonDeg);
    std::string uri = std::string("geo:") + point;
    const std::string name = trim(t.name);
    // A name that is blank after trimming leaves the URI without a query.
    if (!name.empty())
        uri += std::string("?q=") + point + "(" + percentEncoded(cp1252ToUtf8(name)) + ")";
    return uri;
}

platform::ShellCommand naviZielCommand(const std::string& navigationExe, const NaviZiel& t) {
    const std::string exe = trim(navigationExe);
    // An empty setting and a setting of "X" both mean no program.
    if (!exe.empty() && exe != "X") {
        platform::ShellCommand c = platform::splitShellCommand(exe);
        // When the split names a document or yields no program, the code falls through to opening
        // the URI itself.
        if (!c.isDocument && !c.program.empty()) {
            c.arguments.push_back(geoUri(t));
            return c;
        }
    }
    platform::ShellCommand open;
    open.isDocument = true;
    open.program = geoUri(t);
    return open;
}

bool NaviZielUebergeben(const NaviZiel& target) {
    // Stored before the start attempt, so a destination whose hand-over failed is still the last
    // one.
    last() = target;
    const platform::ShellCommand c = naviZielCommand(registrySettings().navigationExe, target);
    debugCheckpoint(" / Navi Ziel -> " + c.program);
    if (platform::shellStart(c)) return true;
    // Kind 3 puts the text in the information label and, under the default sound flag, plays the
    // category-3 sound.
    Hinweis("Ziel f\xFCr Navi: " + c.program +
                " konnte nicht ge\xF6"
                "ffnet werden",
            3);
    return false;
}

const std::optional<NaviZiel>& lastNaviZiel() {
    return last();
}

} // namespace ortavis::core
