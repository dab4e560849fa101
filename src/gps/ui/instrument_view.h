#pragma once

#include <QWidget>

#include "gps/instruments.h"

namespace ortavis::gps {

// One drawing area of the dashboard. Paints its instrument from instruments(); a press outside
// the editing mode is reported to the dashboard (touch menu, label format menu).
class InstrumentView : public QWidget, public InstrumentSurface {
    Q_OBJECT
public:
    explicit InstrumentView(InstrumentKind kind, QWidget* parent = nullptr);
    ~InstrumentView() override;
    InstrumentKind kind() const { return m_kind; }
    void setLook(const InstrumentLook& look);
    const InstrumentLook& look() const { return m_look; }

    // InstrumentSurface
    InstrumentKind instrumentKind() const override { return m_kind; }
    bool shown() const override;
    void requestRepaint() override;

signals:
    void pressed(ortavis::gps::InstrumentKind kind, Qt::MouseButton button, QPoint pos);
    // The editing mode moved or resized the area, or changed the speedometer scale.
    void edited(ortavis::gps::InstrumentKind kind);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Drag { None, Scale, Move, Resize };
    InstrumentKind m_kind;
    InstrumentLook m_look;
    Drag m_drag = Drag::None;
    QPoint m_dragStart; // in the parent's coordinates
    QRect m_startGeometry;
    SpeedometerScale m_startScale;
};

} // namespace ortavis::gps
