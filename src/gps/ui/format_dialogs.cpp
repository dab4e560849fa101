/*
 * Converts between the platform's blue-green-red colour values and QColor, and runs the Qt font
 * and colour dialogs that the format menus ask for. Each dialog starts from the current choice and
 * returns nothing when it is cancelled.
 */
#include "gps/ui/format_dialogs.h"

#include <QColorDialog>
#include <QFontDialog>

#include "base/qt_text.h"

namespace ortavis::gps {

// The low byte is red, the next is green and the third is blue; the top byte is ignored. For
// example, 0x00FF0000 gives pure blue.
QColor fromBgr(std::uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

// This is the inverse of fromBgr. Alpha is dropped, and the top byte is always zero.
std::uint32_t toBgr(const QColor& c) {
    return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
           (static_cast<std::uint32_t>(c.blue()) << 16);
}

std::optional<FontChoice> QtFormatDialogs::chooseFont(const FontChoice& current) {
    QFont font(core::toQt(current.name));
    font.setPointSizeF(current.size);
    font.setBold(current.bold);
    font.setItalic(current.italic);
    font.setStrikeOut(current.strikethru);
    font.setUnderline(current.underline);
    bool ok = false;
    // ok stays false when the dialog is cancelled, and the caller then gets no choice.
    QFont chosen = QFontDialog::getFont(&ok, font, m_parent);
    if (!ok) return std::nullopt;
    return FontChoice{core::fromQt(chosen.family()),
                      chosen.pointSizeF(),
                      chosen.bold(),
                      chosen.italic(),
                      chosen.strikeOut(),
                      chosen.underline()};
}

std::optional<std::uint32_t> QtFormatDialogs::chooseColour(std::uint32_t current) {
    QColor c = QColorDialog::getColor(fromBgr(current), m_parent);
    // An invalid colour means the dialog was cancelled.
    if (!c.isValid()) return std::nullopt;
    return toBgr(c);
}

} // namespace ortavis::gps
