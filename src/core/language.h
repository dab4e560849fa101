#pragma once

#include <array>
#include <string>

namespace ortavis::core {

// The language table: texts addressed by section and number ("Text 34", "Messages 39").
// Texts are Windows-1252; "µ" line breaks are already expanded to CR LF where the section asks.
struct LanguageTable {
    static constexpr int kRows = 201;   // numbers 0..200
    static constexpr int kButtons = 51; // numbers 0..50
    enum Column { MenuCaption = 0, Text = 1, Messages = 2, SpeakMessages = 3 };

    std::array<std::array<std::string, kRows>, 4> cells;
    std::array<std::string, kButtons> buttons;
    std::string languageName = "german"; // lower case

    const std::string& cell(Column c, int n) const;
    void setCell(Column c, int n, const std::string& text);
    const std::string& menuCaption(int n) const { return cell(MenuCaption, n); }
    const std::string& text(int n) const { return cell(Text, n); }
    const std::string& messages(int n) const { return cell(Messages, n); }
    const std::string& speakMessages(int n) const { return cell(SpeakMessages, n); }
    const std::string& button(int n) const;
    bool isGerman() const { return languageName == "german"; }
};

LanguageTable& language();

} // namespace ortavis::core
