#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

namespace ortavis::touch {

// How far a box must move up so that it lies above the keyboard with a margin; 0 when it does
// already or the keyboard is not shown (an empty rectangle). Both in screen coordinates.
int liftAboveKeyboard(const QRect& box, const QRect& keyboard, int margin = 8);

// Keeps the focused text box above the on-screen keyboard (QInputMethod::keyboardRectangle):
// a box in a scroll area is scrolled into view above it, any other box moves its window up. The
// window goes back to its place when the keyboard hides or the focus leaves.
class KeyboardAvoider : public QObject {
    Q_OBJECT
public:
    explicit KeyboardAvoider(QObject* parent = nullptr);
    ~KeyboardAvoider() override;

    // The keyboard's rectangle in screen coordinates.
    static QRect keyboardRect();
    // Checks the focused box against the keyboard now.
    void update();

private:
    void restore();

    QPointer<QWidget> m_moved; // the window moved up, and where it was
    QPoint m_original;
};

} // namespace ortavis::touch
