#include "gps/dashboard_labels.h"

namespace ortavis::gps {

DashboardLabels& dashboardLabels() {
    static DashboardLabels labels;
    return labels;
}

void DisplayUpdate(DisplayStart) {}

} // namespace ortavis::gps
