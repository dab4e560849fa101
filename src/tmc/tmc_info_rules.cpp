/*
 * Builds the shown form of the traffic message list and the helpers around it. TmcInfoRules::build
 * walks the list, keeps what the show rule and word filter let through, sets colour and boldness
 * from the event text, breaks the display text into lines and puts a heading with time and
 * distance above it. While no word filter is active it also gathers the road names that
 * filterItems offers after the remembered filters. TreeFormat reads the tree's look through load
 * and writes it to the registry after each menu choice; entryPoint and stationPicture give a
 * message's map point and the receiver's picture.
 */
#include "tmc/tmc_info_rules.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <initializer_list>

#include "core/settings.h"
#include "core/settings_index.h"
#include "gps/formats.h"
#include "platform/registry.h"

namespace ortavis::tmc {

namespace {

// Case-sensitive substring match; true at the first word found, false for an empty list.
bool containsAny(const std::string& text, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (text.find(w) != std::string::npos) return true;
    return false;
}

// Time of day as hh:mm with seconds dropped: 7:05:59 gives "07:05".
std::string hhmm(poi::DateTime t) {
    using namespace std::chrono;
    const auto s = floor<seconds>(t);
    const hh_mm_ss hms(s - floor<days>(s));
    return gps::formatNumber(hms.hours().count(), "00") + ":" +
           gps::formatNumber(hms.minutes().count(), "00");
}

// CR LF counts as one break. There is always at least one line, and a trailing break gives an
// empty last line: "a\r\nb\n" gives "a", "b" and "". entryPoint relies on front() existing.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(line);
            line.clear();
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += text[i];
        }
    }
    lines.push_back(line);
    return lines;
}

// Turns the blank after the first ", " found from `from` on into a line break.
void breakAfterComma(std::string& s, std::size_t from) {
    const auto at = s.find(", ", from);
    // Keeps the comma at the line's end: "a, b" becomes "a,\r\nb". A comma at position 0 is
    // skipped; once replaced, the pair no longer matches ", ".
    if (at != std::string::npos && at > 0) s.replace(at + 1, 1, "\r\n");
}

} // namespace

TmcInfoTexts TmcInfoTexts::fromLanguage(const core::LanguageTable& l) {
    TmcInfoTexts t;
    t.heading = l.messages(89);
    t.poiDetails = l.messages(81);
    t.miles = l.text(38);
    t.kilometres = l.text(39);
    t.danger = l.text(90);
    t.caption = l.text(28);
    t.captionNone = l.text(29);
    t.nothingShown = l.messages(103);
    t.captionEmpty = l.text(25);
    t.filterPrompt = l.text(187);
    return t;
}

// Each rule is chosen by the original length, and search starts come from it too, although earlier
// breaks have shifted the text. For length 260: a comma break searched from lround(104) = 104, a
// break after "zwischen ", then a comma break searched from 52.
std::string breakDisplayText(const std::string& text) {
    const std::size_t length = text.size();
    std::string s = text;
    auto rounded = [&](double divisor) {
        return static_cast<std::size_t>(std::lround(static_cast<double>(length) / divisor));
    };
    if (length > 80) breakAfterComma(s, rounded(2.5));
    if (length > 220) {
        const auto at = s.find("zwischen");
        // at + 9 is past "zwischen" and the blank after it, so the blank stays at the end of the
        // line.
        if (at != std::string::npos && at > 0 && at + 9 <= s.size()) s.insert(at + 9, "\r\n");
    }
    if (length > 250) breakAfterComma(s, rounded(5));
    if (length > 300) {
        const auto at = s.find(" - ");
        if (at != std::string::npos && at > 0) s.replace(at, 3, "\r\n");
    }
    if (length > 350) {
        const auto at = s.find(" in ");
        // Only the blank before "in" becomes the break, so the next line starts with "in ".
        if (at != std::string::npos && at > 0) s.replace(at, 1, "\r\n");
    }
    return s;
}

