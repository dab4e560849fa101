// touch_shot FOLDER: pictures of the touch menu over the dashboard, without a screen, at 800x480
// and 1280x800: the menu bar with the quick page, the label page, and the bar it shrinks to.
#include <cstdio>

#include <QApplication>
#include <QBitmap>
#include <QDir>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>

#include "core/menu_model.h"
#include "gps/ui/dashboard.h"
#include "ortavis_paths.h"
#include "touch/ui/touchscreen.h"
#include "touch_menu_setup.h"

using namespace ortavis;

namespace {

// The main window with the touch window laid over it at its opacity, cut by its mask.
QImage composed(QMainWindow& main, touch::Touchscreen& menu) {
    QImage out = main.grab().toImage();
    QPainter p(&out);
    const QPoint at = menu.pos() - main.pos();
    if (!menu.mask().isEmpty()) p.setClipRegion(menu.mask().translated(at));
    p.setOpacity(menu.windowOpacity());
    p.drawPixmap(at, menu.grab());
    return out;
}

void save(const QImage& image, const QString& folder, const QString& name) {
    const QString path = QDir(folder).filePath(name);
    if (image.save(path))
        std::printf("%s\n", path.toLocal8Bit().constData());
    else
        std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: touch_shot FOLDER\n");
        return 2;
    }
    const QString folder = argv[1];
    const TouchMenuSetup setup;
    core::menuModel().setChecked("MPOI", 2, true); // the mini display is on

    for (auto [w, h] : {std::pair{800, 480}, std::pair{1280, 800}}) {
        const QString size = QString("%1x%2").arg(w).arg(h);
        QMainWindow main;
        auto* dashboard = new gps::Dashboard(&main);
        main.setCentralWidget(dashboard);
        main.menuBar()->addAction("Info"); // the reduced menu bar of the program
        main.setGeometry(0, 0, w, h);
        main.show();
        dashboard->applySkin(std::string(ORTAVIS_SOURCE_DATA_DIR) + "/Design/Ortavis.vmd");
        touch::TouchMenuController controller(&main);
        controller.open(0, 200);
        app.processEvents();
        // Three seconds of the countdown have passed.
        for (int i = 0; i < 3; ++i) controller.window()->autoexitTick();
        save(composed(main, *controller.window()), folder, "touch-menu-" + size + ".png");
        controller.open(190);
        app.processEvents();
        save(composed(main, *controller.window()), folder, "touch-label-page-" + size + ".png");
        controller.window()->enterBarMode();
        controller.window()->move(w - controller.window()->width() - 20, 20);
        app.processEvents();
        save(composed(main, *controller.window()), folder, "touch-bar-" + size + ".png");
        controller.unload();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return 0;
}
