/*
 * A widget whose refresh only schedules a Qt repaint through update().
 */
#include "gps/dashboard.h"

namespace ortavis::gps {

Dashboard::Dashboard(QWidget* parent) : QWidget(parent) {}

void Dashboard::refresh() {
    update();
}

} // namespace ortavis::gps