TmcInfoView TmcInfoRules::build(poi::Meldungen& list, const poi::ShownRule& rule,
                                const std::string& filter, poi::DateTime localRds, bool miles,
                                const TmcInfoTexts& texts, const TmcInfoColours& colours) {
    TmcInfoView view;
    // Text equal to the prompt counts as no filter. Road names are rebuilt only in unfiltered
    // builds, so while filtering the choice list keeps the roads of the last unfiltered one.
    const bool wordFilter = !filter.empty() && filter != texts.filterPrompt;
    if (!wordFilter) m_roadTexts.clear();
    for (int i = 1; i <= list.count(); ++i) {
        poi::Meldung& m = list[i];
        if (!poi::entryShown(m, rule)) continue;
        if (wordFilter && !poi::passesWordFilter(m.DisplayText, filter, texts.filterPrompt))
            continue;
        if (!wordFilter && m.Code >= 0 && !m.TableName.empty() &&
            std::find(m_roadTexts.begin(), m_roadTexts.end(), m.TableName) == m_roadTexts.end())
            m_roadTexts.push_back(m.TableName);
        // view.current is the 1-based index of the first shown entry with a nonzero latitude; 0
        // means none.
        if (view.current == 0 && m.Latitude != 0) view.current = i;

        // Colour and boldness.
        const std::string& e = m.SpokenName;
        m.Bold = false;
        m.TextColour = colours.normal;
        bool severe = false;
        // Severe colour first; danger overrides it except for "Staugefahr", and the cleared words
        // or a silent entry override both. The severe flag still controls the diversion line
        // below.
        if (containsAny(e, {"Unfall", "Stau", "stockender", "gesperrt", "blockiert"})) {
            m.TextColour = colours.severe;
            severe = true;
        }
        const bool danger =
            m.Urgency == "X" ||
            (!texts.danger.empty() && m.DisplayText.find(texts.danger) != std::string::npos) ||
            containsAny(e,
                        {"Achtung", "Gefahr", "gef\xE4hrlich", "gefahr", "frierende", "gl\xE4tte"});
        if (danger && e.find("Staugefahr") == std::string::npos) m.TextColour = colours.danger;
        // Bold only for traffic entries received at most 2 minutes before the local RDS time.
        m.Bold = m.isTraffic() && localRds <= m.MessageTime + std::chrono::minutes(2);
        if (m.Silent || containsAny(e, {"aufgehoben", "besteht nicht mehr", "wieder frei",
                                        "ger\xE4umt", "beseitigt", "normalisiert"}))
            m.TextColour = colours.cleared;

        // The text: breaks, diversion and duration, heading.
        std::string body = breakDisplayText(m.DisplayText);
        // The diversion is shown only with a nonzero speed code, a text ending in '!', or a severe
        // event.
        if (!m.DiversionText.empty() &&
            (m.SpeedCode != 0 || m.DiversionText.back() == '!' || severe))
            body += "\r\n" + m.DiversionText;
        if (!m.DurationText.empty()) body += "\r\n" + m.DurationText;
        // Above 2 the distance is rounded to a whole number, else it gets one decimal: 12.6 km
        // gives "13", 1.46 km gives "1.5", 5 km in miles is 3.105, which gives "3".
        const double d = miles ? m.DistanceKm * 0.621 : m.DistanceKm;
        char distance[32];
        if (d > 2)
            std::snprintf(distance, sizeof distance, "%ld", std::lround(d));
        else
            std::snprintf(distance, sizeof distance, "%.1f", d);
        std::string heading = gps::FillTemplate(texts.heading, hhmm(m.LastSeen),
                                                std::string(distance) + " " +
                                                    (miles ? texts.miles : texts.kilometres));
        if (m.POIID > 0) heading += "\r\n" + texts.poiDetails;

        ShownEntry shown;
        shown.index = i;
        shown.lines = splitLines(heading + "\r\n" + body);
        shown.picture = m.PictureName;
        shown.colour = static_cast<std::uint32_t>(m.TextColour);
        shown.bold = m.Bold;
        shown.arrowClass = m.ArrowClass;
        shown.poiDetails = m.POIID > 0;
        view.entries.push_back(std::move(shown));
    }
    const std::string count = std::to_string(view.entries.size());
    // Tells an empty list apart from a list whose entries are all filtered out.
    view.caption = view.entries.empty() ? (list.empty() ? texts.captionEmpty : texts.captionNone)
                                        : gps::FillTemplate(texts.caption, count);
    return view;
}

