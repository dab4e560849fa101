#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QGroupBox;

namespace ortavis::core {

// The information window ("Programm - Info").
class Form2 : public QDialog {
    Q_OBJECT
public:
    explicit Form2(QWidget* parent = nullptr);
    // Fills the texts from the language table and centres the window over its parent.
    void showCentred();

    // "Ortavis 1.15": the application title, a blank, major "." minor and revision joined.
    static QString titleLine(const QString& applicationTitle, int major, int minor, int revision);

    QString title() const;
    QString text() const;

private:
    QLabel* m_title;
    QLabel* m_text;
    QLabel* m_disclaimer;
    QGroupBox* m_frame;
    QPushButton* m_close;
};

// The maker's home page, by language.
QString homePageAddress(bool german);

} // namespace ortavis::core
