#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/app_state.h"
#include "core/prompts.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "core/window_services.h"
#include "gps/settings_link.h"
#include "support/process_records.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace ortavis::test {

// Every test gets its own AppDir and registry file and leaves the process-wide records as it
// found them.
class SettingsStore : public ::testing::Test {
protected:
    ProcessRecords records;
    TempDir dir;
    ScopedEnv registry{"ORTAVIS_REGISTRY", dir.file("registry.ini").c_str()};
    core::ScriptedPrompts answers;

    SettingsStore() {
        core::app().appDir = dir.path();
        core::app().debugMode = false;
        core::app().startupRunning = false;
        core::app().gpsRunning = false;
        core::app().graphicsMode = core::GraphicsMode::Best;
        core::app().trackStoreState = 0;
        core::setPrompts(&answers);
        core::loadSettingsDefaults(core::settings());
        // As at start: the GPS input takes its part of applying the settings.
        gps::connectGpsToSettings(core::settingsHooks());
    }
    ~SettingsStore() override { core::restoreScreenSaver(); }
    std::string debugLog() { return dir.read("DebugLog.Txt"); }
};

} // namespace ortavis::test
