/*
 * Builds the POI information window once and refills it for each message entry. It shows a bold
 * title, the entry's text, and a two-column label/value list read from the POI information file by
 * the entry's POI id. showFor prefers the found name over the entry's table name and always leaves
 * at least one row in the list. The close button and Escape only hide the window, so its owner can
 * show it again.
 */
#include "tmc/ui/poing_info.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/qt_text.h"
#include "core/language.h"
#include "poi/poi_details.h"

namespace ortavis::tmc {

POINGInfo::POINGInfo(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("POINGInfo");
    setWindowTitle("POI-Info");
    auto* layout = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setObjectName("POIName");
    QFont bold = m_title->font();
    bold.setBold(true);
    // The title is set 1.2 times the default point size.
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    m_title->setFont(bold);
    m_title->setWordWrap(true);
    m_text = new QLabel(this);
    m_text->setObjectName("POIText");
    m_text->setWordWrap(true);
    m_details = new QTreeWidget(this);
    m_details->setObjectName("POIDetails");
    m_details->setColumnCount(2);
    m_details->setHeaderHidden(true);
    m_details->setRootIsDecorated(false);
    m_details->setWordWrap(true);
    // The label column fits its text; the value column takes the rest and wraps.
    m_details->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // The caption from the language table is used unless empty, then the German default.
    const std::string& closeCaption = core::language().button(4);
    auto* close =
        new QPushButton(core::toQt(closeCaption.empty() ? "Schliessen" : closeCaption), this);
    close->setObjectName("Schliessen");
    layout->addWidget(m_title);
    layout->addWidget(m_text);
    layout->addWidget(m_details, 1);
    layout->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    resize(420, 320);
}

void POINGInfo::showFor(const poi::Meldung& entry) {
    // With no details found, the title falls back to the entry's table name and the list gets only
    // the message below.
    const auto details = poi::readPoiDetails(poi::poiInfoPath(), entry.POIID);
    m_title->setText(
        core::toQt(details && !details->name.empty() ? details->name : entry.TableName));
    m_text->setText(core::toQt(entry.DisplayText));
    // Cleared first, so rows of an earlier entry never stay behind.
    m_details->clear();
    if (details) {
        for (const poi::PoiDetail& row : details->rows)
            new QTreeWidgetItem(m_details, {core::toQt(row.label), core::toQt(row.value)});
    }
    // Nothing known beyond the entry itself: the list says so.
    if (m_details->topLevelItemCount() == 0)
        new QTreeWidgetItem(m_details, {core::toQt(core::language().messages(103)), QString()});
    // raise() brings an already open window to the front when another entry is chosen.
    show();
    raise();
}

void POINGInfo::keyPressEvent(QKeyEvent* event) {
    // Escape hides the window; every other key goes to QWidget.
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace ortavis::tmc
