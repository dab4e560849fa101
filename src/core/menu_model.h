#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ortavis::core {

// One entry of a menu array ("MGPS" 2). The caption is Windows-1252 with its "&" accelerator.
struct MenuElement {
    int index = 0;
    std::string caption;
    bool enabled = true;
    bool checked = false;
    bool visible = true;

    bool isSeparator() const { return caption == "-"; }
};

// A menu array of the main window: its elements are addressed by index, and the language file
// names element i by the number base + i in section "Menu_Caption".
struct MenuArray {
    std::string name;     // "MGPS"
    int base = 0;         // Menu_Caption number of element 0
    int firstIndex = 0;   // lowest index the language file names (MBilder starts at 35)
    int limit = 0;        // highest index that stays inside the array's number range
    std::string warning;  // shown for each element above the limit
    int parentIndex = -1; // the menu-bar element (array "Menu") that opens it; -1 none
    std::vector<MenuElement> elements; // ascending index, gaps allowed

    MenuElement* element(int index);
    const MenuElement* element(int index) const;
    int captionNumber(int index) const { return base + index; }
    int highestIndex() const { return elements.empty() ? -1 : elements.back().index; }
};

// The main window's menus as data: the window builds its menu bar from this record, the
// language file renames the entries, and other modules change captions, check marks and
// enabled states through it.
struct MenuModel {
    // In the order the language loader walks them.
    std::vector<MenuArray> arrays;

    MenuArray* array(std::string_view name);
    const MenuArray* array(std::string_view name) const;
    MenuElement* element(std::string_view arrayName, int index);
    const MenuElement* element(std::string_view arrayName, int index) const;
    // The caption of an element, or an empty text when the element does not exist.
    std::string caption(std::string_view arrayName, int index) const;
    bool setCaption(std::string_view arrayName, int index, const std::string& caption);
    bool setChecked(std::string_view arrayName, int index, bool checked);
    bool setEnabled(std::string_view arrayName, int index, bool enabled);
    bool setVisible(std::string_view arrayName, int index, bool visible);
};

// A fresh model with the built-in German captions and states.
MenuModel builtInMenus();

// The process-wide model of the main window's menus.
MenuModel& menuModel();

// The caption without its "&" accelerator marks ("&Verbinden" -> "Verbinden").
std::string plainCaption(std::string_view caption);

} // namespace ortavis::core
