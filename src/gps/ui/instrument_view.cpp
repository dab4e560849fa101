/*
 * Paints one dashboard instrument, lets the editing mode drag its place, its size and the
 * speedometer scale, and reports presses to the dashboard. Each view registers itself as an
 * instrument surface on construction and unregisters on destruction. It paints by wrapping its
 * QPainter in the map graphics surface that instruments().draw receives. Outside the editing mode
 * a press only emits pressed. Inside it, the press picks a drag kind, each move applies it
 * relative to the press, and the release stores a scale change in the settings and emits edited.
 */
#include "gps/ui/instrument_view.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>

#include "base/text.h"
#include "core/settings.h"
#include "core/settings_index.h"

namespace ortavis::gps {

using core::settings;

namespace {
// The grip also sets the smallest size, twice its width each way.
constexpr int kResizeGrip = 16; // pixels at the lower right corner that resize
constexpr double kTwipsPerScaleStep = 200;
} // namespace

InstrumentView::InstrumentView(InstrumentKind kind, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_look(defaultInstrumentLook(kind)) {
    setObjectName(instrumentName(kind));
    const TwipSize size = defaultInstrumentSize(kind);
    // The default size is in twips and is converted to whole pixels.
    resize(static_cast<int>(size.width / kTwipsPerPixel),
           static_cast<int>(size.height / kTwipsPerPixel));
    hide(); // the skin decides which instruments are shown
    addInstrumentSurface(this);
}

InstrumentView::~InstrumentView() {
    removeInstrumentSurface(this);
}

bool InstrumentView::shown() const {
    return isVisible();
}

void InstrumentView::requestRepaint() {
    update();
}

void InstrumentView::setLook(const InstrumentLook& look) {
    m_look = look;
    update();
}

void InstrumentView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    map::cGraphics g(&instrumentGdip());
    if (g.CreateFromPainter(&painter) != map::kOk) return;
    instruments().draw(m_kind, g, width(), height(), m_look);
}

void InstrumentView::resizeEvent(QResizeEvent* event) {
    // The altitude display's column count follows the view's width, converted to twips.
    if (m_kind == InstrumentKind::Anzeige_Hoehe)
        instruments().hoehe.columns = static_cast<int>(width() * kTwipsPerPixel);
    QWidget::resizeEvent(event);
}

void InstrumentView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // A font set on the widget, for example by the dashboard's applyLook, is copied into the
        // look the instrument paints with.
        m_look.fontName = core::utf8ToCp1252(font().family().toStdString());
        // A font sized in pixels reports a point size of -1, so the previous size is kept.
        if (font().pointSizeF() > 0) m_look.fontSize = font().pointSizeF();
        m_look.fontBold = font().bold();
        update();
    }
    QWidget::changeEvent(event);
}

void InstrumentView::mousePressEvent(QMouseEvent* event) {
    if (!instrumentEditMode()) {
        emit pressed(m_kind, event->button(), event->position().toPoint());
        return;
    }
    // Positions are taken in the parent's coordinates, so moving the widget during a drag does not
    // shift the reference point.
    m_dragStart = mapToParent(event->position().toPoint());
    m_startGeometry = geometry();
    m_startScale = instruments().tacho.scale;
    const QPoint p = event->position().toPoint();
    // A left press on the speedometer always adjusts its scale. On other presses the lower-right
    // grip resizes and the rest of the area moves.
    if (m_kind == InstrumentKind::Anzeige_Tacho && event->button() == Qt::LeftButton) {
        m_drag = Drag::Scale;
    } else if (p.x() >= width() - kResizeGrip && p.y() >= height() - kResizeGrip) {
        m_drag = Drag::Resize;
    } else {
        m_drag = Drag::Move;
    }
}

void InstrumentView::mouseMoveEvent(QMouseEvent* event) {
    if (m_drag == Drag::None) return;
    const QPoint delta = mapToParent(event->position().toPoint()) - m_dragStart;
    switch (m_drag) {
    case Drag::Scale: {
        SpeedometerScale& sc = instruments().tacho.scale;
        // Each kTwipsPerScaleStep twips of horizontal drag changes the offset s by one, and
        // vertical drag changes the factor k the same way. trunc drops partial steps toward zero.
        sc.s = m_startScale.s + std::trunc(delta.x() * kTwipsPerPixel / kTwipsPerScaleStep);
        const double k =
            m_startScale.k + std::trunc(delta.y() * kTwipsPerPixel / kTwipsPerScaleStep);
        // A factor of zero is skipped, leaving the last one in place.
        if (k != 0) sc.k = k;
        TachoDarstellen();
        break;
    }
    case Drag::Move: {
        QRect g = m_startGeometry.translated(delta);
        if (parentWidget()) {
            const QRect area = parentWidget()->rect();
            // The area stays inside the parent; an area wider or taller than the parent is pinned
            // at 0.
            g.moveLeft(std::clamp(g.left(), 0, std::max(0, area.width() - g.width())));
            g.moveTop(std::clamp(g.top(), 0, std::max(0, area.height() - g.height())));
        }
        setGeometry(g);
        break;
    }
    case Drag::Resize:
        // The size grows from the starting geometry and never drops below 32 pixels either way.
        resize(std::max(kResizeGrip * 2, m_startGeometry.width() + delta.x()),
               std::max(kResizeGrip * 2, m_startGeometry.height() + delta.y()));
        break;
    case Drag::None:
        break;
    }
}

void InstrumentView::mouseReleaseEvent(QMouseEvent*) {
    if (m_drag == Drag::None) return;
    if (m_drag == Drag::Scale) {
        // The skin keeps the adjusted scale.
        const SpeedometerScale& sc = instruments().tacho.scale;
        // Both values are stored as whole numbers, matching the truncated steps.
        settings().setWert(werte::kScaleFactor, std::to_string(static_cast<long long>(sc.k)));
        settings().setWert(werte::kScaleOffset, std::to_string(static_cast<long long>(sc.s)));
    }
    m_drag = Drag::None;
    emit edited(m_kind);
}

} // namespace ortavis::gps
