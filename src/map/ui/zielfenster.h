#pragma once

#include <optional>
#include <set>
#include <string>

#include <QImage>
#include <QPoint>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "map/current_street.h"
#include "map/map_picture_cache.h"
#include "map/map_view.h"
#include "map/osm_engine.h"
#include "map/osm_renderer.h"
#include "map/poi_tree.h"
#include "map/raster_maps.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGestureEvent;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPagedPaintDevice;
class QMenu;
class QMenuBar;
class QPushButton;
class QSlider;
class QTreeWidget;
class QTreeWidgetItem;

namespace ortavis::map::ui {

class Zielfenster;
class CalibrationDialog;

// The picture box of the map window: shows the overlay surface and hands pointer input to the
// window.
class MapArea : public QWidget {
    Q_OBJECT
public:
    explicit MapArea(Zielfenster& window);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool gestureEvent(QGestureEvent* event);
    Zielfenster& m_window;
    double m_pinch = 1;
    int m_wheel = 0; // wheel turn not yet a whole notch
};

// The map window "Kartenansicht": the view state, the base layer drawn from the OSM map cache,
// the position marker on the overlay, following and autozoom, panning and zooming by keys,
// wheel, pinch and dragging.
class Zielfenster : public QWidget {
    Q_OBJECT
public:
    // appDir: the program's data folder; the maps live in its Maps/ (markers) and Maps/OSM/
    // (installed maps and the cache).
    explicit Zielfenster(const std::string& appDir, QWidget* parent = nullptr);
    ~Zielfenster() override;

    // Centres the view on a point at a zoom level and redraws (no following).
    void showAt(double lonDeg, double latDeg, int level);
    // ShowKarte: redraws the view centred on the point, with chooseMap first choosing the map
    // that covers it. The base layer is kept while the point stays near the centre it was built
    // for; the overlay is always drawn anew.
    void ShowKarte(double lonDeg, double latDeg, bool chooseMap = true);
    // ShowDaten: the coordinate boxes, and with "Karte scrollen" the view follows the point.
    void ShowDaten(double lonDeg, double latDeg);
    // ShowFromExtern: another window shows a point (a traffic message, a POI). Following stops
    // (it comes back with Timer_Fokus), the view centres on the point, at least at a street
    // level, and with infoMode the point is drawn as the information point: a red ring with the
    // text in a box above it ("\xB5" breaks the text's lines).
    void ShowFromExtern(double lonDeg, double latDeg, const std::string& text, bool infoMode);
    // The information point shown instead of the position marker, until following moves on.
    struct InfoPoint {
        double lonDeg = 0, latDeg = 0;
        std::string text; // Windows-1252
    };
    const std::optional<InfoPoint>& infoPoint() const { return m_info; }

    // Builds the cache for the current view anew and redraws when it is ready.
    void refreshCache();

    // The Extras menu: the main window's "Tracking aktiv" and "Statistik..." entries.
    void setExtrasActions(QAction* tracking, QAction* statistics);
    // An entry the program adds below the picture menu's own (the settings dialog).
    void addPictureMenuAction(QAction* action);

    // The timers' work, public so that the sequences run without waiting for them.
    void Timer_ShowMap_Tick();
    void Timer_Zoom_Tick();
    void Timer_Fokus_Tick();
    // The Start button: toggles the started (following) state.
    void Starten_Click();
    void zoomIn();
    void zoomOut();
    void zoomStandard();
    // Moves the view centre by a window vector and redraws.
    void panBy(double dx, double dy);

    // The picture menu (right mouse button) at a point of the map area.
    void showPictureMenu(QPoint areaPoint);
    QMenu* pictureMenu() const { return m_pictureMenu; }
    // "Save...": the base layer as a picture, its format by the file's extension.
    bool savePicture(const QString& file);
    // The name "Save..." proposes: the nearest place within 25 km when the map shows detail.
    QString proposedPictureName() const;
    // "Print...": the base layer with the place, date, centre and licence on one page.
    void printPicture(QPagedPaintDevice& device);
    // "Zielpunkt setzen" and "Startpunkt setzen": the clicked point.
    std::optional<PointE5> destination() const { return m_destination; }
    std::optional<PointE5> startPoint() const { return m_startPoint; }
    // The street under the position (or the destination while the GPS is not connected), as the
    // last drawing of the vector map found it.
    const CurrentStreet& currentStreet() const { return m_street.current(); }

