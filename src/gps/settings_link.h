#pragma once

#include "core/settings_store.h"

namespace ortavis::gps {

// What applying the settings (EinstUmsetzen) and saving the settings dialog change in the GPS
// input: the dashboard's elements shown and hidden, the manual port, the time zone and the geoid
// override of the GPS state, the redraw request and the total distance. The GPS input builds on
// the settings store, so it connects these hooks itself; the start object calls this at start.
void connectGpsToSettings(core::SettingsHooks& hooks);

} // namespace ortavis::gps
