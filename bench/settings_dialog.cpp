// The settings dialog: from opening to the first paint with every tab built (first and later
// openings), save plus apply, and the memory that 50 openings and closings leave behind.
// Offscreen, on the shipped data; the registry goes to a temporary folder.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include <QApplication>

#include "core/settings_store.h"
#include "dialogs/ui/feinst.h"
#include "settings_dialog_setup.h"

using namespace ortavis;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// Opens the dialog at 800x480 and paints it once (every tab page is built by then).
double openAndPaint() {
    const auto t = Clock::now();
    auto* d = new dialogs::FEinst(nullptr);
    d->placeWithin(QRect(0, 0, 800, 480), QRect(0, 0, 800, 480));
    d->show();
    d->grab();
    const double ms = msSince(t);
    d->close(); // deletes itself
    QApplication::processEvents();
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const SettingsDialogSetup setup;

    std::printf("settings_dialog: first opening to first paint %.1f ms\n", openAndPaint());
    double later = 0;
    for (int i = 0; i < 10; ++i) later += openAndPaint();
    std::printf("settings_dialog: later openings to first paint %.1f ms (mean of 10)\n",
                later / 10);

    auto* d = new dialogs::FEinst(nullptr);
    d->show();
    double saveMs = 0;
    for (int i = 0; i < 10; ++i) {
        d->model().setWert(10, i % 2 ? "220" : "240");
        d->model().setCheck(60, i % 2);
        const auto t = Clock::now();
        d->apply();
        saveMs += msSince(t);
    }
    d->close();
    QApplication::processEvents();
    std::printf("settings_dialog: save plus apply %.2f ms (mean of 10)\n", saveMs / 10);

    // The start's part: every value the dialog stored read back through the dialog's checks.
    {
        std::vector<core::SettingRef> all;
        for (const dialogs::LayoutEntry& e : dialogs::settingsLayout())
            all.push_back({e.kind == dialogs::ControlKind::Wert    ? core::SettingsTable::Werte
                           : e.kind == dialogs::ControlKind::Farb  ? core::SettingsTable::Farben
                           : e.kind == dialogs::ControlKind::Check ? core::SettingsTable::Check
                                                                   : core::SettingsTable::Options,
                           e.index});
        core::storeUserChanges(all);
        const core::WertLimits limits = core::readWertLimits();
        const auto t = Clock::now();
        std::size_t taken = 0;
        for (int i = 0; i < 10; ++i)
            taken = core::restoreUserSettings(core::settings(), limits).size();
        std::printf("settings_dialog: restore of %zu stored values at start %.2f ms (mean of 10)\n",
                    taken, msSince(t) / 10);
    }

    const long before = residentKb();
    for (int i = 0; i < 50; ++i) openAndPaint();
    const long after = residentKb();
    std::printf("settings_dialog: memory growth over 50 openings %.2f MB\n",
                (after - before) / 1024.0);
    return 0;
}
