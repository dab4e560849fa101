// The touch menu: from a press on the speedometer to the painted menu (the first time and
// later), and a rebuild of the buttons after a click, at 800x480 and 1280x800 in the best and the
// fast graphics mode. With Xvfb at hand, also the resident memory the on-screen keyboard costs
// (the keyboard probe on a virtual X server of 800x480). Prints figures; asserts nothing.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "base/app_state.h"
#include "gps/ui/dashboard.h"
#include "touch/ui/touchscreen.h"
#include "touch_menu_setup.h"

using namespace ortavis;
using Clock = std::chrono::steady_clock;

namespace {

// Gives fractional milliseconds, so rebuilds well under one millisecond still show with two
// decimals.
double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Takes the vector by value, so sorting leaves the caller's figures alone. With an even count it
// returns the upper middle value (20 values give v[10]), and with none it returns 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Counts the paint events of the touch window.
struct PaintWatch : QObject {
    bool painted = false;
    // Only the flag is set. Returning false lets every event, the paint included, still reach its
    // object. Any object named "Touchscreen" counts, whichever window it sits in.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && o->objectName() == "Touchscreen") painted = true;
        return false;
    }
};

// Press and release go out with sendEvent, so the widget's handlers have run before this returns.
// The release carries NoButton because no button is held after it.
void pressOn(QWidget* w) {
    const QPointF at = QRectF(w->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, {});
    QApplication::sendEvent(w, &release);
}

void measure(int width, int height, int graphicsMode) {
    // Set before any widget is built, so the dashboard and the menu are both created with this
    // graphics mode in effect.
    core::app().graphicsMode = static_cast<core::GraphicsMode>(graphicsMode);
    QMainWindow main;
    auto* dashboard = new gps::Dashboard(&main);
    main.setCentralWidget(dashboard);
    main.menuBar()->addAction("Info"); // the reduced menu bar of the program
    main.resize(width, height);
    main.show();
    // Lets the main window show and lay out before the controller exists and before anything is
    // timed.
    QApplication::processEvents();
    touch::TouchMenuController controller(&main);
    PaintWatch watch;
    // Installed on the application rather than on a widget, so it also sees the touch window,
    // which only comes into being with the first press.
    qApp->installEventFilter(&watch);
    QWidget* tacho = dashboard->control("Anzeige_Tacho");
    tacho->show();

    std::vector<double> opens;
    // 21 opens: the first one is reported on its own as the cold open, and the other 20 give the
    // median for later opens.
    for (int i = 0; i < 21; ++i) {
        watch.painted = false;
        const auto t0 = Clock::now();
        pressOn(tacho);
        const auto limit = Clock::now() + std::chrono::seconds(5);
        while (!watch.painted && Clock::now() < limit) QApplication::processEvents();
        // If no paint arrives within five seconds, the run for this size and mode ends without
        // rebuild figures.
        if (!watch.painted) {
            std::printf("the touch menu did not open\n");
            return;
        }
        opens.push_back(ms(Clock::now() - t0));
        controller.unload();
        // Flushes deferred deletions at once, so anything unload scheduled with deleteLater is
        // gone before the next press instead of waiting for a later event loop turn.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Opens the menu once more and leaves it open, since the rebuilds below work on
    // controller.window().
    pressOn(tacho);
    std::vector<double> rebuilds;
    for (int i = 0; i < 50; ++i) {
        // Odd passes give 170 and even passes give 200, so no two rebuilds in a row draw the same
        // page.
        touch::touchMenuState().rightPage = i % 2 ? 170 : 200; // "Info" and back
        const auto t0 = Clock::now();
        // Only the synchronous call is timed. The paint that follows it is not part of the rebuild
        // figure.
        controller.window()->Menu_Anzeigen();
        rebuilds.push_back(ms(Clock::now() - t0));
    }
    qApp->removeEventFilter(&watch);
    std::printf("%4dx%-4d mode %2d  press to painted menu: first %6.1f ms, later %6.1f ms; "
                "rebuild after a click %5.2f ms\n",
                width, height, graphicsMode, opens.front(),
                median(std::vector<double>(opens.begin() + 1, opens.end())), median(rebuilds));
    // Removes this run's menu, so the next size or mode starts without one. The main window and
    // the dashboard go when the function returns.
    controller.unload();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The keyboard probe under Xvfb: resident memory before and after the keyboard showed.
void keyboardMemory(const QString& probe) {
    if (!std::filesystem::exists("/usr/bin/Xvfb") ||
        !std::filesystem::exists(probe.toStdString())) {
        std::printf("keyboard memory: no Xvfb or probe, skipped\n");
        return;
    }
    QTemporaryDir dir;
    // Display numbers run from :150 to :189, taken from the process id (pid 12345 gives 12345 % 40
    // = 25, so ":175"). Runs side by side are then unlikely to share a display.
    const QString display = ":" + QString::number(150 + QCoreApplication::applicationPid() % 40);
    QProcess xvfb;
    xvfb.start("/usr/bin/Xvfb", {display, "-screen", "0", "800x480x24", "-nolisten", "tcp"});
    const std::string socket = "/tmp/.X11-unix/X" + display.mid(1).toStdString();
    // Waits up to 500 × 10 ms = 5 s for the server's socket, then goes on whether it appeared or
    // not.
    for (int i = 0; i < 500 && !std::filesystem::exists(socket); ++i) QThread::msleep(10);
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("QT_IM_MODULE", "qtvirtualkeyboard");
    env.insert("LANG", "de_DE.UTF-8");
    run.setProcessEnvironment(env);
    const QString out = dir.filePath("result.txt");
    // The probe gets the result file's path as its only argument and has up to 60 s to finish.
    run.start(probe, {out});
    run.waitForFinished(60000);
    std::map<std::string, std::string> r;
    std::ifstream in(out.toStdString());
    // Each line is split into its first word and the rest. The value keeps its leading space: stol
    // skips that space, and it separates "panel" from the keyboard value in the output.
    for (std::string key, value; in >> key && std::getline(in, value);) r[key] = value;
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    if (!r.count("rss_after_kb")) {
        std::printf("keyboard memory: the keyboard did not show\n");
        return;
    }
    // The probe reports KiB, so dividing by 1024 gives the MB figures.
    const long before = std::stol(r["rss_before_kb"]), after = std::stol(r["rss_after_kb"]);
    std::printf("keyboard memory: resident %.1f MB before, %.1f MB once shown (+%.1f MB); "
                "panel%s\n",
                before / 1024.0, after / 1024.0, (after - before) / 1024.0, r["keyboard"].c_str());
}

} // namespace

int main(int argc, char** argv) {
    // Offscreen is chosen only when the caller has not named a platform, so a real display can
    // still be used.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TouchMenuSetup setup;
    // Two sizes times two modes give four runs, each with a fresh main window.
    for (auto [w, h] : {std::pair{800, 480}, std::pair{1280, 800}})
        for (int mode : {7, 10}) measure(w, h, mode);
    // A first argument replaces the probe path. Without one, the path is taken relative to the
    // executable's folder.
    keyboardMemory(argc > 1 ? QString(argv[1])
                            : QCoreApplication::applicationDirPath() +
                                  "/../tools/keyboard_probe/ortavis-keyboard-probe");
    return 0;
}