std::vector<std::string> TmcInfoRules::filterItems() const {
    // Always starts with an empty item, then the remembered filters in order, then road names not
    // already listed.
    std::vector<std::string> items{""};
    for (const std::string& t : m_remembered) items.push_back(t);
    for (const std::string& t : m_roadTexts)
        if (std::find(items.begin(), items.end(), t) == items.end()) items.push_back(t);
    return items;
}

void TmcInfoRules::addFilter(const std::string& text, const std::string& prompt) {
    // Moves the text to the front, dropping an earlier copy, and keeps at most kRemembered.
    if (text.empty() || text == prompt) return;
    m_remembered.erase(std::remove(m_remembered.begin(), m_remembered.end(), text),
                       m_remembered.end());
    m_remembered.insert(m_remembered.begin(), text);
    if (m_remembered.size() > kRemembered) m_remembered.resize(kRemembered);
}

void TmcInfoRules::setRemembered(std::vector<std::string> texts) {
    // Drops empty texts and cuts at kRemembered; order is kept and duplicates are not removed.
    texts.erase(std::remove(texts.begin(), texts.end(), std::string()), texts.end());
    if (texts.size() > kRemembered) texts.resize(kRemembered);
    m_remembered = std::move(texts);
}

void TmcInfoRules::clearFilters() {
    m_remembered.clear();
    m_roadTexts.clear();
}

std::optional<EntryPoint> entryPoint(const poi::Meldung& m) {
    // No point only when both coordinates are zero; a zero latitude alone still gives one.
    if (m.Latitude == 0 && m.Longitude == 0) return std::nullopt;
    EntryPoint p;
    p.lonDeg = m.Longitude;
    p.latDeg = m.Latitude;
    const std::vector<std::string> lines = splitLines(m.DisplayText);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The map text is the display text with each line break replaced by '\xB5'; the name is
        // the first line, trimmed.
        if (i > 0) p.mapText += '\xB5';
        p.mapText += lines[i];
    }
    p.name = core::trim(lines.front());
    return p;
}

// --- the format menu of the message tree ------------------------------------------------------

void TreeFormat::load(const std::string& defaultFont, double defaultSize) {
    // When the stored text colour differs from the setting, the setting takes the stored value, so
    // both agree after loading.
    core::Appearance defaults;
    defaults.fontName = defaultFont;
    defaults.fontSize = defaultSize;
    defaults.foreColor = core::settings().farbe(farben::kMessageText);
    defaults.backColor = 16777215;
    defaults.backStyle = 1;
    m_look = core::readAppearance(kKey, defaults);
    if (m_look.foreColor != defaults.foreColor)
        core::settings().setFarbe(farben::kMessageText, std::to_string(m_look.foreColor));
}

std::array<TreeFormat::Entry, TreeFormat::kEntries>
TreeFormat::entries(const core::LanguageTable& l) const {
    // Uses the language's menu caption, or the German fallback when that caption is empty.
    auto caption = [&l](int n, const char* fallback) {
        const std::string& c = l.menuCaption(n);
        return c.empty() ? std::string(fallback) : c;
    };
    // The third entry is enabled only when not transparent, and the fourth carries the transparent
    // state.
    const bool transparent = m_look.backStyle == 0;
    return {Entry{caption(192, "Schriftart..."), true, false},
            Entry{caption(193, "Schriftfarbe..."), true, false},
            Entry{caption(194, "Hintergrund..."), !transparent, false},
            Entry{caption(195, "Transparent"), true, transparent}};
}

