#pragma once

#include <functional>
#include <string>

#include "core/language.h"
#include "core/menu_model.h"

namespace ortavis::core {

// What loading the language file came to.
struct LanguageLoadResult {
    bool endProgram = false; // the file is old and the user chose not to go on
    int warnings = 0;        // menu elements beyond their number range (each was shown)
};

// AppDir + "\Data\Language\Standard.lng".
std::string standardLanguageFile();

// Loads the language file into the table, the button texts, the language name and the menu
// captions. Every step runs even when an earlier one found nothing; what the file does not hold
// keeps its default. Questions and warnings go through prompts().
LanguageLoadResult OpenLanguage(const std::string& file, LanguageTable& table, MenuModel& menus);
// The active file into language() and menuModel(), then the registered text hook runs.
LanguageLoadResult OpenLanguage();

// Reloads the spoken texts from section "Speak_Messages_" + style (1 to 4); keys that section
// lacks keep their current text. Other styles do nothing.
void reloadSpeechStyle(const std::string& file, LanguageTable& table, int style);
void reloadSpeechStyle(int style);

// Windows that keep texts of their own from the table (the traffic message list) register here
// and are told after every load. An empty function removes the hook.
void setLanguageLoadedHook(std::function<void()> hook);

// The start sequence needs a language file that exists and is not empty.
bool languageFileUsable(const std::string& file);
// Checks the active file; when it is not usable the user is told ("Language file failed") and
// the result is false: the caller then ends the program.
bool checkLanguageFile();

// The threshold the file's version must exceed: major + minor / 10 + (revision - 5) / 100.
double languageVersionThreshold(int major, int minor, int revision);

} // namespace ortavis::core
