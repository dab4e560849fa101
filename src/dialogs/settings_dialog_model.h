#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/ini_file.h"
#include "core/language.h"
#include "core/settings.h"
#include "core/settings_store.h"

namespace ortavis::dialogs {

// The kinds of editing controls; each is an array whose element number is the table index.
enum class ControlKind { Wert, Farb, Check, Options };

// One editing control of the dialog: where it sits and whether only the expert mode shows it.
struct LayoutEntry {
    ControlKind kind;
    int index;
    int tab;
    int frame;
    bool expert = false;
    int choiceButton = -1; // the "Auswählen..." button beside a Wert box (Button 20 to 24)
};

// The whole layout, tab by tab, frame by frame, in the order the controls appear.
std::span<const LayoutEntry> settingsLayout();
const LayoutEntry* layoutEntry(ControlKind kind, int index);

constexpr int kTabCount = 7;
constexpr int kExpertTab = 6;
constexpr int kHiddenFrame = 18; // a frame never shown (the second virtual port's switches)

// A frame: its number, the tab it sits on and its caption when the language file has none.
struct FrameInfo {
    int number;
    int tab;
    const char* caption;
};
std::span<const FrameInfo> settingsFrames();
// The built-in tab captions (tab number = index).
const char* defaultTabCaption(int tab);
// The built-in caption of a control (from the defaults' table), "" when none.
std::string defaultCaption(ControlKind kind, int index);

// What the window shows of one control.
struct ControlView {
    std::string caption;
    std::string help;
    bool visible = true;
    bool enabled = true;
    bool bold = false; // only the expert mode's own box
};

// Why OK was refused: the box, its tab, and the message for the user.
struct Refusal {
    int index;
    int tab;
    std::string message;
};

// A file the user should choose: what the window's file dialog needs.
struct FileChoice {
    enum class Kind { OpenFile, Folder } kind = Kind::OpenFile;
    int wertIndex = -1;
    std::string title;
    std::string folder; // where the dialog starts
    std::string preset; // file name preset
    std::string filter; // Qt filter text, "Sound (*.wav)"
};

// The rules of the settings dialog FEinst without a screen: the values of its controls, which
// controls show and are enabled, the dependency rules, the expert mode, number entry and the
// checks at OK. The window holds controls and forwards to it.
class SettingsDialogModel {
public:
    // The acceptance question of the traffic download (true: the user ticked the box and
    // pressed "Akzeptieren").
    using AcceptanceQuestion = std::function<bool()>;

    SettingsDialogModel() = default;

    // Loading steps 1 to 10: the controls take the tables' values, captions and help texts from
    // the language file (its "Options_" and "Help_" sections), the limits from the program INI.
    // languageFile may be null (built-in captions).
    void load(const core::SettingsTables& tables, const core::LanguageTable& language,
              const core::IniFile* languageFile, const core::WertLimits& limits);

    // Control values.
    const std::string& wert(int i) const;
    void setWert(int i, const std::string& text);
    std::uint32_t farbe(int i) const;
    void setFarbe(int i, std::uint32_t colour);
    bool check(int i) const;
    // A click on a check box: its dependency rule runs.
    void setCheck(int i, bool on);
    bool option(int i) const;
    // Selects option i; the others of its group are cleared.
    void selectOption(int i);

    const ControlView& view(ControlKind kind, int i) const;
    bool tabVisible(int tab) const;
    bool frameVisible(int frame) const;
    std::string tabCaption(int tab) const;
    std::string frameCaption(int frame) const;
    const std::string& dialogCaption() const { return m_caption; }
    bool expertMode() const { return check(kExpertModeBox); }
    bool dimmingTestVisible() const { return m_dimmingTest; }

    // Number entry: the box the scroll bar is bound to (-1 = none) and its range, Min the
    // element's maximum so that moving the bar up raises the value.
    struct ScrollBar {
        int bound = -1;
        bool enabled = false;
        double min = 0, max = 0, largeStep = 0, position = 0;
    };
    const ScrollBar& scrollBar() const { return m_scroll; }
    void focusWert(int i);
    // Moving the bar writes its position into the bound box.
    void scrollTo(double position);
    // Up (+1) and Down (-1) in a numeric box.
    void stepWert(int i, int delta);
    // The mouse wheel: the bar by its large step in the wheel's direction (+1 up).
    void wheel(int direction);

    // The file choices of Button 20 to 24 and SSound 222 to 225; none when the button has
    // nothing to choose for (Button 23 without a program box bound).
    std::optional<FileChoice> fileChoice(int button, const std::string& appDir) const;
    std::optional<FileChoice> soundChoice(int ssound) const;
    // The chosen file or folder goes into its box (Button 24 also checks box 118).
    void takeChoice(const FileChoice& choice, const std::string& chosen);

    // The acceptance question for check boxes 255 and 256; without one the boxes cannot be
    // switched on.
    void setAcceptanceQuestion(AcceptanceQuestion q) { m_accept = std::move(q); }
    // Whether a stored night skin file (Werte 50) exists; the window passes a file check.
    void setFileExists(std::function<bool(const std::string&)> exists) {
        m_exists = std::move(exists);
    }

    // OK and "Übernehmen": the first box whose text the table cannot take, or none.
    std::optional<Refusal> check(const core::LanguageTable& language) const;
    // The values to save (core::saveSettingsDialog): every control that exists. A file chosen
    // earlier that is gone by now is still saved as it stands (the program checks it at use).
    core::SettingsDialogValues values() const;
    // The file and folder boxes whose file is gone (the window notes each and saves anyway).
    std::vector<int> missingFiles(const std::function<bool(const std::string&)>& exists) const;
    // The table entries the opening itself set (expert mode resets) that "Schliessen" keeps.
    void applyOpeningResets(core::SettingsTables& tables) const;

    static constexpr int kExpertModeBox = 239;

private:
    void runDependency(int i);
    void applyExpertMode();
    void acceptanceClicked(int i, bool on);
    ControlView& viewOf(ControlKind kind, int i);
    void setEnabled(ControlKind kind, int i, bool on);
    void setVisible(ControlKind kind, int i, bool on);

    std::map<int, std::string> m_werte;
    std::map<int, std::uint32_t> m_farben;
    std::map<int, bool> m_check, m_options;
    std::map<std::pair<ControlKind, int>, ControlView> m_views;
    std::map<int, bool> m_frameVisible;
    std::map<int, std::string> m_frameCaptions, m_tabCaptions;
    std::array<bool, kTabCount> m_tabVisible{true, true, true, true, true, true, true};
    std::string m_caption;
    core::WertLimits m_limits;
    ScrollBar m_scroll;
    bool m_german = true;
    bool m_dimmingTest = false;
    bool m_tableCheck257 = false; // the setting Check 257, not the box
    bool m_tableCheck254 = false;
    std::map<int, bool> m_forcedOff; // table entries the expert rules switched off
    AcceptanceQuestion m_accept;
    std::function<bool(const std::string&)> m_exists;
};

// Formats a number for a Wert box after Up/Down: "0.0##" with a decimal separator, else "0".
std::string formatStepped(double value, bool hadSeparator, char separator);

} // namespace ortavis::dialogs
