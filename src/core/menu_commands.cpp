/*
 * Keeps a process-wide map from a menu address (array name and element index) to a command, plus a
 * scope that removes what one window registered when the scope is destroyed. It also holds one
 * touch-menu opener, which openTouchMenu calls. When a command or the opener is missing, the call
 * writes a debug line and returns false.
 */
#include "core/menu_commands.h"

#include "base/debug_log.h"

namespace ortavis::core {

void MenuCommands::set(std::string_view array, int index, Command command) {
    m_commands[{std::string(array), index}] = std::move(command);
}

void MenuCommands::remove(std::string_view array, int index) {
    // The key is built as a std::string pair from the view so it matches the stored keys; removing
    // an absent entry does nothing.
    auto it = m_commands.find(std::pair<std::string, int>(array, index));
    if (it != m_commands.end()) m_commands.erase(it);
}

bool MenuCommands::has(std::string_view array, int index) const {
    auto it = m_commands.find(std::pair<std::string, int>(array, index));
    // An entry whose function is empty counts as absent, the same way run treats it.
    return it != m_commands.end() && it->second;
}

bool MenuCommands::run(std::string_view array, int index) const {
    auto it = m_commands.find(std::pair<std::string, int>(array, index));
    if (it == m_commands.end() || !it->second) {
        WriteDebug("", " / No command for " + std::string(array) + " " + std::to_string(index));
        return false;
    }
    // A copy: the command may close the window that registered it.
    const Command command = it->second;
    command();
    return true;
}

MenuCommands& menuCommands() {
    static MenuCommands table;
    return table;
}

MenuCommandScope::~MenuCommandScope() {
    // Removal goes by address, so if another scope registered the same entry later, its command
    // leaves the table here too.
    for (const auto& [array, index] : m_entries) menuCommands().remove(array, index);
}

void MenuCommandScope::add(std::string_view array, int index, MenuCommands::Command command) {
    menuCommands().set(array, index, std::move(command));
    m_entries.emplace_back(array, index);
}

namespace {
TouchMenuOpener& touchMenuOpener() {
    static TouchMenuOpener opener;
    return opener;
}
} // namespace

void setTouchMenuOpener(TouchMenuOpener opener) {
    touchMenuOpener() = std::move(opener);
}

bool openTouchMenu(int leftPage, int rightPage) {
    if (!touchMenuOpener()) {
        WriteDebug("", " / No touch menu for page " + std::to_string(leftPage));
        return false;
    }
    // Copied for the same reason as in run: the opener keeps living even if calling it installs a
    // different opener.
    const TouchMenuOpener opener = touchMenuOpener();
    opener(leftPage, rightPage);
    return true;
}

} // namespace ortavis::core
