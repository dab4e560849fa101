/*
 * Finds menu arrays by name and elements by index with linear searches, and changes an element's
 * caption and states. Builds the built-in German model that the process-wide menuModel starts
 * from. The const lookups reuse the non-const ones. The setters return whether the element was
 * found and change nothing when it was not.
 */
#include "core/menu_model.h"

#include <algorithm>
#include <utility>

namespace ortavis::core {

MenuElement* MenuArray::element(int index) {
    // Searches on the index field, not the position, because indices have gaps: in "MGPS" (2, 3,
    // 4, 5, 8) index 5 is the fourth element. The first match wins.
    auto it = std::find_if(elements.begin(), elements.end(),
                           [index](const MenuElement& e) { return e.index == index; });
    return it == elements.end() ? nullptr : &*it;
}

const MenuElement* MenuArray::element(int index) const {
    // The non-const overload only searches, so casting away const changes nothing; the pointer is
    // handed back as const.
    return const_cast<MenuArray*>(this)->element(index);
}

MenuArray* MenuModel::array(std::string_view name) {
    auto it = std::find_if(arrays.begin(), arrays.end(),
                           [name](const MenuArray& a) { return a.name == name; });
    return it == arrays.end() ? nullptr : &*it;
}

const MenuArray* MenuModel::array(std::string_view name) const {
    return const_cast<MenuModel*>(this)->array(name);
}

MenuElement* MenuModel::element(std::string_view arrayName, int index) {
    // An unknown array and an unknown index both give nullptr.
    MenuArray* a = array(arrayName);
    return a ? a->element(index) : nullptr;
}

const MenuElement* MenuModel::element(std::string_view arrayName, int index) const {
    return const_cast<MenuModel*>(this)->element(arrayName, index);
}

std::string MenuModel::caption(std::string_view arrayName, int index) const {
    const MenuElement* e = element(arrayName, index);
    return e ? e->caption : std::string();
}

bool MenuModel::setCaption(std::string_view arrayName, int index, const std::string& caption) {
    MenuElement* e = element(arrayName, index);
    if (e) e->caption = caption;
    // False tells the caller that the address named no element.
    return e != nullptr;
}

bool MenuModel::setChecked(std::string_view arrayName, int index, bool checked) {
    MenuElement* e = element(arrayName, index);
    if (e) e->checked = checked;
    return e != nullptr;
}

bool MenuModel::setEnabled(std::string_view arrayName, int index, bool enabled) {
    MenuElement* e = element(arrayName, index);
    if (e) e->enabled = enabled;
    return e != nullptr;
}

bool MenuModel::setVisible(std::string_view arrayName, int index, bool visible) {
    MenuElement* e = element(arrayName, index);
    if (e) e->visible = visible;
    return e != nullptr;
}

namespace {

// Uses the MenuElement defaults: enabled, unchecked and visible.
MenuElement shown(int index, std::string caption) {
    return {index, std::move(caption)};
}

MenuElement hidden(int index, std::string caption) {
    MenuElement e{index, std::move(caption)};
    e.visible = false;
    return e;
}

MenuElement disabled(int index, std::string caption) {
    MenuElement e{index, std::move(caption)};
    e.enabled = false;
    return e;
}

} // namespace

// Captions are Windows-1252. Hidden elements such as "&Trennen" and "&Weiter" hold the second
// wording of a toggling command: the commands copy it from the language table when they switch.
MenuModel builtInMenus() {
    MenuModel m;
    // Fields in order are name, base, firstIndex, limit, warning, parentIndex and elements. The
    // bar itself has base 0, so "E&nde" (index 16) takes caption number 16, and it has no parent.
    m.arrays.push_back(
        {"Menu",
         0,
         0,
         20,
         "Zuviele Sprachbezeichner 0-20!!",
         -1,
         {shown(2, "&GPS"), shown(4, "&POI"), shown(5, "&Karte"), shown(7, "&Wiedergabe"),
          shown(8, "&Aufzeichnung"), shown(9, "&Darstellung"), shown(10, "&Einstellungen"),
          shown(13, "E&xtras"), shown(15, "&Info"), shown(16, "E&nde")}});
    // Base 20 and limit 10 keep the numbers inside 20-30: "AutoStart" (index 8) is number 28.
    // Parent 2 is "&GPS" in the bar.
    m.arrays.push_back({"MGPS",
                        20,
                        0,
                        10,
                        "Zuviele Sprachbezeichner Untermen\xfc 20-30!!",
                        2,
                        {shown(2, "&Verbinden"), hidden(3, "&Trennen"), shown(4, "&Pause"),
                         hidden(5, "&Weiter"), shown(8, "AutoStart")}});
    m.arrays.push_back({"MPOI",
                        30,
                        0,
                        10,
                        "Zuviele Sprachbezeichner Untermen\xfc 30-40!!",
                        4,
                        {shown(2, "Mini Anzeige"), shown(3, "Verwaltung"),
                         shown(6, "POI-Einstellungen..."), shown(7, "POI-Import...")}});
    m.arrays.push_back({"MKarte",
                        40,
                        0,
                        10,
                        "Zuviele Sprachbezeichner Untermen\xfc 40-50!!",
                        5,
                        {shown(2, "Kartenansicht"), disabled(3, "Navigation")}});
    // Limit 20 covers 50-70: "Import..." (index 18) is number 68.
    m.arrays.push_back({"MLog",
                        50,
                        0,
                        20,
                        "Zuviele Sprachbezeichner Untermen\xfc 50-70!!",
                        8,
                        {hidden(1, "Stop"), shown(2, "Start"), shown(7, "Auswertung..."),
                         shown(18, "Import...")}});
    // Base 70 and limit 30: "Skin einstellen" (index 26) is number 96. The next array, MBilder,
    // uses base 110 - 35 = 75 and firstIndex 35. Its first picture entry, index 35, therefore
    // takes number 110, and limit 55 reaches 130, the range its warning names.
    m.arrays.push_back(
        {"MOber",
         70,
         0,
         30,
         "Zuviele Sprachbezeichner Untermen\xfc 70-100!!",
         9,
         {shown(4, "Vollbild"), disabled(6, "NachtSkin laden"), shown(7, "Skin laden..."),
          shown(10, "Abdunkeln..."), shown(20, "Bilder"), shown(22, "Instrumente..."),
          shown(23, "Farben..."), shown(25, "Skin speichern..."), shown(26, "Skin einstellen")}});
    // The picture entries are added at run time under "Bilder" (MOber 20).
    m.arrays.push_back(
        {"MBilder", 110 - 35, 35, 55, "Zuviele Sprachbezeichner Untermen\xfc 110-130!!", -1, {}});
    // "Systemcheck..." (index 20) equals the limit, so its number 150 is still inside the range
    // and raises no warning.
    m.arrays.push_back({"MEinst",
                        130,
                        0,
                        20,
                        "Zuviele Sprachbezeichner 130-150!!",
                        10,
                        {shown(2, "Einstellungen..."), shown(3, "GPS-Empf\xe4nger..."),
                         shown(4, "Software GPS Port..."), shown(5, "Splitter einstellen..."),
                         shown(8, "Vollbild bei Start"), shown(9, "Minimiert starten"),
                         shown(20, "Systemcheck...")}});
    // Parent 13 is "E&xtras" in the bar.
    m.arrays.push_back({"MExtra",
                        160,
                        0,
                        20,
                        "Zuviele Sprachbezeichner 160-180!!",
                        13,
                        {shown(2, "Tracking aktiv"), shown(5, "Statistik...")}});
    // Parent 15 is "&Info" in the bar.
    m.arrays.push_back(
        {"Minfo",
         180,
         0,
         10,
         "Zuviele Sprachbezeichner 180-190!!",
         15,
         {shown(1, "Homepage"), shown(2, "Hilfe"), shown(6, "Info"), shown(9, "Update")}});
    // The label format menu "Labelformat" (MFormat), shown only as a context menu.
    m.arrays.push_back(
        {"MTMaus",
         190,
         0,
         10,
         "Zuviele Sprachbezeichner 190-200!!",
         -1,
         {hidden(1, "Einteilung \xe4ndern"), shown(2, "Schriftart..."), shown(3, "Schriftfarbe..."),
          shown(4, "Hintergrund..."), shown(5, "Transparent"), hidden(6, "-"),
          hidden(7, "Sender halten / Automatik - H"),
          hidden(8, "N\xe4"
                    "chsten Sender suchen - N"),
          hidden(9, "Mem sperren / Alle aktiv - M")}});
    // MTMaus is pushed last with parent -1, so no bar entry opens it. Its hidden element 6, with
    // caption "-", counts as a separator through isSeparator.
    return m;
}

MenuModel& menuModel() {
    // Built on the first call only. Later changes stay for the rest of the process, while
    // builtInMenus() still returns a fresh copy.
    static MenuModel model = builtInMenus();
    return model;
}

std::string plainCaption(std::string_view caption) {
    // Drops every '&', so "E&xtras" becomes "Extras" and "&&" loses both characters.
    std::string out;
    out.reserve(caption.size());
    for (char c : caption)
        if (c != '&') out += c;
    return out;
}

} // namespace ortavis::core
