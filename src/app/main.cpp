#include <QApplication>

#include "core/gps_window.h"

int main(int argc, char** argv) {
    // Windows that stay on top and remembered window positions need X11: under Wayland the
    // program runs on XWayland unless the user chose a platform.
    if (qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    ortavis::core::GPSWindow window(application.arguments());
    if (!window.start()) return window.exitCode();
    return application.exec();
}
