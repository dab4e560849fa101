#include <QApplication>

#include "core/ui/gps_window.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ortavis::core::GPSWindow window(application.arguments());
    if (!window.start()) return window.exitCode();
    return application.exec();
}
