#pragma once

#include <QWidget>

#include "poi/meldung.h"

class QLabel;
class QTreeWidget;

namespace ortavis::tmc {

// The POI information window: what the POI information database beside the POI database knows
// of the point of a message list entry (address, phone, opening hours, ...), under its name and
// the entry's text. Opened by a double-click on the entry's "(Doppelklick ...)" line; closed by
// its button, Escape or the close box, which only hide it.
class POINGInfo : public QWidget {
    Q_OBJECT
public:
    explicit POINGInfo(QWidget* parent = nullptr);

    // Fills the window for the entry and shows it.
    void showFor(const poi::Meldung& entry);

    QLabel* title() const { return m_title; }
    QTreeWidget* details() const { return m_details; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
    QTreeWidget* m_details = nullptr;
};

} // namespace ortavis::tmc
