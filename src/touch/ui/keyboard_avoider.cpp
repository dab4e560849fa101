/*
 * Moves the focused box out from under the on-screen keyboard, checked again on every keyboard
 * rectangle, keyboard visibility and focus change. update measures the box in screen coordinates
 * with liftAboveKeyboard, first scrolls the nearest enclosing QScrollArea as far as it can, then
 * moves the box's whole window up by what is still covered. The moved window and its first
 * position are remembered so restore, run when the keyboard or focus goes and on destruction, puts
 * it back.
 */
#include "touch/ui/keyboard_avoider.h"

#include <QApplication>
#include <QInputMethod>
#include <QScrollArea>
#include <QScrollBar>

namespace ortavis::touch {

int liftAboveKeyboard(const QRect& box, const QRect& keyboard, int margin) {
    if (keyboard.isEmpty() || box.isEmpty()) return 0;
    // QRect::bottom() is top + height - 1, hence the + 1: box bottom 500, margin 8, keyboard top
    // 480 gives a lift of 29.
    const int overlap = box.bottom() + margin - keyboard.top() + 1;
    // A keyboard that does not reach into the box's columns covers nothing.
    if (box.right() < keyboard.left() || box.left() > keyboard.right()) return 0;
    return overlap > 0 ? overlap : 0;
}

KeyboardAvoider::KeyboardAvoider(QObject* parent) : QObject(parent) {
    QInputMethod* im = QGuiApplication::inputMethod();
    connect(im, &QInputMethod::keyboardRectangleChanged, this, &KeyboardAvoider::update);
    connect(im, &QInputMethod::visibleChanged, this, &KeyboardAvoider::update);
    connect(qApp, &QApplication::focusChanged, this, &KeyboardAvoider::update);
}

KeyboardAvoider::~KeyboardAvoider() {
    restore();
}

QRect KeyboardAvoider::keyboardRect() {
    QInputMethod* im = QGuiApplication::inputMethod();
    if (!im->isVisible()) return {};
    // The virtual keyboard reports its panel in screen coordinates.
    return im->keyboardRectangle().toAlignedRect();
}

void KeyboardAvoider::restore() {
    if (m_moved) m_moved->move(m_original);
    m_moved = nullptr;
}

void KeyboardAvoider::update() {
    QWidget* box = QApplication::focusWidget();
    const QRect keyboard = keyboardRect();
    if (!box || keyboard.isEmpty()) {
        restore();
        return;
    }
    auto global = [](QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    int lift = liftAboveKeyboard(global(box), keyboard);
    // A box already above the keyboard leaves a moved window where it is.
    if (lift == 0) return;
    // Inside a scroll area the page scrolls first.
    for (QWidget* p = box->parentWidget(); p; p = p->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(p);
        if (!area) continue;
        QScrollBar* bar = area->verticalScrollBar();
        const int room = bar->maximum() - bar->value();
        // Scrolls at most by the room left, then measures again: lift 50 with room 30 scrolls 30
        // and leaves about 20 for the window.
        bar->setValue(bar->value() + std::min(room, lift));
        lift = liftAboveKeyboard(global(box), keyboard);
        // Only the nearest scroll area is tried.
        break;
    }
    if (lift == 0) return;
    QWidget* window = box->window();
    // A different window: the previous one goes back first. The same window keeps its first
    // position, so repeated lifts add up and restore undoes them all.
    if (m_moved != window) {
        restore();
        m_moved = window;
        m_original = window->pos();
    }
    window->move(window->x(), window->y() - lift);
}

} // namespace ortavis::touch
