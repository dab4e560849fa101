#pragma once

#include <string>

namespace ortavis::tracking {

// The protocol of the position request: the maker's tracking server, or the OsmAnd protocol that
// Traccar and similar servers take.
enum class ServerFormat { Ortavis, OsmAnd };

// Section [Tracking] of the program INI, empty by default. Passwords are not in the INI: the
// tracking password comes from the secret store into Werte 257, the upload password into
// uploadPassword.
struct TrackingSetup {
    std::string server;     // "http(s)://host[:port][/base]"; empty: no server requests
    std::string upload;     // "ftp://host[:port]/tracking/" or "https://.../" (PUT)
    std::string uploadUser; // account of the upload server
    std::string uploadPassword;
    bool uploadTls = true;  // FTP: AUTH TLS required
    std::string caFile;     // further trusted certificates
    std::string user;       // fills Werte 256 at start
    bool autoStart = false; // tracking switches itself on at start
    ServerFormat format = ServerFormat::Ortavis;
    // The INI names a password (UploadPassword= or Password=): it is not used, passwords live
    // in the secret store only.
    bool passwordInIni = false;
    long connectTimeoutMs = 10000;
    long transferTimeoutMs = 60000;
    long exitBudgetMs = 15000; // the final upload at exit waits at most this long
};

// Reads [Tracking] of the program INI (the passwords stay empty).
TrackingSetup readTrackingSetup(const std::string& programIni);

} // namespace ortavis::tracking