    // The calibrated pictures: the list, the picture reader, the imports and the next map.
    MapList& maps() { return m_maps; }
    const MapPictureCache& pictureCache() const { return m_picture; }
    // CalMapImport or CalGMIImport by the file's extension, then the list is read again, the
    // places around the map are added to its alias and the view moves to it.
    bool importCalibration(const QString& file);
    // Chooses the next larger map that covers the view centre.
    void nextMap();
    // A map of the list chosen (its index): the view shows that map around its middle.
    void showListedMap(int index);
    QListWidget* mapListBox() const { return m_mapListBox; }
    // The layer check boxes of the current picture map: "Show City names", "Show Streets",
    // "Areas (Industrial..)", "Other (Railway..)".
    QCheckBox* layerBox(int n) const { return m_layerBoxes[n]; }
    QLabel* labelMapInfo() const { return m_labelMapInfo; }
    // "Kalib / not show": while checked the current map stays (unless "Next Map" is pressed) and
    // the calibration dialog edits it; closing the dialog unchecks it.
    QCheckBox* kalib() const { return m_kalib; }
    CalibrationDialog* calibrationDialog() const { return m_calibration; }
    QLabel* labelDaten() const { return m_labelDaten; }
    // MapOSMListBox: the installed OSM maps, "Import (Name - Date)" each.
    QListWidget* osmMapList() const { return m_osmMapList; }
    // OSMMapsRead: fills the list anew from the maps folder.
    void OSMMapsRead();

    bool started() const { return m_started; }
    const QTimer& timerShowMap() const { return m_timerShowMap; }
    const QTimer& timerZoom() const { return m_timerZoom; }
    const QTimer& timerFokus() const { return m_timerFokus; }
    const QTimer& timerStart() const { return m_timerStart; }
    const QTimer& zoomRedrawTimer() const { return m_zoomRedraw; }
    // Runs a manual zoom's redraw now instead of after 250 ms.
    void flushZoomRedraw();

    QCheckBox* drehen() const { return m_drehen; }
    QCheckBox* threeD() const { return m_threeD; }
    QCheckBox* autozoom() const { return m_autozoom; }
    QCheckBox* scrollMap() const { return m_scroll; }
    QComboBox* comboPfeil() const { return m_comboPfeil; }
    QSlider* slidePfeil() const { return m_slidePfeil; }
    QPushButton* startButton() const { return m_start; }
    QPushButton* standardButton() const { return m_standard; }
    QWidget* sidePanel() const { return m_panel; }
    QMenu* extrasMenu() const { return m_extras; }
    // POIView: the POI categories shown on the map.
    QTreeWidget* poiView() const { return m_poiView; }
    const PoiTree& poiTree() const { return m_poiTree; }
    QLabel* poiImage() const { return m_poiImage; }
    QString latitudeBox() const;
    QString longitudeBox() const;

    MapArea* mapArea() const { return m_area; }
    const MapView& view() const { return m_view; }
    MapView& view() { return m_view; }
    const QImage& baseLayer() const { return m_base; }
    const QImage& overlay() const { return m_overlay; }
    const QImage& marker() const { return m_marker; }
    OsmEngine& engine() { return m_engine; }
    bool baseLayerReady() const { return m_ready; }
    // How often the base layer was drawn (a redraw that only moved the marker does not count).
    int baseLayerBuilds() const { return m_builds; }

signals:
    // The base layer of the current view was drawn from a cache that holds the view.
    void baseLayerDrawn();
    // The map cache for the view could not be written: the base layer stays incomplete.
    void baseLayerFailed(const QString& error);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Closing the window settles the calibration's unsaved edits first ("Cancel" keeps it open).
    void closeEvent(QCloseEvent* event) override;

private:
    friend class MapArea;
    void buildControls();
    void onWorkEnde(int result, const QString& text);
    void onCacheFailed(const QString& error);
    void setZoomFactor(double factor);
    void manualInteraction();
    void zoomBy(int steps);
    void areaResized();
    void dragTo(QPoint at);
    void dragEnd(QPoint at);
    void redraw();
    void drawBase();
    void drawOverlay();
    void ShowStandort(QPainter& painter);
    void drawInfoPoint(QPainter& painter);
    void MapsLesen();
    void fillMapList();
    void LoadMapPicture();
    void mapChanged();
    void selectListedMap();
    bool drawPicture();
    bool drawTurnedPicture();
    QImage picturePart(const QRect& clip, QSizeF shown);
    void layerBoxToggled();
    void kalibToggled(bool on);
    // The calibration dialog is open on the map the window shows.
    bool calibratingShownMap() const;
    // A click (no drag) on the shown picture while it is calibrated: the dialog takes its pixel.
    bool calibrationClick(QPointF at);
    // The dialog's unsaved edits settled before the current map changes; false to stay.
    bool settleCalibration();
    MapChoiceView mapChoiceView() const;
    void calibrationSaved(int index);
    void importCommand();
    void loadMarker();
    void markerChosen(int index);
    void loadCacheTick();
    void setEngineView();
    void reportDrawing(const OsmDrawResult& result);
    void noticeOnce(const std::string& text);
    void loadPoiView();
    void poiItemChanged(QTreeWidgetItem* item);
    void poiItemClicked(QTreeWidgetItem* item);
    void saveCommand();
    void printCommand();
    void currentPosition(double& lonDeg, double& latDeg) const;
    std::optional<PointE5> streetReference() const;
    RedrawKey redrawKey() const;

