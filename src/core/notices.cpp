/*
 * Sends a notice to the debug log, to its category's sound and, for kinds below 100, to the
 * information text, where older notices are kept below the new one. The sound player is a plain
 * function pointer installed through setSoundPlayer.
 */
#include "core/notices.h"

#include "base/app_state.h"
#include "base/debug_log.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "core/window_services.h"

namespace ortavis::core {

namespace {
SoundPlayer g_player = nullptr;
}

void setSoundPlayer(SoundPlayer player) {
    g_player = player;
}

void Hinweis(const std::string& text, int kind, bool sound, int /*seconds*/) {
    AppState& a = app();
    if (a.debugMode) WriteDebug("", "Hinweis -> " + text);

    // Only the low byte counts: kind 356 becomes 100, a spoken notice of category 0, and kind 203
    // gives category 3.
    kind &= 0xFF;
    const int category = kind < 100 ? kind : (kind <= 200 ? kind - 100 : kind - 200);
    if (sound && category >= 1 && category <= 5) {
        const std::string& file = settings().wert(werte::soundFile(category));
        // A file name of one character or none counts as no sound.
        if (file.size() > 1 && g_player) g_player(file);
    }

    if (kind < 100 && !text.empty()) {
        // Keeps the first 1200 characters of the old text, which is its newest part, because each
        // notice is put in front.
        std::string older = a.infoText.substr(0, kInfoTextHistory);
        a.infoText = text + "\n--------------\n" + older;
        a.infoTextStamp = -1;
        if (!a.startupRunning) {
            WindowServices& w = window();
            w.showInfoText(a.infoText);
            if (a.graphicsMode < 10) w.redrawDashboard();
            if (settings().checkOn(check::kRawData)) w.Pause(1500);
        }
    }
    // No speech voice is ever created, so the speech queue stays empty.
}

} // namespace ortavis::core
