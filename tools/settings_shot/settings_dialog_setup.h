#pragma once

#include <QTemporaryDir>

#include "base/app_state.h"
#include "core/language.h"
#include "core/language_file.h"
#include "core/menu_model.h"
#include "core/prompts.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "ortavis_paths.h"
#include "platform/secret_store.h"

namespace ortavis {

// The program as the settings dialog finds it, without a screen: the shipped data, the standard
// or the English language texts and the default settings. What the dialog saves (the registry,
// the secrets' file) goes to a temporary folder of its own, the desktop's keyring is left alone
// and questions are answered by a script. Made after the QApplication.
class SettingsDialogSetup {
public:
    enum class Language { Standard, English };

    explicit SettingsDialogSetup(Language language = Language::Standard) {
        qputenv("ORTAVIS_REGISTRY", m_scratch.filePath("registry.ini").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_scratch.path().toLocal8Bit());
        platform::setSecretServiceEnabled(false);
        core::setPrompts(&m_answers);
        core::app().appDir = ORTAVIS_SOURCE_DATA_DIR;
        core::OpenLanguage(language == Language::English
                               ? core::appPath("\\Data\\Language\\English.lng")
                               : core::standardLanguageFile(),
                           core::language(), core::menuModel());
        core::loadSettingsDefaults(core::settings());
    }
    ~SettingsDialogSetup() { core::setPrompts(nullptr); }
    SettingsDialogSetup(const SettingsDialogSetup&) = delete;
    SettingsDialogSetup& operator=(const SettingsDialogSetup&) = delete;

private:
    QTemporaryDir m_scratch;
    core::ScriptedPrompts m_answers;
};

} // namespace ortavis
