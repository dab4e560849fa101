/*
 * Walks the root widget and all its descendants twice over in one pass: controls (buttons, line
 * edits, combo boxes, spin boxes and sliders, but not scroll bars) get their minimum height raised
 * to kFingerHeight, and each scroll area gets QScroller's touch gesture on its viewport. The
 * height a control had before is kept in a dynamic property on the control itself, so switching
 * off can restore it and clear the property.
 */
#include "touch/ui/finger_sizing.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QScroller>
#include <QWidget>

namespace ortavis::touch {

namespace {

// The height a control had before it was made fit for fingers.
constexpr const char* kOwnHeight = "ortavisOwnMinimumHeight";

bool isControl(QWidget* w) {
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
           qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
           qobject_cast<QAbstractSlider*>(w);
}

} // namespace

void fitForFingers(QWidget* root, bool on) {
    if (!root) return;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren returns only descendants, so the root is added to be treated like any child.
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (isControl(w)) {
            // Scroll bars of the scrolled pages keep their size: the finger scrolls the page.
            if (qobject_cast<QScrollBar*>(w)) continue;
            if (on) {
                // Stored only once: a second call with on keeps the first height, e.g. own 24,
                // raised to 40, and a repeated call still remembers 24, not 40.
                if (!w->property(kOwnHeight).isValid())
                    w->setProperty(kOwnHeight, w->minimumHeight());
                w->setMinimumHeight(std::max(w->minimumHeight(), kFingerHeight));
            } else if (w->property(kOwnHeight).isValid()) {
                w->setMinimumHeight(w->property(kOwnHeight).toInt());
                w->setProperty(kOwnHeight, QVariant());
            }
        }
        // A scroll area is not a control, so this runs independently of the height step above.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            if (on)
                QScroller::grabGesture(area->viewport(), QScroller::TouchGesture);
            else
                QScroller::ungrabGesture(area->viewport());
        }
    }
}

} // namespace ortavis::touch
