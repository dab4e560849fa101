/*
 * Reads Touchmenu.ini into a TouchAppearance and checks the values as it goes. readTouchAppearance
 * takes the window-wide numbers, colours and the three free buttons once, through helpers that log
 * bad values with noteBad and then fall back to a default or clamp. TouchAppearance keeps the
 * parsed file so that style can read a control's own section later, on demand. activColor reads
 * the window's own section through style.
 */
#include "touch/touch_appearance.h"

#include <algorithm>
#include <filesystem>

#include "base/app_state.h"
#include "base/debug_log.h"
#include "base/text.h"

namespace ortavis::touch {

namespace {

// The window's own section: readTouchAppearance reads the window-wide keys from it, and activColor
// looks up its style.
constexpr const char* kWindowSection = "Touchscreen";

// One debug checkpoint per bad value, naming the section, the key, the raw text and what was used
// instead.
void noteBad(const std::string& section, const std::string& key, const std::string& value,
             const std::string& taken) {
    core::WriteDebug(section + " " + key + "=" + value,
                     " / Touchmenu.ini: bad value, " + taken + " taken");
}

// A decimal parse passed through core::wholeInRange; there is no value when the parse fails or
// that call gives none.
std::optional<int> wholeValue(const std::string& text) {
    auto d = core::parseDecimal(text);
    return d ? core::wholeInRange(*d) : std::nullopt;
}

// A whole number of the file within lo..hi: below or above is clamped, junk gives the default;
// each with one checkpoint.
int boundedValue(const core::IniFile& file, const std::string& section, const std::string& key,
                 int def, int lo, int hi, bool zeroIsDefault = false) {
    auto raw = file.value(section, key);
    // A missing or blank key keeps the default silently; only text that is present but unusable is
    // logged.
    if (!raw || core::trim(*raw).empty()) return def;
    auto v = wholeValue(*raw);
    // With zeroIsDefault, 0 or less is treated like junk: Fontsize=0 gives the default 20 with a
    // checkpoint, not the clamp to 1.
    if (!v || (zeroIsDefault && *v <= 0)) {
        noteBad(section, key, *raw, std::to_string(def));
        return def;
    }
    // Example for Transparency (0..255): 300 becomes 255 and is logged, while 200 is kept without
    // a note.
    const int clamped = std::clamp(*v, lo, hi);
    if (clamped != *v) noteBad(section, key, *raw, std::to_string(clamped));
    return clamped;
}

std::optional<std::uint32_t> colourValue(const core::IniFile& file, const std::string& section,
                                         const std::string& key) {
    auto raw = file.value(section, key);
    if (!raw) return std::nullopt;
    auto d = core::parseDecimal(*raw);
    // Only whole numbers from 0 to 16777215 pass; 12.5 or -1 are logged and give no value, so the
    // caller keeps its default.
    if (!d || *d < 0 || *d > 16777215 || *d != static_cast<double>(static_cast<long>(*d))) {
        noteBad(section, key, *raw, "default");
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*d);
}

std::optional<bool> flagValue(const core::IniFile& file, const std::string& section,
                              const std::string& key) {
    auto raw = file.value(section, key);
    if (!raw) return std::nullopt;
    const std::string v = core::toLower(core::trim(*raw));
    // Matching ignores case after trimming, so " True " and "WAHR" count as true.
    if (v == "1" || v == "-1" || v == "true" || v == "wahr") return true;
    if (v == "0" || v == "false" || v == "falsch") return false;
    noteBad(section, key, *raw, "default");
    return std::nullopt;
}

// Unlike boundedValue, this does not clamp: an out-of-range value is logged and dropped, which
// leaves the style key unset.
std::optional<int> intValue(const core::IniFile& file, const std::string& section,
                            const std::string& key, int lo, int hi) {
    auto raw = file.value(section, key);
    if (!raw) return std::nullopt;
    auto v = wholeValue(*raw);
    if (!v || *v < lo || *v > hi) {
        noteBad(section, key, *raw, "default");
        return std::nullopt;
    }
    return v;
}

FreeButton readFreeButton(const core::IniFile& file, const std::string& section) {
    FreeButton b;
    // A missing Function reads as "NO". Names are compared case-sensitively, so an unknown one,
    // "start" included, is logged and stays Function::No; an empty one stays No silently.
    const std::string function = core::trim(file.value(section, "Function").value_or("NO"));
    if (function == "SENDMESSAGE")
        b.function = FreeButton::Function::SendMessage;
    else if (function == "SENDKEYS")
        b.function = FreeButton::Function::SendKeys;
    else if (function == "START")
        b.function = FreeButton::Function::Start;
    else if (function != "NO" && !function.empty())
        noteBad(section, "Function", function, "NO");
    // KeyorValue and Program are kept untrimmed and unchecked.
    b.keyOrValue = file.value(section, "KeyorValue").value_or("");
    b.program = file.value(section, "Program").value_or("");
    // Only exactly "1" after trimming enables GoBack; any other text, "-1" included, reads as
    // false without a note.
    b.goBack = core::trim(file.value(section, "GoBack").value_or("")) == "1";
    return b;
}

} // namespace

std::string touchMenuIniPath() {
    return core::appPath("\\Touchmenu.ini");
}

TouchAppearance readTouchAppearance(const std::string& path) {
    TouchAppearance a;
    // When no file can be had, every default stays and iniActive stays false, so style later
    // answers nothing.
    auto file = core::cachedIniFile(path);
    if (!file) return a;
    a.file = *file;
    // A damaged file is still used: one checkpoint describes the damage, and the keys that could
    // be read are taken.
    if (file->damage().any())
        core::WriteDebug(file->damage().describe(),
                         " / Touchmenu.ini damaged, read as far as it goes");
    const std::string w = kWindowSection;
    a.transparency = boundedValue(*file, w, "Transparency", a.transparency, 0, 255);
    a.fontSize = boundedValue(*file, w, "Fontsize", a.fontSize, 1, 200, true);
    // Entrys, spelled as in the file, is clamped to 1..kMaxEntries; 0 or less gives the default
    // 12.
    a.entries = boundedValue(*file, w, "Entrys", a.entries, 1, TouchAppearance::kMaxEntries, true);
    a.iniActive = core::trim(file->value(w, "INIActive").value_or("0")) == "1";
    // The window's background colour is read only with INIActive=1, but T_SongText's fore colour
    // is read either way.
    if (a.iniActive)
        if (auto back = colourValue(*file, w, "BackColor")) a.backColor = *back;
    if (auto fore = colourValue(*file, "T_SongText", "ForeColor")) a.songForeColor = *fore;
    // Sections T_Extra1 to T_Extra3 fill freeButtons[0] to [2]; a missing section gives a button
    // with Function::No.
    for (int i = 0; i < 3; ++i)
        a.freeButtons[static_cast<std::size_t>(i)] =
            readFreeButton(*file, "T_Extra" + std::to_string(i + 1));
    return a;
}

std::optional<ControlStyle> TouchAppearance::style(const std::string& control) const {
    // Nothing is styled unless INIActive was on when the file was read, even if the control has a
    // section.
    if (!iniActive || !file.hasSection(control)) return std::nullopt;
    ControlStyle s;
    const std::string& c = control;
    // Keys absent from the section stay empty in the result, so the caller keeps the control's own
    // setting.
    if (auto v = file.value(c, "FontName"); v && !core::trim(*v).empty())
        s.fontName = core::trim(*v);
    if (auto v = intValue(file, c, "FontSize", 1, 200)) s.fontSize = *v;
    s.fontBold = flagValue(file, c, "FontBold");
    s.fontItalic = flagValue(file, c, "FontItalic");
    s.fontStrikethru = flagValue(file, c, "FontStrikethru");
    s.fontUnderline = flagValue(file, c, "FontUnderline");
    s.foreColor = colourValue(file, c, "ForeColor");
    s.backColor = colourValue(file, c, "BackColor");
    s.backStyle = intValue(file, c, "BackStyle", 0, 1);
    s.autoSize = flagValue(file, c, "AutoSize");
    s.visible = flagValue(file, c, "Visible");
    if (auto v = file.value(c, "ToolTipText")) s.toolTipText = *v;
    // Positions may go down to -10000; sizes start at 0.
    s.posTop = intValue(file, c, "PosTop", -10000, 10000);
    s.posLeft = intValue(file, c, "PosLeft", -10000, 10000);
    s.winWidth = intValue(file, c, "WinWidth", 0, 10000);
    s.winHeight = intValue(file, c, "WinHeight", 0, 10000);
    if (auto v = file.value(c, "Picture"); v && !core::trim(*v).empty()) {
        std::string picture = core::trim(*v);
        // A leading "#1" is replaced by the application path: "#1\pics\a.bmp" becomes
        // core::appPath("\pics\a.bmp").
        if (picture.rfind("#1", 0) == 0) picture = core::appPath(picture.substr(2));
        std::error_code ec;
        // A path that is not an existing regular file is logged and left unset; the error_code
        // overload keeps a failing check from throwing.
        if (std::filesystem::is_regular_file(picture, ec))
            s.picture = picture;
        else
            noteBad(c, "Picture", *v, "no picture");
    }
    s.activColor = colourValue(file, c, "ActivColor");
    return s;
}

std::uint32_t TouchAppearance::activColor() const {
    // This goes through style, so without INIActive or a Touchscreen section the default colour is
    // returned.
    if (auto s = style(kWindowSection); s && s->activColor) return *s->activColor;
    return kDefaultActivColor;
}

} // namespace ortavis::touch
