/*
 * Tracks which keys of the fixed QWERTZ rows are enabled, one bit per Windows-1252 code. keyOf
 * maps any code to its key or to 0, and Buchstaben and enabled both go through it, so letter case
 * never matters.
 */
#include "touch/touch_board.h"

#include <algorithm>

namespace ortavis::touch {

const std::array<std::string_view, 4>& TouchBoard::rows() {
    static const std::array<std::string_view, 4> kRows{"1234567890\xdf", "QWERTZUIOP\xdc",
                                                       "ASDFGHJKL\xd6\xc4", "YXCVBNM-"};
    return kRows;
}

unsigned char TouchBoard::keyOf(int code) {
    // Codes outside a byte have no key.
    if (code < 0 || code > 255) return 0;
    unsigned char c = static_cast<unsigned char>(code);
    // Example: 'q' (113) becomes 'Q' (81).
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    // Windows-1252 small umlauts lie 0x20 above their capitals.
    if (c == 0xE4 || c == 0xF6 || c == 0xFC) c = static_cast<unsigned char>(c - 0x20);
    // A code is a key only if it lies on one of the rows; '!' or a space gives 0.
    for (std::string_view row : rows())
        if (row.find(static_cast<char>(c)) != std::string_view::npos) return c;
    return 0;
}

void TouchBoard::Clear() {
    m_enabled.reset();
}

void TouchBoard::Buchstaben(int code) {
    if (unsigned char key = keyOf(code)) m_enabled.set(key);
}

bool TouchBoard::enabled(int code) const {
    const unsigned char key = keyOf(code);
    return key && m_enabled.test(key);
}

std::string TouchBoard::enabledKeys() const {
    std::string out;
    for (std::string_view row : rows())
        for (char c : row)
            if (m_enabled.test(static_cast<unsigned char>(c))) out += c;
    return out;
}

void TouchBoard::enableContinuations(std::string_view typed,
                                     const std::vector<std::string>& names) {
    Clear();
    // Characters compare by key where they have one, so 'm' matches 'M'; characters without a key,
    // such as a space, must be equal bytes.
    auto same = [](char a, char b) {
        const unsigned char ka = keyOf(static_cast<unsigned char>(a));
        const unsigned char kb = keyOf(static_cast<unsigned char>(b));
        return ka ? ka == kb : a == b;
    };
    for (const std::string& name : names) {
        // A name no longer than the typed text has no next letter.
        if (name.size() <= typed.size()) continue;
        if (!std::equal(typed.begin(), typed.end(), name.begin(), same)) continue;
        // Example: typed "BE" with the names "Berlin" and "Bern" enables only 'R'; a next
        // character without a key, such as a space, is ignored by Buchstaben.
        Buchstaben(static_cast<unsigned char>(name[typed.size()]));
    }
}

} // namespace ortavis::touch
