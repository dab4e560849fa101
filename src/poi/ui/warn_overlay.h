#pragma once

#include <string>

#include <QImage>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "poi/warn_overlay_state.h"

namespace ortavis::poi {

class WarnOverlay;

// The translucent layer over the main window's monitor (form Abdunklung).
class Abdunklung : public QWidget {
    Q_OBJECT
public:
    explicit Abdunklung(WarnOverlay& overlay);
    QColor layerColour() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    WarnOverlay& m_overlay;
};

// The picture window on top of the layer (form WarnBild): the warning picture, 72 % of its
// height, and the caption with its shadow; transparent wherever its picture has the key colour.
class WarnBild : public QWidget {
    Q_OBJECT
public:
    explicit WarnBild(WarnOverlay& overlay);
    void setContent(const QString& picturePath, const QString& caption);
    const QString& caption() const { return m_caption; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    WarnOverlay& m_overlay;
    QImage m_picture;
    QString m_caption;
};

// The warning overlay: shows the two windows without taking the focus, closes them after
// Werte 150 seconds on the program's clock, or when the mouse moves or space is pressed.
class WarnOverlay : public QObject {
    Q_OBJECT
public:
    WarnOverlay();
    ~WarnOverlay() override;

    // WarnShow: shows or refreshes the overlay; picture and text are Windows-1252.
    void WarnShow(const std::string& pictureFile, const std::string& text);
    // The close timer's check; the poll timer calls it, tests call it after moving the clock.
    void checkClose();
    void mouseMoved(QPoint global);
    void keyPressed(int key);

    // The window whose monitor the overlay covers (the main window).
    void setMainWindow(QWidget* w) { m_main = w; }

    bool shown() const { return m_state.shown(); }
    Abdunklung* layer() const { return m_layer; }
    WarnBild* picture() const { return m_picture; }
    const WarnOverlayState& state() const { return m_state; }

private:
    void close();

    WarnOverlayState m_state;
    Abdunklung* m_layer = nullptr;
    WarnBild* m_picture = nullptr;
    QTimer m_poll;
    QPointer<QWidget> m_main;
    QPointer<QWidget> m_focusReturn; // one of our windows that was in front
};

// The process-wide overlay (created on first use).
WarnOverlay& warnOverlay();
void WarnShow(const std::string& pictureFile, const std::string& text);

} // namespace ortavis::poi
