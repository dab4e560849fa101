#include "map/ui/zielfenster.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace ortavis::map::ui {

Zielfenster::Zielfenster(const std::string& mapsDir, QWidget* parent)
    : QWidget(parent), m_engine(mapsDir) {
    setWindowTitle(QStringLiteral("Kartenansicht"));
    setFocusPolicy(Qt::StrongFocus);
    m_view.setZoomFactor(zoomFactorForLevel(14));
    connect(&m_engine, &OsmEngine::WorkEnde, this, &Zielfenster::onWorkEnde);
}

void Zielfenster::showAt(double lonDeg, double latDeg, int level) {
    m_view.setZoomFactor(zoomFactorForLevel(level));
    ShowKarte(lonDeg, latDeg);
    refreshCache();
}

void Zielfenster::ShowKarte(double lonDeg, double latDeg) {
    m_lon = lonDeg;
    m_lat = latDeg;
    // A redraw asked for while one runs is kept (the newest) and run after it.
    if (m_busy) {
        m_redrawPending = true;
        return;
    }
    m_busy = true;
    do {
        m_redrawPending = false;
        drawBase();
    } while (m_redrawPending);
    m_busy = false;
    update();
}

void Zielfenster::drawBase() {
    m_view.setWindowSize(width(), height());
    m_view.centreOn(m_lon, m_lat);
    m_base = QImage(width(), height(), QImage::Format_ARGB32_Premultiplied);
    m_base.fill(QColor(230, 230, 230));
    const OsmDrawResult r = ZeichneOSM(m_base, m_view, m_engine.cacheFile(), {});
    if (r.cacheMissing) {
        QPainter p(&m_base);
        p.setPen(Qt::black);
        p.drawText(5, 20, QStringLiteral("No Mapfile"));
    }
}

void Zielfenster::refreshCache() {
    m_ready = false;
    m_view.setWindowSize(width(), height());
    m_view.centreOn(m_lon, m_lat);
    m_engine.SetZielBild(m_view.zoomLevel(), m_view.southEast().latE5, m_view.northWest().lonE5,
                         m_view.northWest().latE5, m_view.southEast().lonE5);
    m_engine.setTurning(m_view.rotating());
    m_engine.ReCache();
    m_engine.StartCache(2);
}

void Zielfenster::onWorkEnde(int result, const QString&) {
    if (result != 1) return;
    ShowKarte(m_lon, m_lat);
    m_ready = true;
    emit baseLayerDrawn();
}

void Zielfenster::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!m_base.isNull()) p.drawImage(0, 0, m_base);
}

void Zielfenster::resizeEvent(QResizeEvent*) {
    ShowKarte(m_lon, m_lat);
}

void Zielfenster::zoomBy(int steps) {
    double f = m_view.zoomFactor();
    for (int i = 0; i < steps; ++i) f = zoomInFactor(f);
    for (int i = 0; i > steps; --i) f = zoomFactorForLevel(zoomLevelForFactor(f) - 1);
    m_view.setZoomFactor(f);
    ShowKarte(m_lon, m_lat);
    refreshCache();
}

void Zielfenster::panBy(double dx, double dy) {
    const PointE5 c = m_view.fromWindow(width() / 2.0 + dx, height() / 2.0 + dy);
    ShowKarte(c.lonE5 / 1e5, c.latE5 / 1e5);
    refreshCache();
}

void Zielfenster::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
        panBy(-width() / 3.0, 0);
        break;
    case Qt::Key_Right:
        panBy(width() / 3.0, 0);
        break;
    case Qt::Key_Up:
        panBy(0, -height() / 3.0);
        break;
    case Qt::Key_Down:
        panBy(0, height() / 3.0);
        break;
    case Qt::Key_PageUp:
        if (m_view.zoomLevel() < 15) zoomBy(1);
        break;
    case Qt::Key_PageDown:
        zoomBy(-1);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

// The wheel steps the zoom like "Zoom +" and "Zoom -".
void Zielfenster::wheelEvent(QWheelEvent* event) {
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0) zoomBy(steps);
}

void Zielfenster::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_dragStart = event->position().toPoint();
}

// Dragging moves the view centre by the drag vector and redraws once on release.
void Zielfenster::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_dragStart) return;
    const QPoint d = event->position().toPoint() - *m_dragStart;
    m_dragStart.reset();
    if (!d.isNull()) panBy(-d.x(), -d.y());
}

std::optional<int> runMapOption(const QStringList& arguments, const std::string& appDir) {
    const int mapAt = arguments.indexOf(QStringLiteral("--map"));
    if (mapAt < 0) return std::nullopt;
    const QStringList parts = arguments.value(mapAt + 1).split(',');
    bool okLat = false, okLon = false, okLevel = false;
    const double lat = parts.value(0).toDouble(&okLat);
    const double lon = parts.value(1).toDouble(&okLon);
    const int level = parts.value(2).toInt(&okLevel);
    if (parts.size() != 3 || !okLat || !okLon || !okLevel || std::abs(lat) > 90 ||
        std::abs(lon) > 180 || level < 1 || level > 15) {
        std::fprintf(stderr, "usage: ortavis --map LAT,LON,LEVEL [--screenshot FILE.png]\n");
        return 2;
    }
    const int shotAt = arguments.indexOf(QStringLiteral("--screenshot"));
    const QString shot = shotAt >= 0 ? arguments.value(shotAt + 1) : QString();
    // "--size WxH" for pictures at other window sizes; 1280 x 800 by default.
    QSize size(1280, 800);
    const int sizeAt = arguments.indexOf(QStringLiteral("--size"));
    if (sizeAt >= 0) {
        const QStringList wh = arguments.value(sizeAt + 1).split('x');
        const int w = wh.value(0).toInt(), h = wh.value(1).toInt();
        if (wh.size() == 2 && w >= 100 && h >= 100 && w <= 8000 && h <= 8000) size = QSize(w, h);
    }
    Zielfenster window((std::filesystem::path(appDir) / "Maps" / "OSM").string());
    window.resize(size);
    window.show();
    int code = 0;
    if (!shot.isEmpty())
        QObject::connect(&window, &Zielfenster::baseLayerDrawn, &window, [&] {
            if (!window.grab().save(shot)) {
                std::fprintf(stderr, "ortavis: cannot write %s\n", qPrintable(shot));
                code = 1;
            }
            QApplication::quit();
        });
    window.showAt(lon, lat, level);
    const int loop = QApplication::exec();
    return code != 0 ? code : loop;
}

} // namespace ortavis::map::ui
