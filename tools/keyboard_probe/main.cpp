// ortavis-keyboard-probe OUT [--shot FILE.png]: a window of text boxes at the size of the screen
// with the focused box at its bottom, as the place search has it; the on-screen keyboard is asked
// for, and once it shows, OUT receives what happened, one "name value" line each:
//   im            the input method chosen before the application object existed
//   keyboard      x y width height of the keyboard (screen coordinates), or "none"
//   box           x y width height of the focused box (screen coordinates)
//   rss_before_kb resident memory before the keyboard showed
//   rss_after_kb  resident memory once it showed
// Runs on a real X server (Xvfb): the offscreen platform builds the keyboard but never shows it.
#include <fstream>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "touch/input_method.h"
#include "touch/ui/keyboard_avoider.h"

namespace {

long residentKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

std::string rectText(const QRect& r) {
    return std::to_string(r.x()) + " " + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           " " + std::to_string(r.height());
}

} // namespace

int main(int argc, char** argv) {
    ortavis::touch::chooseInputMethod();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) return 2;
    const QString out = args[1];
    const int shotAt = args.indexOf("--shot");
    const QString shot = shotAt > 0 && shotAt + 1 < args.size() ? args[shotAt + 1] : QString();

    QWidget window;
    window.setWindowTitle("Zielsuche");
    const QRect screen = app.primaryScreen()->geometry();
    window.setGeometry(screen);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel("Ort"));
    layout->addWidget(new QLineEdit);
    layout->addStretch(1);
    layout->addWidget(new QLabel("Stra\u00dfe"));
    auto* box = new QLineEdit;
    box->setObjectName("Street");
    layout->addWidget(box);
    ortavis::touch::KeyboardAvoider avoider;
    window.show();

    const long before = residentKb();
    QElapsedTimer waited;
    waited.start();
    QTimer poll;
    poll.setInterval(20);
    int settled = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!box->hasFocus()) {
            window.activateWindow();
            box->setFocus();
            QGuiApplication::inputMethod()->show();
        }
        const QRect keyboard = ortavis::touch::KeyboardAvoider::keyboardRect();
        // A few more rounds once the keyboard is there, so that the window has moved.
        if (keyboard.isEmpty() && waited.elapsed() < 20000) return;
        if (!keyboard.isEmpty() && ++settled < 10) return;
        std::ofstream o(out.toStdString());
        const char* im = std::getenv("QT_IM_MODULE");
        o << "im " << (im ? im : "") << "\n";
        o << "keyboard " << (keyboard.isEmpty() ? "none" : rectText(keyboard)) << "\n";
        o << "box " << rectText(QRect(box->mapToGlobal(QPoint(0, 0)), box->size())) << "\n";
        o << "rss_before_kb " << before << "\n";
        o << "rss_after_kb " << residentKb() << "\n";
        o.close();
        if (!shot.isEmpty()) app.primaryScreen()->grabWindow(0).save(shot);
        app.quit();
    });
    poll.start();
    return app.exec();
}
