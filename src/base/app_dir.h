#pragma once

#include <string>

namespace ortavis::core {

// The program's data folder: $ORTAVIS_APPDIR, else $XDG_DATA_HOME/Ortavis (default
// ~/.local/share/Ortavis).
std::string defaultAppDir();

// The folder that holds the shipped data: the installed copy, else the source tree's data/.
std::string shippedDataDir();

// Creates AppDir private to the user (mode 0700) and copies every shipped file that it lacks,
// keeping whatever the user already has. Returns false when AppDir cannot be created.
bool fillAppDir(const std::string& appDir, const std::string& shippedDir);

} // namespace ortavis::core
