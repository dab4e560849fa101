#pragma once

#include <optional>
#include <string>

#include <QImage>
#include <QPoint>
#include <QStringList>
#include <QWidget>

#include "map/map_view.h"
#include "map/osm_engine.h"
#include "map/osm_renderer.h"

namespace ortavis::map::ui {

// The map window "Kartenansicht": the view state, the base layer drawn from the OSM map cache,
// panning and zooming by keys, wheel and dragging.
class Zielfenster : public QWidget {
    Q_OBJECT
public:
    // mapsDir: AppDir/Maps/OSM, the installed maps and the cache.
    explicit Zielfenster(const std::string& mapsDir, QWidget* parent = nullptr);

    // Centres the view on a point at a zoom level and redraws (no following).
    void showAt(double lonDeg, double latDeg, int level);
    // ShowKarte: redraws the view centred on the point.
    void ShowKarte(double lonDeg, double latDeg);
    // Builds the cache for the current view anew and redraws when it is ready.
    void refreshCache();

    const MapView& view() const { return m_view; }
    MapView& view() { return m_view; }
    const QImage& baseLayer() const { return m_base; }
    OsmEngine& engine() { return m_engine; }
    bool baseLayerReady() const { return m_ready; }

signals:
    // The base layer of the current view was drawn from a cache that holds the view.
    void baseLayerDrawn();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void onWorkEnde(int result, const QString& text);
    void zoomBy(int steps);
    void panBy(double dx, double dy);
    void drawBase();

    MapView m_view;
    OsmEngine m_engine;
    QImage m_base;
    double m_lon = 0, m_lat = 0;
    bool m_ready = false;
    bool m_busy = false;
    bool m_redrawPending = false;
    std::optional<QPoint> m_dragStart;
};

// "--map LAT,LON,LEVEL [--screenshot FILE.png] [--size WxH]": opens the map window alone, centred
// there, and with a screenshot file writes a PNG of it once the base layer is drawn, then ends.
// Returns the exit code when the arguments asked for the map window, nothing otherwise.
std::optional<int> runMapOption(const QStringList& arguments, const std::string& appDir);

} // namespace ortavis::map::ui
