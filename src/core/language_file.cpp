/*
 * Loads the language file, an INI, into a LanguageTable and the menu model. OpenLanguage compares
 * the file's Version with a threshold built from the program version and may ask whether to go on.
 * It then reads the language name, menu captions, three text columns and buttons, expanding
 * line-break marks. The overloads without arguments use the standard file and the shared table.
 * After a load that does not end the program, the hook from setLanguageLoadedHook runs.
 * reloadSpeechStyle replaces only the speech column.
 */
#include "core/language_file.h"

#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>

#include "base/app_state.h"
#include "base/ini_file.h"
#include "base/text.h"
#include "core/prompts.h"

namespace ortavis::core {

namespace {

constexpr char kMicro = '\xb5'; // "µ" in Windows-1252: a line break inside a text

// The language file parsed once for a whole load: about 800 look-ups must not re-read it.
class LanguageIni {
public:
    // When no file is held, every look-up below gives its default.
    explicit LanguageIni(const std::string& file) : m_ini(cachedIniFile(file)) {}

    // As IniRead: a missing key, or a value "NULL", gives the default.
    std::string get(const std::string& section, const std::string& key,
                    const std::string& def) const {
        if (!m_ini) return def;
        std::optional<std::string> v = m_ini->value(section, key);
        return !v || *v == "NULL" ? def : *v;
    }

private:
    std::shared_ptr<const IniFile> m_ini;
};

// Text without the mark is returned as it is. Each mark becomes the two bytes CR LF, so "AµB"
// gives "A", CR, LF, "B".
std::string withLineBreaks(const std::string& text) {
    if (text.find(kMicro) == std::string::npos) return text;
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == kMicro)
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

// The number at the start of a text, with a point as the decimal separator: "2,45" reads 2,
// "abc" reads 0 (so a garbled version asks the question rather than passing silently).
double leadingNumber(const std::string& text) {
    // " 2.45beta" reads 2.45, "-.5" reads -0.5, and "." reads 0 because no digit was seen.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::size_t start = i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    bool digits = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        ++i;
        digits = true;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            digits = true;
        }
    }
    if (!digits) return 0;
    std::string number = text.substr(start, i - start);
    // A trailing point, as in "3.", is cut so the stream reads "3".
    if (number.back() == '.') number.pop_back();
    std::istringstream in(number);
    // The classic locale keeps the point as the separator whatever the global locale is.
    in.imbue(std::locale::classic());
    double v = 0;
    in >> v;
    return v;
}

// Rows 0..200, keyed by their number. A missing key gives an empty text that overwrites the cell.
void loadColumn(const LanguageIni& ini, const std::string& section, LanguageTable& table,
                LanguageTable::Column column) {
    for (int n = 0; n < LanguageTable::kRows; ++n)
        table.setCell(column, n, withLineBreaks(ini.get(section, std::to_string(n), "")));
}

// Elements below firstIndex are skipped. Each element beyond limit shows the menu's warning once
// per load. The current caption is the default, and the result goes both into the table and back
// into the element.
void loadMenuCaptions(const LanguageIni& ini, LanguageTable& table, MenuModel& menus,
                      LanguageLoadResult& result) {
    for (MenuArray& menu : menus.arrays) {
        for (MenuElement& e : menu.elements) {
            if (e.index < menu.firstIndex) continue;
            // Beyond its range an element spills into the next array's numbers; it still gets
            // its caption, but the translator is told.
            if (e.index > menu.limit) {
                prompts().show(menu.warning, "Fehler", PromptButtons::Ok, PromptIcon::Critical);
                ++result.warnings;
            }
            const int number = menu.captionNumber(e.index);
            std::string caption = ini.get("Menu_Caption", std::to_string(number), e.caption);
            table.setCell(LanguageTable::MenuCaption, number, caption);
            e.caption = std::move(caption);
        }
    }
}

// A function-local static, empty until setLanguageLoadedHook is called.
std::function<void()>& loadedHook() {
    static std::function<void()> hook;
    return hook;
}

} // namespace

std::string standardLanguageFile() {
    return appPath("\\Data\\Language\\Standard.lng");
}

// For 2.4.5 this gives 2 + 0.4 + 0 = 2.4; for 2.4.7 it gives 2.42.
double languageVersionThreshold(int major, int minor, int revision) {
    return major + minor / 10.0 + (revision - 5) / 100.0;
}

LanguageLoadResult OpenLanguage(const std::string& file, LanguageTable& table, MenuModel& menus) {
    LanguageLoadResult result;
    const LanguageIni ini(file);

    // A file without a Version key reads as 2.45.
    const double version = leadingNumber(ini.get("General", "Version", "2.45"));
    const double threshold =
        languageVersionThreshold(kVersion.major, kVersion.minor, kVersion.revision);
    // The threshold is a sum of decimal fractions: a file written "1.1" must count as equal to
    // it, not as a rounding error above it.
    if (version <= threshold + 1e-9) {
        const std::string text = "Your language-file is very old. Please re-install " +
                                 app().programName + ".\r\nWill you resume?";
        if (prompts().show(text, "Language old", PromptButtons::YesNo, PromptIcon::Question) !=
            PromptAnswer::Yes) {
            result.endProgram = true;
            return result;
        }
    }

    // Lower-cased so isGerman can compare against "german"; a missing key also gives "german".
    table.languageName = toLower(ini.get("General", "Language", "german"));
    loadMenuCaptions(ini, table, menus, result);
    loadColumn(ini, "Text", table, LanguageTable::Text);
    loadColumn(ini, "Messages", table, LanguageTable::Messages);
    loadColumn(ini, "Speak_Messages_1", table, LanguageTable::SpeakMessages);
    for (int n = 0; n < LanguageTable::kButtons; ++n)
        table.buttons[n] = withLineBreaks(ini.get("Buttons", std::to_string(n), ""));
    return result;
}

// The hook runs only when the user did not choose to end the program.
LanguageLoadResult OpenLanguage() {
    LanguageLoadResult result = OpenLanguage(standardLanguageFile(), language(), menuModel());
    if (!result.endProgram && loadedHook()) loadedHook()();
    return result;
}

// Styles outside 1..4 change nothing. The current speech text is the default, so a key missing
// from the chosen section keeps what is already loaded.
void reloadSpeechStyle(const std::string& file, LanguageTable& table, int style) {
    if (style < 1 || style > 4) return;
    const LanguageIni ini(file);
    const std::string section = "Speak_Messages_" + std::to_string(style);
    for (int n = 0; n < LanguageTable::kRows; ++n) {
        const std::string& current = table.speakMessages(n);
        table.setCell(LanguageTable::SpeakMessages, n,
                      withLineBreaks(ini.get(section, std::to_string(n), current)));
    }
}

void reloadSpeechStyle(int style) {
    reloadSpeechStyle(standardLanguageFile(), language(), style);
}

void setLanguageLoadedHook(std::function<void()> hook) {
    loadedHook() = std::move(hook);
}

// True only for an existing regular file of at least one byte; a missing file or a failing size
// query gives false.
bool languageFileUsable(const std::string& file) {
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec) && std::filesystem::file_size(file, ec) > 0 &&
           !ec;
}

// Only shows the message and returns false; the caller decides what follows.
bool checkLanguageFile() {
    if (languageFileUsable(standardLanguageFile())) return true;
    prompts().show("Please make sure that exist a Standard.lng file.\r\nRename your Languagefile "
                   "to Standard.lng\r\nor you can reinstall " +
                       app().programName + " over Setup.",
                   "Language file failed", PromptButtons::Ok, PromptIcon::Critical);
    return false;
}

} // namespace ortavis::core
