#include <QApplication>

#include "base/app_dir.h"
#include "core/ui/gps_window.h"
#include "map/ui/zielfenster.h"
#include "touch/input_method.h"
#include "touch/ui/keyboard_avoider.h"

int main(int argc, char** argv) {
    // Windows that stay on top and remembered window positions need X11: under Wayland the
    // program runs on XWayland unless the user chose a platform.
    if (qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // The on-screen keyboard is chosen before Qt starts (Check 140 as stored).
    ortavis::touch::chooseInputMethod();
    QApplication application(argc, argv);
    // The focused text box stays above the on-screen keyboard.
    ortavis::touch::KeyboardAvoider keyboardAvoider;
    // "--map LAT,LON,LEVEL --screenshot FILE.png": the map window alone, for pictures and tests.
    if (auto code =
            ortavis::map::ui::runMapOption(application.arguments(), ortavis::core::defaultAppDir()))
        return *code;
    ortavis::core::GPSWindow window(application.arguments());
    if (!window.start()) return window.exitCode();
    return application.exec();
}
