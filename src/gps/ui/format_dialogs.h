#pragma once

#include <QColor>

#include "gps/label_format_menu.h"

class QWidget;

namespace ortavis::gps {

// Platform colours (blue-green-red byte order) and Qt colours.
QColor fromBgr(std::uint32_t bgr);
std::uint32_t toBgr(const QColor& c);

// The real dialogs of the format menus' font and colour entries.
class QtFormatDialogs final : public FormatDialogs {
public:
    explicit QtFormatDialogs(QWidget* parent) : m_parent(parent) {}
    std::optional<FontChoice> chooseFont(const FontChoice& current) override;
    std::optional<std::uint32_t> chooseColour(std::uint32_t currentBgr) override;

private:
    QWidget* m_parent;
};

} // namespace ortavis::gps
