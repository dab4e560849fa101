#pragma once

#include <array>
#include <functional>
#include <map>

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "touch/touch_appearance.h"
#include "touch/touch_menu_model.h"

namespace ortavis::touch {

// A label of the touch window that acts as a button: the whole label is its hit area, it shows a
// pressed state while the pointer is down on it, and it reports clicks and double clicks. A tap
// on a touch screen arrives as a click (Qt turns unhandled touches into mouse events).
class TouchLabel : public QLabel {
    Q_OBJECT
public:
    explicit TouchLabel(QWidget* parent);
    // In the fast graphics mode the pressed state fills the background, otherwise it draws a
    // border.
    void setFastMode(bool fast) { m_fast = fast; }
    bool pressed() const { return m_pressed; }
    std::function<void()> onClick;
    std::function<void()> onDoubleClick;
    std::function<void(QMouseEvent*)> onPress, onMove, onRelease;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    bool m_pressed = false;
    bool m_fast = false;
};

// The touch menu, Touchscreen: the main window's menus as big buttons in two columns over the
// dashboard, the quick page, and the bar it shrinks to. The rules live in TouchMenuModel; this
// window places, paints and forwards.
class Touchscreen : public QWidget {
    Q_OBJECT
public:
    // mainWindow: the window the menu lies over.
    explicit Touchscreen(QWidget* mainWindow);
    ~Touchscreen() override;

    // Menu_Anzeigen: rebuilds every button for the current pages and shows the window.
    void Menu_Anzeigen();
    // A click on Lab n, as the label reports it.
    void clickButton(int n);
    void clickMainMenu();
    // Beenden: fades out and unloads the window.
    void closeMenu();
    // Unloads the window at once, without the fade.
    void unload();
    // T_Minim and T_Maxm.
    void enterBarMode();
    void leaveBarMode();
    // One tick of Autoexit (the timer calls it every second).
    void autoexitTick();

    TouchMenuModel& model() { return m_model; }
    const TouchAppearance& appearance() const { return m_appearance; }
    // Lab n, null when the button does not exist or is not shown.
    TouchLabel* button(int n) const;
    TouchLabel* control(const QString& name) const;
    const TouchMenuContent& content() const { return m_content; }
    QTimer& autoexitTimer() { return m_autoexit; }
    // The text colour of highlighted entries.
    QColor highlightColor() const;
    bool fastMode() const;

    bool unloading() const { return m_unloading; }
    // Called after the window has been unloaded.
    std::function<void()> onUnloaded;

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void createFixedControls();
    void SetzeForm();
    void Buttonsetzen();
    void applyStyles();
    void paintCaptions();
    void drawCountdown(QPainter& p);
    TouchLabel* lab(int n);
    QRect closeRect() const;
    void startDrag(QMouseEvent* e);
    void drag(QMouseEvent* e);
    void endDrag(QMouseEvent* e, bool onSymbol);
    void runFreeButton(int i);
    void placeBar();
    void updateBarMask();
    QFont menuFont() const;
    MenuFacts facts() const;
    int rowHeight() const;

    QPointer<QWidget> m_main;
    TouchMenuModel m_model;
    TouchAppearance m_appearance;
    TouchMenuContent m_content;
    std::map<int, TouchLabel*> m_lab;
    std::map<QString, TouchLabel*> m_fixed;
    QImage m_picture; // the captions, drawn off screen
    QTimer m_autoexit;
    QColor m_back = Qt::black;
    QColor m_fore = Qt::white;
    bool m_dragging = false;
    bool m_dragMoved = false;
    QPoint m_dragStart;
    QPoint m_dragWindowStart;
    QPoint m_mainStart;
    double m_opacity = 1;
    QPointer<QWidget> m_previousFocus;
    bool m_unloading = false;
};

// Owns the touch window: opens it for the dashboard and the other windows (it is loaded anew on
// each opening), and unloads it when a skin brings its own appearance file.
class TouchMenuController : public QObject {
    Q_OBJECT
public:
    explicit TouchMenuController(QWidget* mainWindow);
    ~TouchMenuController() override;

    // Opens the window with the given pages (see core::openTouchMenu).
    void open(int leftPage, int rightPage = -1);
    // Unloads the window at once (a new skin, the exit sequence).
    void unload();
    Touchscreen* window() const { return m_window; }

private:
    QPointer<QWidget> m_main;
    QPointer<Touchscreen> m_window;
};

// Stores the bar's place (Werte 92 top, Werte 93 left, in twips) when a drag of the bar ends.
void storeBarPosition(int topTwips, int leftTwips);

} // namespace ortavis::touch
