#pragma once

#include <optional>
#include <string>

#include "platform/shell_open.h"

// The navigation program beside this one: the destination that the message window hands to it
// ("Ziel für Navi").
namespace ortavis::core {

struct NaviZiel {
    double latDeg = 0;
    double lonDeg = 0;
    std::string name; // Windows-1252
};

// The destination as a geo URI (RFC 5870) with the name as its label, the form that map and
// navigation programs take on their command line and as a link:
// "geo:47.14120,9.52150?q=47.14120,9.52150(Vaduz)". The name is UTF-8, percent-encoded.
std::string geoUri(const NaviZiel& target);

// What hands the destination over: the navigation program of the settings ("NavigationEXE",
// with its own switches) started with the geo URI as its last argument; without a program, or
// when the setting names a document, the geo URI opened by the desktop's handler.
platform::ShellCommand naviZielCommand(const std::string& navigationExe, const NaviZiel& target);

// Hands the destination to the navigation program and keeps it as the last one given. False,
// with a notice, when nothing took it.
bool NaviZielUebergeben(const NaviZiel& target);
const std::optional<NaviZiel>& lastNaviZiel();

} // namespace ortavis::core
