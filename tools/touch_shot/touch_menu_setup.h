#pragma once

#include <QTemporaryDir>

#include "base/app_state.h"
#include "core/language.h"
#include "core/language_file.h"
#include "core/menu_model.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "core/settings_store.h"
#include "ortavis_paths.h"

namespace ortavis {

// The program as the start sequence leaves it for the touch menu, without a screen: the
// standard language, the default settings with touch operation on and the quick start screen
// off, the menu bar reduced to what it offers. The registry (the menu keeps its font there) and
// what the menu writes (debug checkpoints) stay in temporary folders of their own.
class TouchMenuSetup {
public:
    TouchMenuSetup() {
        qputenv("ORTAVIS_REGISTRY", m_registry.filePath("registry.ini").toLocal8Bit());
        core::app().appDir = ORTAVIS_SOURCE_DATA_DIR;
        core::OpenLanguage(core::standardLanguageFile(), core::language(), core::menuModel());
        core::app().appDir = m_appDir.path().toStdString();
        core::loadSettingsDefaults(core::settings());
        core::settings().setCheck(check::kTouchscreen, true);
        core::settings().setCheck(check::kTouchMenu, true);
        core::settings().setCheck(check::kQuickStartMenu, false);
        for (int i : {2, 4, 5, 7, 8, 9, 10, 13}) core::menuModel().setEnabled("Menu", i, false);
    }
    TouchMenuSetup(const TouchMenuSetup&) = delete;
    TouchMenuSetup& operator=(const TouchMenuSetup&) = delete;

private:
    QTemporaryDir m_registry;
    QTemporaryDir m_appDir;
};

} // namespace ortavis
