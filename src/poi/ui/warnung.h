#pragma once

#include <functional>
#include <string>

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "poi/mini_display.h"

namespace ortavis::poi {

// The POI mini display (caption "POI Warning"): the most relevant entry of the message list with
// its picture, distance and time to reach it, text and an arrow towards it. It stays above the
// other windows and never takes the focus by showing or updating; a click without a drag gives it
// the focus so that Up, Down and space work.
class Warnung : public QWidget {
    Q_OBJECT
public:
    explicit Warnung(QWidget* mainWindow = nullptr);

    // Shows entry 1..200 of the message list; 255 (or an empty list) shows that there is
    // nothing. 0 shows the list's spare record.
    void Anzeigen(int index);
    int shownIndex() const { return m_index; }
    int normalHeight() const { return m_normalHeight; }
    const MiniView& view() const { return m_view; }
    const MiniAppearance& appearance() const { return m_look; }
    // Draws the window into an image (what the paint shows).
    QImage render() const;

    // Called when the user closes the window with its close picture, and on a double-click
    // (open the message list); both empty by default.
    std::function<void()> onClosed;
    std::function<void()> onOpenList;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void setUp();
    const QImage& entryPicture(const std::string& name) const;
    QRect closeBox() const;
    bool fastMode() const;

    QPointer<QWidget> m_main;
    MiniAppearance m_look;
    MiniView m_view;
    QImage m_background;
    QImage m_arrow;
    mutable std::string m_pictureName; // the entry picture last loaded, kept for the repaints
    mutable QImage m_picture;
    int m_index = 255;
    int m_normalHeight = 100;
    std::string m_shownText;
    QPoint m_pressOffset;
    QPoint m_pressGlobal;
    bool m_pressed = false;
    bool m_moved = false;
    bool m_hiddenEmpty = false; // hidden because nothing is to be shown (Options 152)
};

// The arrow of the drawing-surface mode when the appearance names no picture: pointing up,
// transparent around it.
QImage defaultArrowPicture(int size);

} // namespace ortavis::poi
