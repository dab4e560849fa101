/*
 * Reads the [Tracking] section of the program INI into a TrackingSetup, where every key that is
 * missing reads as empty text.
 */
#include "tracking/tracking_setup.h"

#include "base/ini_file.h"
#include "base/text.h"

namespace ortavis::tracking {

TrackingSetup readTrackingSetup(const std::string& ini) {
    auto read = [&](const char* key) { return core::IniRead(ini, "Tracking", key, ""); };
    TrackingSetup s;
    s.server = read("Server");
    while (!s.server.empty() && s.server.back() == '/') s.server.pop_back();
    s.upload = read("Upload");
    s.uploadUser = read("UploadUser");
    // TLS stays on unless the value is exactly "0". AutoStart needs exactly "1". Format ignores
    // case, and anything but "osmand" gives Ortavis.
    s.uploadTls = read("UploadTLS") != "0";
    s.caFile = read("CAFile");
    s.user = read("User");
    s.autoStart = read("AutoStart") == "1";
    s.format =
        core::toLower(read("Format")) == "osmand" ? ServerFormat::OsmAnd : ServerFormat::Ortavis;
    s.passwordInIni = !read("UploadPassword").empty() || !read("Password").empty();
    return s;
}

} // namespace ortavis::tracking
