/*
 * Fills the settings store's hooks with lambdas that write the applied settings into the shared
 * receive and GPS state, or show and hide the dashboard's elements again.
 */
#include "gps/settings_link.h"

#include "gps/dashboard_labels.h"
#include "gps/gps_state.h"
#include "gps/receive_state.h"

namespace ortavis::gps {

void connectGpsToSettings(core::SettingsHooks& hooks) {
    hooks.dashboardVisibility = [] { applyDashboardVisibility(); };
    hooks.manualPort = [](int comPort) { receiveState().ComPortNumber = comPort; };
    hooks.timeZoneAndGeoid = [](int zoneHours, double geoidOverride) {
        gpsState().TimeZoneHours = zoneHours;
        gpsState().GeoidOverride = geoidOverride;
    };
    // Value 1 asks for labels and instruments alike to be redrawn, not the instruments only.
    hooks.requestRedraw = [] { receiveState().RedrawRequest = 1; };
    hooks.totalKm = [](double km) { gpsState().TotalKm = km; };
}

} // namespace ortavis::gps
