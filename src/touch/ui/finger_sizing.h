#pragma once

class QWidget;

namespace ortavis::touch {

// The least height of a control that a finger hits reliably.
constexpr int kFingerHeight = 40;

// Makes a window fit for fingers when touch operation is on (Check 201): its buttons, boxes,
// lists and sliders are at least kFingerHeight high, and its scrolled pages follow a finger
// dragged over them (QScroller). Off gives the controls their own heights back and stops the
// finger scrolling.
void fitForFingers(QWidget* root, bool on);

} // namespace ortavis::touch
