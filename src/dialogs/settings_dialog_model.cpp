/*
 * Models the settings dialog without a screen. Two constant tables drive it: the frames, and the
 * layout of every control with its kind, table index, tab, frame and expert flag. load() copies
 * the tables' values into one map per kind, keyed by table index, and reads captions and help
 * texts from the language INI into views keyed by (kind, index). It then runs the dependency rules
 * and the expert mode. After that the window routes clicks through the setters, number entry
 * through the ScrollBar state, and OK through check() and values(). load() replaces the whole
 * object, so callbacks and state set before it are lost.
 */
#include "dialogs/settings_dialog_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/debug_log.h"
#include "base/text.h"
#include "gps/formats.h"

namespace ortavis::dialogs {

using core::WertProblem;

namespace {

using K = ControlKind;

// clang-format off
// Tab 6 is the expert tab; frame 18 holds the second virtual port's switches, which this edition
// never shows.
constexpr FrameInfo kFrames[] = {
    {0, 0, "Allgemein"}, {1, 0, "Kilometerz\xe4hler"}, {2, 0, "Grafik Darstellung"},
    {3, 1, "H\xf6hen-/Geschwindigkeitsprofil"}, {4, 1, "GPS - Informationen"}, {5, 1, "Empfang"},
    {6, 1, "Koordinaten"},
    {7, 2, "Tacho"}, {8, 2, "Kompass"}, {9, 2, "Satellitenanzeige"},
    {10, 3, "GPS"}, {18, 3, "GPS-Splitter"}, {11, 3, "GPS-Tracking"}, {12, 3, "Staumeldungen"},
    {13, 4, "Kartenanzeige"}, {14, 4, "Garmin Karten"}, {15, 4, "Mini POI Anzeige"},
    {16, 5, "Sprachausgabe / Sound"}, {17, 5, "Spracheinstellungen"},
    {19, 5, "Lautst\xe4rkenanpassung"}, {20, 5, "Messungen"},
    {21, 6, "Bildschirmhelligkeit"}, {22, 6, "Alternativer Skin"},
    {23, 6, "externe Programme starten"}, {24, 6, "Diverses"},
};

// Indexed by tab number; load() uses these when the language file has no "Options_Tabs" entry, and
// tabCaption() uses them before any load.
constexpr const char* kTabCaptions[kTabCount] = {
    "Allgemein", "Anzeige", "Instrumente", "GPS", "Karte", "Sprache / Sound", "Experte",
};

constexpr bool X = true; // shown in the expert mode only

// Each entry is kind, table index, tab, frame, then optionally the expert flag and the choice
// button. Several indexes appear under two kinds (Check 213 and Wert 213); they stay apart because
// values live in per-kind maps and views are keyed by the pair. The order matters: check() refuses
// the first bad Wert box in this order, and load() runs the dependency rules in this order.
constexpr LayoutEntry kLayout[] = {
    // Tab 0
    {K::Check, 239, 0, 0}, {K::Check, 201, 0, 0}, {K::Check, 212, 0, 0}, {K::Check, 213, 0, 0},
    {K::Wert, 213, 0, 0}, {K::Check, 151, 0, 0}, {K::Check, 214, 0, 0},
    {K::Check, 220, 0, 0}, {K::Check, 221, 0, 0}, {K::Check, 233, 0, 0}, {K::Check, 203, 0, 0},
    {K::Check, 204, 0, 0}, {K::Check, 240, 0, 0}, {K::Check, 241, 0, 0}, {K::Check, 243, 0, 0},
    {K::Check, 244, 0, 0}, {K::Check, 249, 0, 0}, {K::Check, 251, 0, 0}, {K::Check, 252, 0, 0},
    {K::Check, 150, 0, 0},
    {K::Options, 210, 0, 1}, {K::Options, 211, 0, 1}, {K::Options, 212, 0, 1},
    {K::Options, 213, 0, 1}, {K::Wert, 200, 0, 1}, {K::Wert, 202, 0, 1}, {K::Wert, 220, 0, 1, X},
    {K::Options, 200, 0, 2}, {K::Options, 201, 0, 2}, {K::Options, 202, 0, 2},
    // Tab 1
    {K::Check, 0, 1, 3}, {K::Check, 1, 1, 3}, {K::Wert, 0, 1, 3}, {K::Farb, 0, 1, 3},
    {K::Check, 2, 1, 3}, {K::Check, 3, 1, 3}, {K::Wert, 1, 1, 3}, {K::Farb, 1, 1, 3},
    {K::Check, 4, 1, 3}, {K::Check, 5, 1, 3}, {K::Wert, 2, 1, 3},
    {K::Options, 0, 1, 3}, {K::Options, 1, 1, 3}, {K::Options, 2, 1, 3},
    {K::Check, 40, 1, 4}, {K::Check, 39, 1, 4}, {K::Check, 41, 1, 4}, {K::Check, 42, 1, 4},
    {K::Check, 43, 1, 4}, {K::Check, 44, 1, 4}, {K::Check, 45, 1, 4}, {K::Check, 46, 1, 4},
    {K::Check, 48, 1, 4}, {K::Check, 49, 1, 4}, {K::Check, 50, 1, 4}, {K::Check, 51, 1, 4},
    {K::Check, 20, 1, 4}, {K::Check, 21, 1, 4}, {K::Check, 38, 1, 4},
    {K::Check, 30, 1, 5}, {K::Check, 47, 1, 5}, {K::Options, 10, 1, 5}, {K::Options, 11, 1, 5},
    {K::Check, 35, 1, 6}, {K::Check, 36, 1, 6}, {K::Options, 15, 1, 6}, {K::Options, 16, 1, 6},
    {K::Options, 17, 1, 6}, {K::Options, 18, 1, 6},
    // Tab 2
    {K::Check, 60, 2, 7}, {K::Check, 61, 2, 7}, {K::Check, 62, 2, 7}, {K::Check, 63, 2, 7},
    {K::Check, 64, 2, 7}, {K::Wert, 10, 2, 7}, {K::Wert, 11, 2, 7}, {K::Wert, 12, 2, 7},
    {K::Farb, 5, 2, 7}, {K::Farb, 6, 2, 7}, {K::Wert, 205, 2, 7}, {K::Wert, 206, 2, 7},
    {K::Wert, 207, 2, 7}, {K::Wert, 13, 2, 7, X}, {K::Wert, 14, 2, 7, X}, {K::Wert, 15, 2, 7, X},
    {K::Wert, 16, 2, 7, X},
    {K::Check, 65, 2, 8}, {K::Check, 66, 2, 8}, {K::Check, 67, 2, 8}, {K::Options, 25, 2, 8},
    {K::Options, 26, 2, 8}, {K::Wert, 20, 2, 8}, {K::Wert, 21, 2, 8}, {K::Farb, 8, 2, 8},
    {K::Check, 70, 2, 9}, {K::Check, 71, 2, 9}, {K::Check, 72, 2, 9}, {K::Options, 30, 2, 9},
    {K::Options, 31, 2, 9}, {K::Farb, 10, 2, 9}, {K::Farb, 11, 2, 9},
    // Tab 3
    {K::Check, 200, 3, 10}, {K::Wert, 210, 3, 10}, {K::Wert, 211, 3, 10}, {K::Check, 202, 3, 10},
    {K::Check, 209, 3, 10}, {K::Check, 210, 3, 10}, {K::Check, 211, 3, 10},
    {K::Wert, 214, 3, 10}, {K::Wert, 215, 3, 10},
    {K::Check, 215, 3, 18}, {K::Check, 216, 3, 18},
    {K::Wert, 256, 3, 11}, {K::Wert, 257, 3, 11}, {K::Wert, 258, 3, 11}, {K::Check, 155, 3, 11},
    {K::Check, 156, 3, 11}, {K::Wert, 260, 3, 11}, {K::Wert, 157, 3, 11}, {K::Farb, 20, 3, 11},
    {K::Check, 217, 3, 12}, {K::Check, 218, 3, 12}, {K::Check, 219, 3, 12},
    {K::Check, 247, 3, 12}, {K::Check, 248, 3, 12}, {K::Wert, 249, 3, 12}, {K::Wert, 244, 3, 12},
    {K::Wert, 245, 3, 12}, {K::Farb, 12, 3, 12}, {K::Farb, 13, 3, 12}, {K::Farb, 14, 3, 12},
    {K::Farb, 15, 3, 12}, {K::Check, 255, 3, 12, X}, {K::Wert, 255, 3, 12, X},
    {K::Check, 256, 3, 12, X}, {K::Check, 257, 3, 12, X},
    // Tab 4
    {K::Check, 101, 4, 13}, {K::Check, 102, 4, 13}, {K::Check, 103, 4, 13},
    {K::Check, 105, 4, 13}, {K::Check, 106, 4, 13}, {K::Check, 107, 4, 13},
    {K::Check, 110, 4, 13}, {K::Check, 111, 4, 13}, {K::Wert, 101, 4, 13}, {K::Wert, 104, 4, 13},
    {K::Wert, 102, 4, 13}, {K::Wert, 105, 4, 13}, {K::Wert, 103, 4, 13}, {K::Wert, 106, 4, 13},
    {K::Check, 115, 4, 13}, {K::Check, 116, 4, 13},
    {K::Check, 118, 4, 14}, {K::Check, 119, 4, 14}, {K::Check, 120, 4, 14},
    {K::Check, 121, 4, 14}, {K::Wert, 120, 4, 14, false, 24},
    {K::Options, 150, 4, 15}, {K::Options, 151, 4, 15}, {K::Options, 152, 4, 15},
    {K::Wert, 150, 4, 15}, {K::Wert, 151, 4, 15, false, 20}, {K::Farb, 150, 4, 15},
    {K::Farb, 151, 4, 15}, {K::Wert, 29, 4, 15, X},
    // Tab 5
    {K::Check, 222, 5, 16}, {K::Check, 223, 5, 16}, {K::Check, 224, 5, 16},
    {K::Check, 225, 5, 16}, {K::Check, 226, 5, 16}, {K::Check, 227, 5, 16},
    {K::Check, 228, 5, 16}, {K::Check, 229, 5, 16},
    {K::Options, 203, 5, 16}, {K::Options, 204, 5, 16}, {K::Options, 205, 5, 16},
    {K::Options, 206, 5, 16}, {K::Options, 208, 5, 16},
    {K::Wert, 222, 5, 16}, {K::Wert, 223, 5, 16}, {K::Wert, 224, 5, 16}, {K::Wert, 225, 5, 16},
    {K::Check, 245, 5, 17}, {K::Check, 246, 5, 17}, {K::Wert, 219, 5, 17}, {K::Check, 238, 5, 17},
    {K::Wert, 221, 5, 17}, {K::Wert, 237, 5, 17}, {K::Wert, 238, 5, 17}, {K::Wert, 239, 5, 17},
    {K::Check, 205, 5, 19}, {K::Wert, 230, 5, 19}, {K::Wert, 231, 5, 19}, {K::Wert, 232, 5, 19},
    {K::Wert, 233, 5, 19}, {K::Wert, 234, 5, 19}, {K::Wert, 235, 5, 19}, {K::Wert, 236, 5, 19},
    {K::Check, 230, 5, 20}, {K::Check, 231, 5, 20}, {K::Check, 232, 5, 20},
    {K::Check, 234, 5, 20}, {K::Check, 235, 5, 20}, {K::Options, 215, 5, 20},
    {K::Options, 216, 5, 20}, {K::Options, 217, 5, 20}, {K::Wert, 218, 5, 20},
    {K::Wert, 227, 5, 20}, {K::Wert, 226, 5, 20}, {K::Wert, 228, 5, 20}, {K::Wert, 229, 5, 20},
    // Tab 6 (expert)
    {K::Check, 207, 6, 21}, {K::Wert, 240, 6, 21}, {K::Wert, 241, 6, 21}, {K::Check, 208, 6, 21},
    {K::Check, 236, 6, 21}, {K::Wert, 242, 6, 21, X}, {K::Wert, 30, 6, 21, X},
    {K::Wert, 50, 6, 21, false, 22}, {K::Check, 80, 6, 21},
    {K::Wert, 250, 6, 22, false, 21},
    {K::Wert, 251, 6, 23, false, 23}, {K::Options, 220, 6, 23}, {K::Options, 221, 6, 23},
    {K::Options, 222, 6, 23},
    {K::Wert, 252, 6, 23, false, 23}, {K::Options, 223, 6, 23}, {K::Options, 224, 6, 23},
    {K::Options, 225, 6, 23},
    {K::Wert, 253, 6, 23, false, 23}, {K::Options, 226, 6, 23}, {K::Options, 227, 6, 23},
    {K::Options, 228, 6, 23},
    {K::Wert, 254, 6, 23, false, 23}, {K::Options, 229, 6, 23}, {K::Options, 230, 6, 23},
    {K::Options, 231, 6, 23},
    {K::Check, 140, 6, 24}, {K::Check, 145, 6, 24}, {K::Check, 250, 6, 24, X},
    {K::Check, 253, 6, 24, X}, {K::Check, 254, 6, 24, X},
};
// clang-format on

const char* sectionSuffix(ControlKind kind) {
    // Gives the section name suffix for a kind. For example, a Wert control's caption is looked up
    // in "Options_Values" and its help in "Help_Values".
    switch (kind) {
    case K::Wert:
        return "Values";
    case K::Farb:
        return "Colors";
    case K::Check:
        return "Check";
    case K::Options:
        return "Options";
    }
    // Reached only for a value outside the four enumerators.
    return "";
}

// The language's line breaks ("µ") and the placeholders of the help texts.
std::string helpText(const std::string& raw) {
    // Builds the text byte by byte, then passes the result through gps::FillTemplate.
    std::string out;
    for (char c : raw)
        if (c == '\xb5')
            out += "\r\n";
        else
            out += c;
    // The marker has already been replaced here, so a "\r\n" never reaches FillTemplate.
    return gps::FillTemplate(out);
}

// Folds the three "no entry" cases into nullopt so callers can use value_or with a built-in
// default: no language file, no key, or the literal text "NULL".
std::optional<std::string> fileValue(const core::IniFile* file, const std::string& section,
                                     int key) {
    if (!file) return std::nullopt;
    auto v = file->value(section, std::to_string(key));
    if (!v || *v == "NULL") return std::nullopt;
    return v;
}

// Either '.' or ',' counts, so "2,5" and "2.5" both mark a box as decimal for stepWert.
bool hasDecimalSeparator(const std::string& text) {
    return text.find_first_of(".,") != std::string::npos;
}

} // namespace

// A view over the static array, valid for the whole program run.
std::span<const LayoutEntry> settingsLayout() {
    return kLayout;
}

// Linear search in layout order; the first entry with both kind and index wins, and nullptr comes
// back when none matches.
const LayoutEntry* layoutEntry(ControlKind kind, int index) {
    for (const LayoutEntry& e : kLayout)
        if (e.kind == kind && e.index == index) return &e;
    return nullptr;
}

// Frames in tab order; frame 18 sits between 10 and 11 on tab 3.
std::span<const FrameInfo> settingsFrames() {
    return kFrames;
}

const char* defaultTabCaption(int tab) {
    // Any tab outside 0..6 gets an empty caption rather than an out-of-range read.
    return tab >= 0 && tab < kTabCount ? kTabCaptions[tab] : "";
}

// The names follow the enum's order, Wert, Farb, Check, Options. For example, (Check, 239) becomes
// "Check 239".
std::string defaultCaption(ControlKind kind, int index) {
    static const char* names[] = {"Werte", "Farben", "Check", "Options"};
    return std::string(names[static_cast<int>(kind)]) + " " + std::to_string(index);
}

// Worked examples: with no separator, 6.0 becomes "6" via %.0f. With ',' as separator, 3.5 goes
// "3.500" → "3.50" → "3.5" → "3,5", and 3.0 goes "3.000" → "3.00" → "3.0" → "3,0".
std::string formatStepped(double value, bool hadSeparator, char separator) {
    char buf[64];
    if (!hadSeparator) {
        std::snprintf(buf, sizeof buf, "%.0f", value);
        return buf;
    }
    // "0.0##": one decimal at least, three at most.
    std::snprintf(buf, sizeof buf, "%.3f", value);
    // The trimming stops once the character before the last is '.', which keeps at least one
    // decimal.
    std::string s = buf;
    while (s.size() > 2 && s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
    // printf always writes '.', so the caller's separator is swapped in afterwards.
    if (auto dot = s.find('.'); dot != std::string::npos) s[dot] = separator;
    return s;
}

// ---- loading --------------------------------------------------------------------------------

void SettingsDialogModel::load(const core::SettingsTables& t, const core::LanguageTable& language,
                               const core::IniFile* lng, const core::WertLimits& limits) {
    *this = SettingsDialogModel{};
    // Keeps the limits for focusWert and check(); only the limits, language flag and two table
    // checks survive beyond loading.
    m_limits = limits;
    m_german = language.isGerman();
    // Table values, not box values: these decide the acceptance and the visibility of box 256
    // later, whatever the user clicks.
    m_tableCheck257 = t.checkOn(257);
    m_tableCheck254 = t.checkOn(254);
    // An older language file without the dialog's sections: the controls keep their names.
    if (!lng || !lng->hasSection("Options_Check"))
        core::debugCheckpoint(" / Settings dialog: no Options_ sections in the language file");

    // This loop creates a view for every layout entry through viewOf. setEnabled and setVisible
    // touch only existing views, so every later rule depends on this pass running first.
    for (const LayoutEntry& e : kLayout) {
        ControlView& v = viewOf(e.kind, e.index);
        const std::string suffix = sectionSuffix(e.kind);
        v.caption =
            fileValue(lng, "Options_" + suffix, e.index).value_or(defaultCaption(e.kind, e.index));
        // Without a help entry, help stays empty.
        if (auto help = fileValue(lng, "Help_" + suffix, e.index)) v.help = helpText(*help);
        // Expert-only controls start hidden; applyExpertMode at the end shows them when box 239 is
        // on.
        v.visible = !e.expert;
        switch (e.kind) {
        case K::Wert:
            // Only indexes in the layout get a map entry, so the setters later ignore any other
            // index.
            m_werte[e.index] = t.wert(e.index);
            break;
        case K::Farb:
            // An empty table colour keeps the label's own background (black).
            m_farben[e.index] = t.farbeText(e.index).empty() ? 0 : t.farbe(e.index);
            break;
        case K::Check:
            m_check[e.index] = t.checkOn(e.index);
            break;
        case K::Options:
            m_options[e.index] = t.option(e.index);
            break;
        }
    }

    // 3. Speech styles: the language names them; a style it lacks is hidden.
    int found = 0;
    // Styles 1 to 4 are Options 203 to 206; a missing or "NULL" profile name counts as "X".
    for (int s = 1; s <= 4; ++s) {
        std::string name =
            lng ? lng->value("Speak_Messages_" + std::to_string(s), "Profil").value_or("X") : "X";
        if (name == "NULL") name = "X";
        ControlView& v = viewOf(K::Options, 202 + s);
        if (name == "X") {
            v.visible = false;
        } else {
            v.visible = true;
            v.caption = name;
            found = s;
        }
    }
    // found holds the highest style number present. For example, with styles 1 and 2 named, found
    // is 2 and Options 208 shows; with only style 1, it stays hidden.
    viewOf(K::Options, 208).visible = found > 1;

    // 4. Navigation by speech exists in German only.
    if (!m_german) viewOf(K::Check, 228).visible = false;
    // No quick start screen in this edition.
    viewOf(K::Check, 150).visible = false;

    // 7. The dependency rules once.
    for (const LayoutEntry& e : kLayout)
        if (e.kind == K::Check && e.index != 255 && e.index != 256) runDependency(e.index);
    // 255 only enables its box; the acceptance question waits for a click.
    setEnabled(K::Wert, 255, check(255) && m_tableCheck257);

    // 9. Frames and tabs.
    for (const FrameInfo& f : kFrames) {
        // Every frame is visible except frame 18.
        m_frameVisible[f.number] = f.number != kHiddenFrame;
        m_frameCaptions[f.number] = fileValue(lng, "Options_Frames", f.number).value_or(f.caption);
    }
    // Captions come from "Options_Tabs", keyed by tab number, or fall back to the built-in ones.
    for (int tab = 0; tab < kTabCount; ++tab)
        m_tabCaptions[tab] = fileValue(lng, "Options_Tabs", tab).value_or(kTabCaptions[tab]);
    // The dialog title starts as the first tab's caption.
    m_caption = m_tabCaptions[0];
    // Load leaves no box bound to the bar (bound -1), so scrollTo and wheel do nothing until
    // focusWert.
    m_scroll = ScrollBar{};
    // Runs last so the forced-off boxes override whatever the tables and the dependency pass gave
    // them.
    applyExpertMode();
}

// ---- values ---------------------------------------------------------------------------------

namespace {
// wert() returns a reference, so an index without a box needs a lasting empty string to point at.
const std::string kEmpty;
} // namespace

const std::string& SettingsDialogModel::wert(int i) const {
    auto it = m_werte.find(i);
    return it == m_werte.end() ? kEmpty : it->second;
}

// Changes only boxes that load() created; any other index is ignored.
void SettingsDialogModel::setWert(int i, const std::string& text) {
    auto it = m_werte.find(i);
    if (it == m_werte.end()) return;
    it->second = text;
    // The night skin's box decides whether it can load by itself.
    if (i == 50) {
        // All three must hold: a file check set, a nonblank text and an existing file. Otherwise
        // box 80 is disabled and unchecked.
        const bool exists = m_exists && !core::trim(text).empty() && m_exists(text);
        setEnabled(K::Check, 80, exists);
        if (!exists) m_check[80] = false;
    }
}

std::uint32_t SettingsDialogModel::farbe(int i) const {
    auto it = m_farben.find(i);
    return it == m_farben.end() ? 0 : it->second;
}

void SettingsDialogModel::setFarbe(int i, std::uint32_t colour) {
    // Keeps only the low 24 bits, so 0xFF123456 is stored as 0x123456.
    if (auto it = m_farben.find(i); it != m_farben.end()) it->second = colour & 0xFFFFFF;
}

bool SettingsDialogModel::check(int i) const {
    auto it = m_check.find(i);
    return it != m_check.end() && it->second;
}

// Ignored for an index the layout has no check box for.
void SettingsDialogModel::setCheck(int i, bool on) {
    auto it = m_check.find(i);
    if (it == m_check.end()) return;
    const bool before = it->second;
    it->second = on;
    // Boxes 255 and 256 go to the acceptance rules only when their state actually changes; other
    // boxes run their dependency rule even when re-set to the same state.
    if ((i == 255 || i == 256) && on != before) {
        acceptanceClicked(i, on);
        return;
    }
    runDependency(i);
}

bool SettingsDialogModel::option(int i) const {
    auto it = m_options.find(i);
    return it != m_options.end() && it->second;
}

// A no-op for options the model does not hold. Otherwise it clears every loaded member of the
// group core::optionGroupOf returns, then sets i, so exactly one in the group stays on. Without a
// group, only i is set.
void SettingsDialogModel::selectOption(int i) {
    if (!m_options.count(i)) return;
    if (const std::vector<int>* group = core::optionGroupOf(i))
        for (int member : *group)
            if (m_options.count(member)) m_options[member] = false;
    m_options[i] = true;
}

// operator[] creates a default view when none exists; only load and rules that need a view created
// go through here.
ControlView& SettingsDialogModel::viewOf(ControlKind kind, int i) {
    return m_views[{kind, i}];
}

const ControlView& SettingsDialogModel::view(ControlKind kind, int i) const {
    // Unknown controls read as hidden and disabled with empty texts.
    static const ControlView kNone{"", "", false, false, false};
    auto it = m_views.find({kind, i});
    return it == m_views.end() ? kNone : it->second;
}

// Does nothing for a control that has no view.
void SettingsDialogModel::setEnabled(ControlKind kind, int i, bool on) {
    if (auto it = m_views.find({kind, i}); it != m_views.end()) it->second.enabled = on;
}

void SettingsDialogModel::setVisible(ControlKind kind, int i, bool on) {
    if (auto it = m_views.find({kind, i}); it != m_views.end()) it->second.visible = on;
}

bool SettingsDialogModel::tabVisible(int tab) const {
    return tab >= 0 && tab < kTabCount && m_tabVisible[tab];
}

bool SettingsDialogModel::frameVisible(int frame) const {
    auto it = m_frameVisible.find(frame);
    return it != m_frameVisible.end() && it->second;
}

std::string SettingsDialogModel::tabCaption(int tab) const {
    auto it = m_tabCaptions.find(tab);
    return it == m_tabCaptions.end() ? defaultTabCaption(tab) : it->second;
}

std::string SettingsDialogModel::frameCaption(int frame) const {
    auto it = m_frameCaptions.find(frame);
    return it == m_frameCaptions.end() ? std::string() : it->second;
}

// ---- dependency rules -----------------------------------------------------------------------

void SettingsDialogModel::runDependency(int i) {
    // Each rule reads the box's current state. Most enable the next one or two boxes while this
    // one is on; for example, Check 65 on enables Checks 66 and 67.
    const bool on = check(i);
    switch (i) {
    case 0:
    case 2:
    case 35:
    case 48:
    case 60:
    case 110:
    case 150:
    case 155:
    case 245:
        setEnabled(K::Check, i + 1, on);
        break;
    case 40:
        setEnabled(K::Check, 39, on);
        break;
    case 65:
    case 70:
    case 101:
    case 105:
        setEnabled(K::Check, i + 1, on);
        setEnabled(K::Check, i + 2, on);
        break;
    case 72:
        setEnabled(K::Options, 30, on);
        setEnabled(K::Options, 31, on);
        break;
    case 156:
        setEnabled(K::Wert, 260, on);
        break;
    // Inverted: Check 200 on disables Werte 210 and 211.
    case 200:
        setEnabled(K::Wert, 210, !on);
        setEnabled(K::Wert, 211, !on);
        break;
    case 201:
        setEnabled(K::Check, 212, on);
        break;
    case 206:
        setEnabled(K::Check, 238, on);
        break;
    case 230:
        for (int o : {215, 216, 217}) setEnabled(K::Options, o, on);
        break;
    case 236:
        // Box 236 on binds the bar to Werte 242 for the dimming test; off unbinds the bar
        // entirely.
        m_dimmingTest = on;
        if (on)
            focusWert(242);
        else
            m_scroll = ScrollBar{};
        break;
    case kExpertModeBox:
        applyExpertMode();
        break;
    // Switching 247 off also clears 248's value, not just its enabled state.
    case 247:
        setEnabled(K::Check, 248, on);
        setEnabled(K::Wert, 249, on);
        if (!on) m_check[248] = false;
        break;
    default:
        break;
    }
}

// Switching on asks the question only while acceptance is unknown: neither the table's Check 257
// nor the box. Accepting sets box 257 for the rest of the session. Switching one box off while the
// other is already off clears 257 again, so the next switch-on asks once more.
void SettingsDialogModel::acceptanceClicked(int i, bool on) {
    if (on) {
        // The notice comes once: until the user has accepted it, switching on needs the answer.
        if (!m_tableCheck257 && !check(257)) {
            // Without a question set, the answer counts as declined.
            const bool accepted = m_accept && m_accept();
            if (accepted) {
                m_check[257] = true;
            } else {
                // "Ablehnen" only switches both off again; the user's POIs and touch operation
                // stay as they are.
                m_check[255] = false;
                m_check[256] = false;
            }
        }
    } else {
        const int other = i == 255 ? 256 : 255;
        if (!check(other)) m_check[257] = false;
    }
    // Werte 255 is enabled only while box 255 is on and acceptance is known, either from the table
    // or from this session.
    setEnabled(K::Wert, 255, check(255) && (check(257) || m_tableCheck257));
}

void SettingsDialogModel::applyExpertMode() {
    // Runs at load and on every click of box 239, so the forced resets below are applied again
    // each time.
    const bool expert = check(kExpertModeBox);
    m_tabVisible[kExpertTab] = expert;
    viewOf(K::Check, kExpertModeBox).bold = !expert;
    for (const LayoutEntry& e : kLayout)
        if (e.expert) setVisible(e.kind, e.index, expert);
    // Whatever the mode: the second virtual port's switches are gone.
    for (int i : {215, 216}) {
        setVisible(K::Check, i, false);
        m_check[i] = false;
        // m_forcedOff records every reset so applyOpeningResets can write it into the tables.
        m_forcedOff[i] = true;
    }
    m_frameVisible[kHiddenFrame] = false;
    // Box 256 exists only when the table's Check 254 is on.
    if (!m_tableCheck254) {
        setVisible(K::Check, 256, false);
        m_check[256] = false;
        m_forcedOff[256] = true;
    }
    if (!m_german) {
        setVisible(K::Check, 255, false);
        setVisible(K::Wert, 255, false);
        m_check[255] = false;
        m_forcedOff[255] = true;
        setVisible(K::Check, 256, false);
        m_check[256] = false;
        m_forcedOff[256] = true;
    }
}

// Writes false into the tables for every index an expert rule switched off.
void SettingsDialogModel::applyOpeningResets(core::SettingsTables& t) const {
    for (const auto& [index, off] : m_forcedOff)
        if (off) t.setCheck(index, false);
}

// ---- number entry ---------------------------------------------------------------------------

void SettingsDialogModel::focusWert(int i) {
    // Only boxes that exist can be bound.
    if (!m_werte.count(i)) return;
    const auto [lo, hi] = m_limits.of(i);
    m_scroll.bound = i;
    // Min gets the upper limit so the bar's top is the maximum. For example, limits 0..100 give
    // min 100, max 0 and largeStep 5.
    m_scroll.min = hi;
    m_scroll.max = lo;
    m_scroll.largeStep = (hi - lo) / 20;
    // A box that is not a number starts the bar at 0.
    m_scroll.position = core::parseDecimal(wert(i)).value_or(0);
    m_scroll.enabled = true;
}

void SettingsDialogModel::scrollTo(double position) {
    // Needs a bound box, as set by focusWert.
    if (m_scroll.bound < 0) return;
    // Min and max are swapped in focusWert, so the clamp range is rebuilt from both.
    const double lo = std::min(m_scroll.min, m_scroll.max);
    const double hi = std::max(m_scroll.min, m_scroll.max);
    m_scroll.position = std::clamp(position, lo, hi);
    // The box receives a whole number with no separator. For example, 150 on a 0..100 bar clamps
    // to 100 and the box reads "100".
    setWert(m_scroll.bound, formatStepped(m_scroll.position, false, ','));
}

// Nothing happens when the box text is not a number.
void SettingsDialogModel::stepWert(int i, int delta) {
    auto n = core::parseDecimal(wert(i));
    if (!n) return;
    const double value = *n + delta;
    const std::string& text = wert(i);
    // The box keeps its own separator. For example, "2,5" stepped by +1 gives "3,5", and "7"
    // stepped by -1 gives "6".
    const char separator = text.find(',') != std::string::npos ? ',' : '.';
    setWert(i, formatStepped(value, hasDecimalSeparator(text), separator));
    // The box itself is not clamped; only the bar's position follows, and only while the new value
    // lies inside its range.
    if (m_scroll.bound == i && value >= std::min(m_scroll.min, m_scroll.max) &&
        value <= std::max(m_scroll.min, m_scroll.max))
        m_scroll.position = value;
}

void SettingsDialogModel::wheel(int direction) {
    // Needs focusWert to have run; load leaves enabled false.
    if (m_scroll.bound < 0 || !m_scroll.enabled) return;
    // One notch moves the bar by largeStep, a twentieth of the range, and scrollTo clamps and
    // writes the box.
    scrollTo(m_scroll.position + m_scroll.largeStep * (direction > 0 ? 1 : -1));
}

// ---- file choices ---------------------------------------------------------------------------

std::optional<FileChoice> SettingsDialogModel::fileChoice(int button,
                                                          const std::string& appDir) const {
    FileChoice c;
    switch (button) {
    case 20:
        c.wertIndex = 151;
        c.folder = appDir + "/Design/MiniPOI";
        c.filter = "Picture (*.jpg *.png *.bmp *.gif)";
        break;
    case 21:
    case 22:
        // Button 21 chooses the alternative skin (Werte 250) and Button 22 the night skin (Werte
        // 50), both starting in the Design folder.
        c.wertIndex = button == 21 ? 250 : 50;
        c.folder = appDir + "/Design";
        c.filter = "Skin (*.vmd *.VMD)";
        break;
    case 23: {
        // Button 23 serves whichever program box (251 to 254) the bar was last bound to by
        // focusWert; otherwise there is nothing to choose.
        const int bound = m_scroll.bound;
        if (bound < 251 || bound > 254) return std::nullopt;
        c.wertIndex = bound;
        // The program part of the command line: the text up to a "/" option.
        const std::string& text = wert(bound);
        // For example, "prog.exe /min" gives "prog.exe". Without " /", find returns npos and the
        // whole text is taken.
        c.preset = core::trim(text.substr(0, text.find(" /")));
        c.filter = "Programme (*)";
        break;
    }
    case 24:
        c.kind = FileChoice::Kind::Folder;
        c.wertIndex = 120;
        c.title = "Garmin Folder";
        c.preset = wert(120);
        break;
    default:
        return std::nullopt;
    }
    // File choices with no preset start from the box's current text; the folder choice already
    // preset Werte 120 above.
    if (c.preset.empty() && c.kind == FileChoice::Kind::OpenFile) c.preset = wert(c.wertIndex);
    return c;
}

std::optional<FileChoice> SettingsDialogModel::soundChoice(int ssound) const {
    // Only sound boxes 222 to 225 have a choice.
    if (ssound < 222 || ssound > 225) return std::nullopt;
    FileChoice c;
    c.wertIndex = ssound;
    c.preset = wert(ssound);
    c.filter = "Soundfile (*.wav)";
    return c;
}

void SettingsDialogModel::takeChoice(const FileChoice& choice, const std::string& chosen) {
    // An empty result means the file dialog was cancelled, and the box is left unchanged.
    if (chosen.empty()) return; // cancelled
    setWert(choice.wertIndex, chosen);
    // This goes through setCheck so box 118's dependency rule runs as for a click.
    if (choice.wertIndex == 120) setCheck(118, true);
}

// ---- OK ---------------------------------------------------------------------------------------

std::optional<Refusal> SettingsDialogModel::check(const core::LanguageTable& language) const {
    // Only Wert boxes are checked, in layout order; the first problem found is returned with its
    // box and tab.
    for (const LayoutEntry& e : kLayout) {
        if (e.kind != K::Wert) continue;
        const ControlView& v = view(K::Wert, e.index);
        const std::string& text = wert(e.index);
        auto problem = core::checkWert(e.index, text, m_limits);
        if (!problem) continue;
        // A box the user cannot see and did not touch keeps what the table holds.
        if (!v.visible) continue;
        std::string message;
        // Long texts are cut for the message. For example, 50 characters show as the first 40
        // followed by "...".
        const std::string shown = text.size() > 40 ? text.substr(0, 40) + "..." : text;
        switch (*problem) {
        case WertProblem::OutOfRange: {
            const auto [lo, hi] = m_limits.of(e.index);
            message = gps::FillTemplate(language.messages(40), v.caption, shown,
                                        gps::plainNumber(lo), gps::plainNumber(hi));
            break;
        }
        case WertProblem::NotANumber:
            message = gps::FillTemplate(language.messages(41), v.caption, shown);
            break;
        case WertProblem::TooLong:
        case WertProblem::ControlCharacter:
            message = gps::FillTemplate(language.messages(42), v.caption,
                                        std::to_string(core::kWertTextMax));
            break;
        }
        // The tab comes from the layout entry, so the window can switch to the refused box.
        return Refusal{e.index, e.tab, message};
    }
    return std::nullopt;
}

std::vector<int>
SettingsDialogModel::missingFiles(const std::function<bool(const std::string&)>& exists) const {
    std::vector<int> gone;
    // For the program boxes 251 to 254, only the part before " /" is the file; blank boxes are
    // never reported.
    for (int i : {50, 120, 151, 222, 223, 224, 225, 250, 251, 252, 253, 254}) {
        std::string text = core::trim(wert(i));
        if (i >= 251) text = core::trim(text.substr(0, text.find(" /")));
        if (!text.empty() && !exists(text)) gone.push_back(i);
    }
    return gone;
}

core::SettingsDialogValues SettingsDialogModel::values() const {
    core::SettingsDialogValues v;
    // Exports every control the layout created, visible or not; check boxes become On or Off.
    for (const auto& [i, text] : m_werte) v.werte[i] = text;
    for (const auto& [i, colour] : m_farben) v.farben[i] = colour;
    for (const auto& [i, on] : m_check)
        v.check[i] = on ? core::CheckState::On : core::CheckState::Off;
    for (const auto& [i, on] : m_options) v.options[i] = on;
    return v;
}

} // namespace ortavis::dialogs