    std::string m_appDir;
    MapView m_view;
    OsmEngine m_engine;
    QImage m_base;
    QImage m_overlay;
    QImage m_marker;
    double m_lon = 0, m_lat = 0;
    bool m_ready = false;
    bool m_busy = false;
    bool m_redrawPending = false;
    bool m_started = false;
    bool m_forceRebuild = true;
    bool m_cacheFast = false;
    bool m_cacheUsable = false; // the last base layer was drawn from a readable cache
    int m_builds = 0;
    double m_standardFactor = 0;
    RedrawKey m_builtKey;
    PointE5 m_builtCentre;
    std::optional<QPoint> m_dragStart;
    QPoint m_dragOffset;

    MapArea* m_area = nullptr;
    QWidget* m_panel = nullptr;
    QMenuBar* m_menuBar = nullptr;
    QMenu* m_extras = nullptr;
    QMenu* m_pictureMenu = nullptr;
    QPoint m_menuPoint;
    std::optional<PointE5> m_destination, m_startPoint;
    std::optional<InfoPoint> m_info;
    std::set<std::string> m_reportedErrors;
    QPushButton* m_start = nullptr;
    QPushButton* m_zoomIn = nullptr;
    QPushButton* m_zoomOut = nullptr;
    QPushButton* m_standard = nullptr;
    QCheckBox* m_drehen = nullptr;
    QCheckBox* m_threeD = nullptr;
    QCheckBox* m_autozoom = nullptr;
    QCheckBox* m_scroll = nullptr;
    QComboBox* m_comboPfeil = nullptr;
    QSlider* m_slidePfeil = nullptr;
    QLabel* m_latBox = nullptr;
    QLabel* m_lonBox = nullptr;
    QLabel* m_labelDaten = nullptr;
    QTreeWidget* m_poiView = nullptr;
    QListWidget* m_mapListBox = nullptr;
    QListWidget* m_osmMapList = nullptr;
    QCheckBox* m_layerBoxes[4] = {};
    QLabel* m_labelMapInfo = nullptr;
    QCheckBox* m_kalib = nullptr;
    CalibrationDialog* m_calibration = nullptr;
    MapList m_maps;
    MapPictureCache m_picture;
    bool m_nextMap = false;
    bool m_pictureOnly = false; // the base layer is a picture without a vector layer
    QLabel* m_poiImage = nullptr;
    PoiTree m_poiTree;
    std::map<int, std::string> m_poiShown;
    CurrentStreetTracker m_street;

    QTimer m_timerShowMap, m_timerZoom, m_timerFokus, m_timerStart, m_timerLoadCache, m_zoomRedraw;
};

// "--map LAT,LON,LEVEL [--course DEG] [--screenshot FILE.png] [--size WxH]": opens the map window
// alone, centred there (with a course: turned by "drehen" and the marker on the point), and with
// a screenshot file writes a PNG of it once the base layer is drawn, then ends.
// Returns the exit code when the arguments asked for the map window, nothing otherwise.
std::optional<int> runMapOption(const QStringList& arguments, const std::string& appDir);

} // namespace ortavis::map::ui
