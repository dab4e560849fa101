#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ortavis::core {

// The four settings tables, addressed by index as every part of the program names them
// ("Check 217", "Werte 211"). Reading an index outside a table gives an empty text or off;
// writing one grows the table.
struct SettingsTables {
    // Werte: row 1 the setting, row 0 a run-time companion text.
    std::vector<std::array<std::string, 2>> werte;
    std::vector<std::string> farben;   // colours as decimal text, blue-green-red byte order
    std::vector<std::int16_t> check;   // -1 on, 0 off
    std::vector<std::int16_t> options; // -1 selected, 0 not

    const std::string& wert(int i) const; // Werte row 1
    void setWert(int i, const std::string& text);
    const std::string& wertRuntime(int i) const; // Werte row 0
    void setWertRuntime(int i, const std::string& text);
    // Werte row 1 read as a number with either decimal separator; fallback when not numeric.
    double wertNumber(int i, double fallback = 0) const;

    const std::string& farbeText(int i) const;
    std::uint32_t farbe(int i) const; // the colour number, 0 when not numeric
    void setFarbe(int i, const std::string& text);

    bool checkOn(int i) const;
    void setCheck(int i, bool on);
    bool option(int i) const;
    void setOption(int i, bool on);
    // Selects option i and clears the others of the inclusive range [first, last].
    void selectOption(int i, int first, int last);
};

SettingsTables& settings();

} // namespace ortavis::core
