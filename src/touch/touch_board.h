#pragma once

#include <array>
#include <bitset>
#include <string>
#include <string_view>
#include <vector>

namespace ortavis::touch {

// The on-screen keyboard of the place search, TouchBoard: a German QWERTZ panel whose keys the
// search enables one by one, so that only the letters that continue a known name can be typed.
// Letters are Windows-1252 codes; lower case counts as its capital ("ä" is the key "Ä").
class TouchBoard {
public:
    // The rows of the panel, top to bottom.
    static const std::array<std::string_view, 4>& rows();

    // All letters off.
    void Clear();
    // Enables the key of a letter code; codes that have no key are ignored.
    void Buchstaben(int code);
    // Shows the panel.
    void Anzeigen() { m_shown = true; }
    void hide() { m_shown = false; }

    bool shown() const { return m_shown; }
    bool enabled(int code) const;
    // The enabled keys in panel order.
    std::string enabledKeys() const;

    // What the search does as the user types: Clear, then enable the letter that follows the
    // typed text in each name that begins with it (without regard to case).
    void enableContinuations(std::string_view typed, const std::vector<std::string>& names);

    // The key of a code: capitals for letters, the code itself for digits and "-", 0 for none.
    static unsigned char keyOf(int code);

private:
    std::bitset<256> m_enabled;
    bool m_shown = false;
};

} // namespace ortavis::touch
