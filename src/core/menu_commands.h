#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ortavis::core {

// The commands behind the menu entries, addressed like the entries themselves (menu array and
// element index, "MKarte" 2). Each window registers the commands it carries out; the touch menu
// and the menu bar run them by address, so a launcher does not need to know the windows.
class MenuCommands {
public:
    using Command = std::function<void()>;

    // A later registration of the same entry replaces the earlier one.
    void set(std::string_view array, int index, Command command);
    void remove(std::string_view array, int index);
    bool has(std::string_view array, int index) const;
    // Runs the entry's command. An entry without one writes a debug checkpoint and returns
    // false: the window that would carry it out is not part of this program.
    bool run(std::string_view array, int index) const;

private:
    std::map<std::pair<std::string, int>, Command, std::less<>> m_commands;
};

// The process-wide table.
MenuCommands& menuCommands();

// The commands one window registered; they leave the table with the window.
class MenuCommandScope {
public:
    MenuCommandScope() = default;
    MenuCommandScope(const MenuCommandScope&) = delete;
    MenuCommandScope& operator=(const MenuCommandScope&) = delete;
    ~MenuCommandScope();

    void add(std::string_view array, int index, MenuCommands::Command command);

private:
    std::vector<std::pair<std::string, int>> m_entries;
};

// The touch menu as the dashboard and the other windows open it: the left page (0 the menu bar,
// 190 the label menu), and a right page or -1 to keep the open one (the quick page when the
// menu is closed). The window that carries the touch menu sets the opener; false when none is set.
using TouchMenuOpener = std::function<void(int leftPage, int rightPage)>;
void setTouchMenuOpener(TouchMenuOpener opener);
bool openTouchMenu(int leftPage, int rightPage = -1);

} // namespace ortavis::core
