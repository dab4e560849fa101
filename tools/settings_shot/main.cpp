// settings_shot: pictures of the settings dialog at 800x480, one per tab, in expert mode and with
// a refused value. Runs without a screen (QT_QPA_PLATFORM=offscreen) on the shipped data; the
// registry and the secrets go to a temporary folder.
//
//   settings_shot OUTPUT_DIR [english]

#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabWidget>

#include "core/settings.h"
#include "dialogs/ui/feinst.h"
#include "settings_dialog_setup.h"

using namespace ortavis;

namespace {

bool save(QWidget& w, const QString& file) {
    QApplication::processEvents();
    if (!w.grab().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

std::unique_ptr<dialogs::FEinst> openDialog() {
    auto d = std::make_unique<dialogs::FEinst>(nullptr);
    d->setAttribute(Qt::WA_DeleteOnClose, false);
    d->placeWithin(QRect(0, 0, 800, 480), QRect(0, 0, 800, 480));
    d->show();
    return d;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: settings_shot OUTPUT_DIR [english]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const bool english = argc > 2 && std::string(argv[2]) == "english";
    QDir().mkpath(out);
    const SettingsDialogSetup setup(english ? SettingsDialogSetup::Language::English
                                            : SettingsDialogSetup::Language::Standard);
    const QString prefix = out + (english ? "/settings-en-" : "/settings-");

    bool ok = true;
    {
        auto d = openDialog();
        for (int tab = 0; tab < d->tabs()->count(); ++tab) {
            if (!d->tabs()->isTabVisible(tab)) continue;
            d->tabs()->setCurrentIndex(tab);
            ok = save(*d, prefix + QString("tab%1-800x480.png").arg(tab)) && ok;
        }
    }
    core::settings().setCheck(239, true);
    {
        auto d = openDialog();
        for (int tab : {2, 6}) {
            d->tabs()->setCurrentIndex(tab);
            ok = save(*d, prefix + QString("expert-tab%1-800x480.png").arg(tab)) && ok;
        }
        // A value outside its range: the dialog stays, shows the box's tab and marks it.
        d->tabs()->setCurrentIndex(0);
        if (auto* box = d->findChild<QLineEdit*>("Wert_10")) {
            box->setText("5");
            d->model().setWert(10, "5");
            d->ok();
            ok = save(*d, prefix + "refused-800x480.png") && ok;
        }
    }
    return ok ? 0 : 1;
}
