/*
 * Builds and fills the program information dialog. The constructor lays out a framed title, a
 * selectable text and a smaller disclaimer above a close button. showCentred refills them from the
 * language table and the application state on each call, then places the dialog over its parent. A
 * free function picks the home page address by language.
 */
#include "core/ui/info_window.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/app_state.h"
#include "base/qt_text.h"
#include "core/language.h"

namespace ortavis::core {

QString homePageAddress(bool german) {
    return german ? QStringLiteral("https://www.ortavis.de")
                  : QStringLiteral("https://www.ortavis.com");
}

// Minor and revision are joined without a separator, so major 1, minor 1 and revision 5 give
// "Title 1.15".
QString Form2::titleLine(const QString& applicationTitle, int major, int minor, int revision) {
    return applicationTitle + ' ' + QString::number(major) + '.' + QString::number(minor) +
           QString::number(revision);
}

Form2::Form2(QWidget* parent) : QDialog(parent) {
    setObjectName("Form2");
    setWindowTitle(QStringLiteral("Programm - Info"));
    auto* layout = new QVBoxLayout(this);
    m_frame = new QGroupBox(this);
    auto* frameLayout = new QVBoxLayout(m_frame);
    m_title = new QLabel(m_frame);
    QFont big = m_title->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    m_title->setFont(big);
    m_text = new QLabel(m_frame);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_disclaimer = new QLabel(
        QString::fromUtf8(
            "Wir haften für keine Schäden die durch das benutzen des Programms entstehen. Für die "
            "Richtigkeit der Informationen wird keine Gewähr übernommen."),
        m_frame);
    m_disclaimer->setWordWrap(true);
    QFont small = m_disclaimer->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_disclaimer->setFont(small);
    frameLayout->addWidget(m_title);
    frameLayout->addWidget(m_text);
    frameLayout->addWidget(m_disclaimer);
    layout->addWidget(m_frame);
    m_close = new QPushButton(QStringLiteral("&Schliessen"), this);
    layout->addWidget(m_close, 0, Qt::AlignRight);
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);
    setMinimumWidth(420);
}

void Form2::showCentred() {
    const LanguageTable& lang = language();
    // Text 100 and button 4 replace the constructor's German defaults only when the language table
    // has them, while text 101 is set even when empty.
    if (!lang.text(100).empty()) setWindowTitle(toQt(lang.text(100)));
    m_frame->setTitle(toQt(lang.text(101)));
    if (!lang.button(4).empty()) m_close->setText(toQt(lang.button(4)));
    m_title->setText(
        titleLine(toQt(app().programName), kVersion.major, kVersion.minor, kVersion.revision));
    m_text->setText(toQt(app().systemText) + "\n\n" + homePageAddress(lang.isGerman()) + "\n\n" +
                    QString::fromUtf8("Mit Openstreetmap-Karten, Sprachausgabe, POI-Verwaltung, "
                                      "Statistiken und vielem mehr.") +
                    "\n" + QStringLiteral("Testen sie auch Velmora!"));
    // The size is recomputed from the new texts first, so rect() below already gives the final
    // centre; without a parent the window system places the dialog.
    adjustSize();
    if (QWidget* p = parentWidget()) {
        const QRect pg = p->frameGeometry();
        move(pg.center() - rect().center());
    }
    // raise brings an already open dialog back to the front.
    show();
    raise();
}

QString Form2::title() const {
    return m_title->text();
}
QString Form2::text() const {
    return m_text->text();
}

} // namespace ortavis::core
