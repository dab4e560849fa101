#pragma once

#include <string_view>

#include <QPainter>
#include <QString>
#include <QTransform>

// What the drawing surface's source files share; not for use outside the drawing surface.
namespace ortavis::map::detail {

// Domain text (Windows-1252) as the painter takes it.
QString surfaceText(std::string_view cp1252);

// Applies one transform step to the painter: order 0 before the current transform (the step
// applies first to a point), else after it.
void combine(QPainter& p, const QTransform& step, int order);

// The pen cap of a cap number; the caps a pen cannot draw are flat (and drawn as shapes).
Qt::PenCapStyle qtCap(int cap);

} // namespace ortavis::map::detail
