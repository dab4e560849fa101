#pragma once

#include <string>

namespace ortavis::platform {

// Plays a sound file without waiting for it; silent when there is no audio device or the file
// cannot be played. The path is Windows-1252 text like every path from the settings.
void playSoundAsync(const std::string& path);

} // namespace ortavis::platform
