/*
 * Gives bounds-checked access to the language table's cells and buttons. Out-of-range reads return
 * one shared empty text and out-of-range writes are ignored. Also holds the process-wide table.
 */
#include "core/language.h"

namespace ortavis::core {

namespace {
const std::string kEmpty;
}

const std::string& LanguageTable::cell(Column c, int n) const {
    if (n < 0 || n >= kRows) return kEmpty;
    return cells[c][n];
}

void LanguageTable::setCell(Column c, int n, const std::string& text) {
    if (n < 0 || n >= kRows) return;
    cells[c][n] = text;
}

const std::string& LanguageTable::button(int n) const {
    if (n < 0 || n >= kButtons) return kEmpty;
    return buttons[n];
}

LanguageTable& language() {
    static LanguageTable table;
    return table;
}

} // namespace ortavis::core