// n is the 1-based menu entry. Returns false and stores nothing on a cancelled dialog, on the
// background entry while transparent, or on an unknown n; every other choice is written at once.
// Chosen colours keep only their low 24 bits.
bool TreeFormat::choose(int n, gps::FormatDialogs& dialogs) {
    core::Appearance& a = m_look;
    switch (n) {
    case 1: {
        const gps::FontChoice current{a.fontName,   a.fontSize,       a.fontBold,
                                      a.fontItalic, a.fontStrikethru, a.fontUnderline};
        const auto font = dialogs.chooseFont(current);
        if (!font) return false;
        a.fontName = font->name;
        a.fontSize = font->size;
        a.fontBold = font->bold;
        a.fontItalic = font->italic;
        a.fontStrikethru = font->strikethru;
        a.fontUnderline = font->underline;
        break;
    }
    case 2: {
        const auto colour = dialogs.chooseColour(core::settings().farbe(farben::kMessageText));
        if (!colour) return false;
        a.foreColor = *colour & 0xFFFFFF;
        core::settings().setFarbe(farben::kMessageText, std::to_string(a.foreColor));
        break;
    }
    case 3: {
        if (a.backStyle == 0) return false;
        const auto colour = dialogs.chooseColour(a.backColor);
        if (!colour) return false;
        a.backColor = *colour & 0xFFFFFF;
        break;
    }
    case 4:
        a.backStyle = a.backStyle == 0 ? 1 : 0;
        break;
    default:
        return false;
    }
    store();
    return true;
}

void TreeFormat::store() const {
    using platform::RegistryRoot;
    const std::string key = platform::programKey(kKey);
    auto put = [&key](const char* name, const std::string& value) {
        platform::RegistryWriteText(RegistryRoot::HKEY_CURRENT_USER, key, name, value);
    };
    auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
    char size[32];
    // %g writes 10 as "10" and 10.5 as "10.5".
    std::snprintf(size, sizeof size, "%g", m_look.fontSize);
    put("FontName", m_look.fontName);
    put("FontSize", size);
    put("FontBold", flag(m_look.fontBold));
    put("FontItalic", flag(m_look.fontItalic));
    put("FontStrikethru", flag(m_look.fontStrikethru));
    put("FontUnderline", flag(m_look.fontUnderline));
    put("ForeColor", std::to_string(m_look.foreColor));
    put("BackColor", std::to_string(m_look.backColor));
    put("BackStyle", std::to_string(m_look.backStyle));
}

// --- the station picture ------------------------------------------------------------------------

namespace {

// A station name as a file name: letters, digits, blanks, "-" and "_" only, trimmed; the
// receiver's place holder "________" is no name.
std::string fileNameOf(const std::string& name) {
    std::string out;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == ' ' || c == '-' || c == '_' || u >= 0xC0) out += c;
    }
    out = core::trim(out);
    // Also returns "" for an empty result, since find_first_not_of gives npos there as well.
    if (out.find_first_not_of('_') == std::string::npos) return {};
    return out;
}

std::string pictureIn(const std::string& folder, const std::string& base) {
    if (base.empty()) return {};
    std::error_code ec;
    // .png is tried before .bmp. The error_code overload does not throw, so a failed check counts
    // as no file.
    for (const char* extension : {".png", ".bmp"}) {
        const std::filesystem::path p = std::filesystem::path(folder) / (base + extension);
        if (std::filesystem::is_regular_file(p, ec)) return p.string();
    }
    return {};
}

} // namespace

// A picture named after the PI, then after the station name, is tried only when tuned and the
// state is not negative; otherwise, or when neither exists, the state picture is used. The result
// is "" when that is missing too.
std::string stationPicture(const StationView& s, const std::string& folder) {
    const bool tuned = s.receiverPresent && s.frequency > 0;
    if (tuned && s.state >= 0) {
        if (std::string own = pictureIn(folder, fileNameOf(s.pi)); !own.empty()) return own;
        if (std::string own = pictureIn(folder, fileNameOf(s.name)); !own.empty()) return own;
    }
    const char* state = !tuned        ? "Radio_Aus"
                        : s.state < 0 ? "Radio_Suche"
                        : s.tmcFound  ? "Radio_TMC"
                                      : "Radio_RDS";
    return pictureIn(folder, state);
}

} // namespace ortavis::tmc
