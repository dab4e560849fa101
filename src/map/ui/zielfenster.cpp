#include "map/ui/zielfenster.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QFileDialog>
#include <QFileInfo>
#include <QGestureEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "base/app_dir.h"
#include "base/app_state.h"
#include "base/clock.h"
#include "base/debug_log.h"
#include "base/qt_text.h"
#include "core/language.h"
#include "core/notices.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "gps/dashboard_labels.h"
#include "gps/gps_state.h"
#include "gps/nmea_parser.h"
#include "map/map_follow.h"
#include "map/map_picture.h"
#include "map/osm_cache.h"
#include "map/ui/calibration_dialog.h"

namespace ortavis::map::ui {

namespace {

// The transparent colour of the marker pictures.
constexpr QRgb kMarkerKey = 0xFF9CCAFC; // RGB 156, 202, 252
// A drawing faster than this lets the cache follow the view.
constexpr std::int64_t kCacheFollowMs = 150;

// The language table's menu caption n, or the Latin-1 fallback when the table holds an empty text
// for it.
QString menuCaption(int n, const char* fallback) {
    const std::string& t = core::language().menuCaption(n);
    return t.empty() ? QString::fromLatin1(fallback) : core::toQt(t);
}

QString languageText(int n, const char* fallback) {
    const std::string& t = core::language().text(n);
    return t.empty() ? QString::fromUtf8(fallback) : core::toQt(t);
}

// Options 15, 16 and 17 are tested in that order and the first one set wins; with none of them set
// the format is Decimal.
CoordinateFormat coordinateFormat() {
    const core::SettingsTables& s = core::settings();
    if (s.option(15)) return CoordinateFormat::DegreesMinutesCompact;
    if (s.option(16)) return CoordinateFormat::DegreesMinutes;
    if (s.option(17)) return CoordinateFormat::DegreesMinutesSeconds;
    return CoordinateFormat::Decimal;
}

// The text of the dashboard label of that name, or an empty string when no label has the name.
QString labelText(const char* name) {
    const gps::DashboardLabel* label = gps::dashboardLabels().find(name);
    return label ? core::toQt(label->text) : QString();
}

// The POI folder under the program folder, <appDir>/POI/OSM, joined with the platform's separator.
std::string poiFolder(const std::string& appDir) {
    return (std::filesystem::path(appDir) / "POI" / "OSM").string();
}

// The item data role that holds a POI tree item's node key, by which poiItemChanged and
// poiItemClicked find the node in m_poiTree again.
const int kPoiKeyRole = Qt::UserRole;

} // namespace

// --- Picture box ------------------------------------------------------------------------------

MapArea::MapArea(Zielfenster& window) : QWidget(&window), m_window(window) {
    setObjectName("Bild");
    // Strong focus lets a click on the picture take the keyboard focus, so arrow and page keys
    // reach the window's key handling.
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(100, 100);
    // Touch events are accepted and the pinch gesture grabbed so that event() receives
    // QEvent::Gesture for gestureEvent.
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
}

bool MapArea::event(QEvent* event) {
    // QWidget has no virtual handler for gestures, so they are routed here; every other event goes
    // the usual way.
    if (event->type() == QEvent::Gesture) return gestureEvent(static_cast<QGestureEvent*>(event));
    return QWidget::event(event);
}

// A pinch steps the zoom like "Zoom +" and "Zoom -", one step per half again of spread.
bool MapArea::gestureEvent(QGestureEvent* event) {
    // m_pinch is the spread multiplied up since the last step; e.g. scale factors adding up to
    // 2.25 give two "Zoom +" steps (2.25 / 1.5 / 1.5 = 1), and 1.6 gives one step with 1.0667 left
    // over.
    auto* pinch = static_cast<QPinchGesture*>(event->gesture(Qt::PinchGesture));
    if (!pinch) return false;
    // A new pinch starts from 1, so what was left over from the previous pinch is not carried into
    // it.
    if (pinch->state() == Qt::GestureStarted) m_pinch = 1;
    m_pinch *= pinch->scaleFactor();
    while (m_pinch >= 1.5) {
        m_pinch /= 1.5;
        m_window.zoomBy(1);
    }
    // Pinching in below 1 / 1.5 (about 0.667) steps out, one step per factor of 1.5, the same way
    // as spreading steps in.
    while (m_pinch <= 1 / 1.5) {
        m_pinch *= 1.5;
        m_window.zoomBy(-1);
    }
    // The gesture is taken here and not passed on to the parent.
    event->accept();
    return true;
}

void MapArea::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // m_dragStart is set from a left press until its release; meanwhile the unmarked base layer is
    // drawn shifted by the drag, on the same grey drawBase fills with.
    if (m_window.m_dragStart) {
        // While dragging the base layer follows the pointer; the overlay waits for the release.
        p.fillRect(rect(), QColor(230, 230, 230));
        p.drawImage(m_window.m_dragOffset, m_window.m_base);
    } else if (!m_window.m_overlay.isNull()) {
        p.drawImage(0, 0, m_window.m_overlay);
    }
}

void MapArea::resizeEvent(QResizeEvent*) {
    // The window forces a base layer of the new size.
    m_window.areaResized();
}

// The wheel steps the zoom like "Zoom +" and "Zoom -", one step per notch of 120. Touchpads and
// fine wheels send a notch in parts: they add up, and a turn back starts afresh.
void MapArea::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    // Example: +60 then +60 add up to 120, one step with nothing left; +60 then -30 clears the 60
    // and keeps -30. A delta of zero also clears a positive remainder.
    if ((delta > 0) != (m_wheel > 0)) m_wheel = 0;
    m_wheel += delta;
    // Integer division truncates toward zero: -250 gives -2 steps and keeps -10.
    const int steps = m_wheel / 120;
    m_wheel -= steps * 120;
    if (steps != 0) m_window.zoomBy(steps);
    event->accept();
}

void MapArea::mousePressEvent(QMouseEvent* event) {
    // Only right and left presses do anything: the right opens the picture menu at the pointer,
    // the left starts a possible drag.
    if (event->button() == Qt::RightButton) m_window.showPictureMenu(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        m_window.m_dragStart = event->position().toPoint();
        m_window.m_dragOffset = {};
    }
}

void MapArea::mouseMoveEvent(QMouseEvent* event) {
    // Moves only count after a left press; without one the pointer just passes over.
    if (m_window.m_dragStart) m_window.dragTo(event->position().toPoint());
}

void MapArea::mouseReleaseEvent(QMouseEvent* event) {
    // Releases of other buttons leave a started drag running.
    if (event->button() != Qt::LeftButton) return;
    // While a picture is calibrated, a click on it takes its pixel; a drag still pans.
    if (m_window.calibrationClick(event->position())) return;
    m_window.dragEnd(event->position().toPoint());
}

// --- Window -----------------------------------------------------------------------------------

Zielfenster::Zielfenster(const std::string& appDir, QWidget* parent)
    : QWidget(parent), m_appDir(appDir),
      m_engine((std::filesystem::path(appDir) / "Maps" / "OSM").string()),
      m_maps((std::filesystem::path(appDir) / "Maps").string()) {
    // The OSM engine works in <appDir>/Maps/OSM and the map list in <appDir>/Maps.
    setWindowTitle(QStringLiteral("Kartenansicht"));
    setObjectName("Zielfenster");
    // The "Standard" zoom is level 14; buildControls runs before setZoomFactor because
    // setZoomFactor writes the tooltip of the "Standard" button that buildControls makes.
    m_standardFactor = zoomFactorForLevel(14);
    buildControls();
    setZoomFactor(m_standardFactor);

    // Every timer is single-shot: each run is started again by its handler or by the code that
    // needs it.
    m_timerShowMap.setSingleShot(true);
    m_timerShowMap.setInterval(kTimerShowMapFirstMs);
    m_timerZoom.setSingleShot(true);
    m_timerZoom.setInterval(kTimerZoomMs);
    m_timerFokus.setSingleShot(true);
    m_timerFokus.setInterval(kTimerFokusMs);
    m_timerStart.setSingleShot(true);
    m_timerStart.setInterval(kTimerStartMs);
    m_timerLoadCache.setSingleShot(true);
    m_timerLoadCache.setInterval(kTimerLoadCacheMs);
    m_zoomRedraw.setSingleShot(true);
    m_zoomRedraw.setInterval(kManualZoomRedrawMs);
    connect(&m_timerShowMap, &QTimer::timeout, this, &Zielfenster::Timer_ShowMap_Tick);
    connect(&m_timerZoom, &QTimer::timeout, this, &Zielfenster::Timer_Zoom_Tick);
    connect(&m_timerFokus, &QTimer::timeout, this, &Zielfenster::Timer_Fokus_Tick);
    // The start timer begins the following unless "Start" was pressed already; showAt and
    // ShowFromExtern stop it, since a point was asked for.
    connect(&m_timerStart, &QTimer::timeout, this, [this] {
        if (!m_started) Starten_Click();
    });
    connect(&m_timerLoadCache, &QTimer::timeout, this, &Zielfenster::loadCacheTick);
    connect(&m_zoomRedraw, &QTimer::timeout, this, &Zielfenster::flushZoomRedraw);
    // The engine reports an ended job (cache built or import done) and a cache that could not be
    // written.
    connect(&m_engine, &OsmEngine::WorkEnde, this, &Zielfenster::onWorkEnde);
    connect(&m_engine, &OsmEngine::cacheFailed, this, &Zielfenster::onCacheFailed);

    // The picture maps are read first (which opens the current map's picture and fills the list
    // box), then the installed OSM maps, then the POI tree.
    MapsLesen();
    OSMMapsRead();
    loadPoiView();
    // Opened without a point: the current position, else the main place of the installed map.
    double lon = 0, lat = 0;
    // The GPS position; a position of exactly 0, 0 counts as none yet.
    currentPosition(lon, lat);
    if (lon == 0 && lat == 0)
        if (auto at = installedMapsCentre(m_engine.mapsDir())) {
            // The centre comes in units of 1e-5 degrees: e.g. lonE5 1234567 is 12.34567 degrees.
            lon = at->lonE5 / 1e5;
            lat = at->latE5 / 1e5;
        }
    // Only stored here: later redraws (resize, timers, showAt) centre on this point.
    m_lon = lon;
    m_lat = lat;
    m_timerStart.start();
}

Zielfenster::~Zielfenster() = default;

void Zielfenster::buildControls() {
    // No margins or spacing, so the picture box reaches the window's edges.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_menuBar = new QMenuBar(this);
    m_extras = m_menuBar->addMenu(QStringLiteral("E&xtras"));
    // The Extras menu stays hidden until setExtrasActions gives it at least one action.
    m_extras->menuAction()->setVisible(false);
    outer->setMenuBar(m_menuBar);

    // The buttons stay visible while the side panel is hidden (started).
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 2, 4, 2);
    m_start = new QPushButton(menuCaption(52, "Start"), this);
    m_start->setObjectName("Starten");
    m_zoomIn = new QPushButton(QStringLiteral("Zoom +"), this);
    m_zoomOut = new QPushButton(QStringLiteral("Zoom -"), this);
    m_standard = new QPushButton(QStringLiteral("Standard"), this);
    // Tab focus only: a click on a button leaves the keyboard focus on the picture box, so the
    // arrow keys keep panning.
    for (QPushButton* b : {m_start, m_zoomIn, m_zoomOut, m_standard}) {
        b->setFocusPolicy(Qt::TabFocus);
        bar->addWidget(b);
    }
    m_labelDaten = new QLabel(this);
    m_labelDaten->setObjectName("LabelDaten");
    // The data label takes the rest of the bar's width.
    bar->addWidget(m_labelDaten, 1);
    outer->addLayout(bar);
    connect(m_start, &QPushButton::clicked, this, &Zielfenster::Starten_Click);
    connect(m_zoomIn, &QPushButton::clicked, this, &Zielfenster::zoomIn);
    connect(m_zoomOut, &QPushButton::clicked, this, &Zielfenster::zoomOut);
    connect(m_standard, &QPushButton::clicked, this, &Zielfenster::zoomStandard);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_area = new MapArea(*this);
    row->addWidget(m_area, 1);
    m_panel = new QWidget(this);
    m_panel->setObjectName("SidePanel");
    m_panel->setFixedWidth(210);
    auto* side = new QVBoxLayout(m_panel);
    m_scroll = new QCheckBox(QStringLiteral("Karte scrollen"), m_panel);
    m_autozoom = new QCheckBox(QStringLiteral("Autozoom"), m_panel);
    m_drehen = new QCheckBox(QStringLiteral("drehen"), m_panel);
    m_threeD = new QCheckBox(QStringLiteral("3D"), m_panel);
    // Scrolling and autozoom start on; manualInteraction turns them off and the zoom and focus
    // timers turn them on again.
    m_scroll->setChecked(true);
    m_autozoom->setChecked(true);
    for (QCheckBox* c : {m_scroll, m_autozoom, m_drehen, m_threeD}) side->addWidget(c);
    // Turning and 3D change the view's geometry: the base layer is forced anew, the engine is told
    // whether the map turns, and the cache is asked again after the load timer.
    auto viewChanged = [this] {
        m_forceRebuild = true;
        m_engine.setTurning(m_drehen->isChecked());
        redraw();
        m_timerLoadCache.start();
    };
    connect(m_drehen, &QCheckBox::toggled, this, viewChanged);
    connect(m_threeD, &QCheckBox::toggled, this, viewChanged);

    side->addWidget(new QLabel(QStringLiteral("Position"), m_panel));
    m_comboPfeil = new QComboBox(m_panel);
    m_comboPfeil->setObjectName("ComboPfeil");
    side->addWidget(m_comboPfeil);
    m_slidePfeil = new QSlider(Qt::Horizontal, m_panel);
    m_slidePfeil->setObjectName("SlidePfeil");
    // The marker size runs from 1 to 10, starting at 3, and goes to markerPlacement; a change only
    // redraws the overlay, the base layer stays as it is.
    m_slidePfeil->setRange(1, 10);
    m_slidePfeil->setValue(3);
    side->addWidget(m_slidePfeil);
    connect(m_slidePfeil, &QSlider::valueChanged, this, [this] {
        drawOverlay();
        m_area->update();
    });
    m_latBox = new QLabel(m_panel);
    m_lonBox = new QLabel(m_panel);
    side->addWidget(m_latBox);
    side->addWidget(m_lonBox);
    // The POI categories and the calibrated pictures share the lower part of the panel.
    auto* tabs = new QTabWidget(m_panel);
    side->addWidget(tabs, 1);
    auto* poiPage = new QWidget(tabs);
    auto* poiLayout = new QVBoxLayout(poiPage);
    poiLayout->setContentsMargins(0, 0, 0, 0);
    m_poiView = new QTreeWidget(poiPage);
    m_poiView->setObjectName("POIView");
    m_poiView->setHeaderHidden(true);
    poiLayout->addWidget(m_poiView, 1);
    m_poiImage = new QLabel(poiPage);
    m_poiImage->setObjectName("POIImage");
    m_poiImage->setAlignment(Qt::AlignCenter);
    poiLayout->addWidget(m_poiImage);
    tabs->addTab(poiPage, QStringLiteral("POI"));

    auto* mapsPage = new QWidget(tabs);
    auto* mapsLayout = new QVBoxLayout(mapsPage);
    mapsLayout->setContentsMargins(0, 0, 0, 0);
    mapsLayout->setSpacing(1);
    m_mapListBox = new QListWidget(mapsPage);
    m_mapListBox->setObjectName("MapListBox");
    // The list takes what the panel has to spare; at 480 pixels it shows two lines, so that
    // the window still fits a small car screen.
    m_mapListBox->setMinimumHeight(2 * m_mapListBox->fontMetrics().height() + 8);
    mapsLayout->addWidget(m_mapListBox, 1);
    const char* layerCaptions[] = {"Show City names", "Show Streets", "Areas (Industrial..)",
                                   "Other (Railway..)"};
    // The four boxes, in order, stand for the record's showCities, showStreet, showAreas and
    // showOther, as layerBoxToggled and mapChanged read and write them.
    for (int i = 0; i < 4; ++i) {
        m_layerBoxes[i] = new QCheckBox(QString::fromLatin1(layerCaptions[i]), mapsPage);
        mapsLayout->addWidget(m_layerBoxes[i]);
        connect(m_layerBoxes[i], &QCheckBox::toggled, this, &Zielfenster::layerBoxToggled);
    }
    m_kalib = new QCheckBox(QStringLiteral("Kalib / not show"), mapsPage);
    m_kalib->setObjectName("Kalib");
    mapsLayout->addWidget(m_kalib);
    connect(m_kalib, &QCheckBox::toggled, this, &Zielfenster::kalibToggled);
    m_labelMapInfo = new QLabel(mapsPage);
    m_labelMapInfo->setObjectName("LabelMapInfo");
    mapsLayout->addWidget(m_labelMapInfo);
    auto* mapButtons = new QHBoxLayout;
    auto* importButton = new QPushButton(QStringLiteral("Import..."), mapsPage);
    importButton->setObjectName("MapImport");
    auto* nextButton = new QPushButton(QStringLiteral("Next Map"), mapsPage);
    nextButton->setObjectName("NextMap");
    mapButtons->addWidget(importButton);
    mapButtons->addWidget(nextButton);
    mapsLayout->addLayout(mapButtons);
    connect(importButton, &QPushButton::clicked, this, &Zielfenster::importCommand);
    connect(nextButton, &QPushButton::clicked, this, &Zielfenster::nextMap);
    // Checking an entry makes the map active; clicking it shows that map.
    connect(m_mapListBox, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // The item's data is its list index, kept apart from the row because the list box sorts by
        // alias.
        const int index = item->data(Qt::UserRole).toInt();
        // Entries at or below the world map's index are not records to save.
        if (index <= MapList::kWorldMap) return;
        // Only the record's showMap flag changes; MapSave writes that one record, and the base
        // layer is forced anew. While fillMapList fills the box this signal is blocked, so setting
        // the check states there saves nothing.
        m_maps.record(index).showMap = item->checkState() == Qt::Checked;
        m_maps.MapSave(index);
        m_forceRebuild = true;
        redraw();
    });
    connect(m_mapListBox, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { showListedMap(item->data(Qt::UserRole).toInt()); });
    tabs->addTab(mapsPage, QStringLiteral("Maps"));
    m_osmMapList = new QListWidget(tabs);
    m_osmMapList->setObjectName("MapOSMListBox");
    tabs->addTab(m_osmMapList, QStringLiteral("OSM"));
    connect(m_poiView, &QTreeWidget::itemChanged, this, &Zielfenster::poiItemChanged);
    connect(m_poiView, &QTreeWidget::itemClicked, this, &Zielfenster::poiItemClicked);
    row->addWidget(m_panel);
    outer->addLayout(row, 1);
    // Focusing the window focuses the picture box.
    setFocusProxy(m_area);

    m_pictureMenu = new QMenu(this);
    m_pictureMenu->setObjectName("MenuPicture");
    m_pictureMenu->addAction(QStringLiteral("Zielpunkt setzen"), this, [this] {
        // m_menuPoint was set by showPictureMenu before the menu opened, in picture box
        // coordinates; the view turns it into a point of the map.
        m_destination = m_view.fromWindow(m_menuPoint.x(), m_menuPoint.y());
    });
    m_pictureMenu->addAction(QStringLiteral("Startpunkt setzen"), this, [this] {
        m_startPoint = m_view.fromWindow(m_menuPoint.x(), m_menuPoint.y());
    });
    m_pictureMenu->addSeparator();
    m_pictureMenu->addAction(QStringLiteral("Save..."), this, &Zielfenster::saveCommand);
    m_pictureMenu->addAction(QStringLiteral("Print..."), this, &Zielfenster::printCommand);
}

void Zielfenster::setExtrasActions(QAction* tracking, QAction* statistics) {
    // null actions are skipped, and the menu is shown only when at least one action was added.
    m_extras->clear();
    for (QAction* a : {tracking, statistics})
        if (a) m_extras->addAction(a);
    m_extras->menuAction()->setVisible(!m_extras->isEmpty());
}

void Zielfenster::addPictureMenuAction(QAction* action) {
    // Each added action gets a separator of its own above it.
    m_pictureMenu->addSeparator();
    m_pictureMenu->addAction(action);
}

QString Zielfenster::latitudeBox() const {
    return m_latBox->text();
}

QString Zielfenster::longitudeBox() const {
    return m_lonBox->text();
}

// --- Maps folder ------------------------------------------------------------------------------

void Zielfenster::MapsLesen() {
    // The folder the marker pictures are listed from.
    const std::string folder = (std::filesystem::path(m_appDir) / "Maps").string();
    // The list is read first, then the list box filled, then the current map's picture opened and
    // shown.
    m_maps.MapsLesen();
    fillMapList();
    mapChanged();
    // Blocked while refilled: otherwise adding the first item would call markerChosen and
    // overwrite the saved choice.
    const QSignalBlocker block(m_comboPfeil);
    m_comboPfeil->clear();
    // Setting 155 holds the chosen marker file; empty means the default marker.
    std::string chosen = core::settings().wert(155);
    if (chosen.empty()) chosen = kDefaultMarker;
    int current = -1;
    for (const std::string& file : markerFiles(folder)) {
        m_comboPfeil->addItem(QString::fromStdString(markerName(file)),
                              QString::fromStdString(file));
        // Matched without regard to case; when no file matches, the combo keeps the first item,
        // which Qt makes current when the first item is added.
        if (core::toQt(file).compare(core::toQt(chosen), Qt::CaseInsensitive) == 0)
            current = m_comboPfeil->count() - 1;
    }
    if (current >= 0) m_comboPfeil->setCurrentIndex(current);
    // A unique connection, since MapsLesen can run again and a plain connect would call
    // markerChosen once per run.
    connect(m_comboPfeil, &QComboBox::currentIndexChanged, this, &Zielfenster::markerChosen,
            Qt::UniqueConnection);
    // In Fast mode the marker picture is not loaded here.
    if (core::app().graphicsMode != core::GraphicsMode::Fast) loadMarker();
}

// The aliases of the picture maps, sorted, checked when the map is active.
void Zielfenster::fillMapList() {
    // Blocked so that setting each item's check state does not reach the itemChanged handler and
    // save the records.
    const QSignalBlocker block(m_mapListBox);
    m_mapListBox->clear();
    // Only indexes above the world map's index up to count() are listed; the world map itself
    // never appears.
    for (int i = MapList::kWorldMap + 1; i <= m_maps.count(); ++i) {
        const MapRecord& map = m_maps.record(i);
        auto* item = new QListWidgetItem(core::toQt(map.alias), m_mapListBox);
        item->setData(Qt::UserRole, i);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(map.showMap ? Qt::Checked : Qt::Unchecked);
    }
    // Sorted by alias text; the index stays in each item's data.
    m_mapListBox->sortItems();
}

// The current map changed: its picture is opened, the layer boxes show its flags and the list
// box selects it.
void Zielfenster::mapChanged() {
    // The picture is opened first: it may write the picture size into the record before the view
    // takes it.
    LoadMapPicture();
    const MapRecord& map = m_maps.currentMap();
    // A listed map that is not calibrated yet (spans of zero) can be chosen for calibrating; the
    // view then stays on the world map, whose transform divides by no zero.
    m_view.setMap(map.usable() ? map : worldMap());
    // The base layer must show the new map even where the view did not move.
    m_forceRebuild = true;
    // The dialog follows to another map (its edits were settled before the map changed).
    if (m_calibration && m_calibration->isVisible() &&
        (!m_calibration->calibration() ||
         m_calibration->calibration()->mapName() != m_maps.currentMap().name))
        m_calibration->showMap(m_maps.current());
    const bool flags[] = {map.showCities, map.showStreet, map.showAreas, map.showOther};
    for (int i = 0; i < 4; ++i) {
        // Blocked so that setting the boxes does not call layerBoxToggled and save the flags back.
        const QSignalBlocker block(m_layerBoxes[i]);
        m_layerBoxes[i]->setChecked(flags[i]);
        // The world map has no layers of its own to switch.
        m_layerBoxes[i]->setEnabled(!map.isWorldMap());
    }
    selectListedMap();
}

void Zielfenster::selectListedMap() {
    // Blocked so the new selection does not count as a click; when the current map is the world
    // map no row is chosen.
    const QSignalBlocker block(m_mapListBox);
    m_mapListBox->clearSelection();
    for (int i = 0; i < m_mapListBox->count(); ++i)
        if (m_mapListBox->item(i)->data(Qt::UserRole).toInt() == m_maps.current())
            m_mapListBox->setCurrentRow(i);
}

// LoadMapPicture: only the picture's header is read here; the visible part is read when drawn.
void Zielfenster::LoadMapPicture() {
    const MapRecord& map = m_maps.currentMap();
    // The world map has no picture: the previous one is closed and the size label cleared.
    if (map.isWorldMap()) {
        m_picture.close();
        m_labelMapInfo->clear();
        return;
    }
    if (!m_picture.open(map.file)) {
        // noticeOnce shows each distinct error only once, so a picture that keeps failing does not
        // repeat its notice on every map change.
        noticeOnce("Map picture not loaded: " + m_picture.lastError());
        m_labelMapInfo->clear();
        return;
    }
    const QSize size = m_picture.size();
    m_labelMapInfo->setText(QStringLiteral("Size: %1x%2").arg(size.width()).arg(size.height()));
    // A record with no picture size yet takes the picture's size.
    if (map.picWidth <= 0 || map.picHeight <= 0)
        m_maps.setPictureSize(m_maps.current(), size.width(), size.height());
    // The fast graphics mode draws no PNG pictures, only the formats the platform draws
    // directly; the label says why the map stays empty.
    if (core::app().graphicsMode == core::GraphicsMode::Fast && m_picture.isPng()) {
        m_picture.close();
        m_labelMapInfo->setText(m_labelMapInfo->text() +
                                QStringLiteral(" (PNG: not in Fast mode)"));
        core::debugCheckpoint("Map picture not loaded in Fast mode (PNG): " + map.file);
    }
}

// The visible part of the current picture, stretched to the window (with "drehen" turned, and
// enlarged so that the corners stay covered). False when the current
// map is no picture or is zoomed in beyond 3 of its pixels across the window.
bool Zielfenster::drawPicture() {
    const MapRecord& map = m_view.map();
    // With 3 or fewer picture pixels across the window the picture is not drawn, and drawBase
    // draws the vector layers instead.
    if (map.isWorldMap() || !m_picture.isOpen() || m_view.visibleWidth() <= 3) return false;
    // A turned scan has its own transform; see drawTurnedPicture.
    if (map.turned) return drawTurnedPicture();
    QRectF visible(m_view.visibleLeft(), m_view.visibleTop(), m_view.visibleWidth(),
                   m_view.visibleHeight());
    if (m_view.rotating()) {
        // Turned by any angle, the window's corners lie within half its diagonal of the centre:
        // a third of a side more on every side leaves the corners of a wide window empty at 45
        // degrees.
        const double halfDiagonal = std::hypot(visible.width(), visible.height()) / 2;
        // Example: an 800 x 600 visible part has a diagonal of 1000, so a 1000 x 1000 square
        // around the centre is read.
        const QPointF centre = visible.center();
        visible = QRectF(centre.x() - halfDiagonal, centre.y() - halfDiagonal, 2 * halfDiagonal,
                         2 * halfDiagonal);
    }
    // Aligned outward to whole pixels and cut to the picture; an empty cut still counts as a
    // picture, with nothing drawn.
    const QRect clip = visible.toAlignedRect().intersected(QRect(QPoint(0, 0), m_picture.size()));
    if (clip.isEmpty()) return true;
    // The target rectangle is found without rotation; the painter turns it about the window's
    // centre afterwards.
    MapView flat = m_view;
    flat.setRotation(false, 0);
    const PixelPoint a = flat.pictureToWindow({double(clip.left()), double(clip.top())});
    // QRect's right and bottom are inclusive: a clip 100 pixels wide at left 0 has right 99, so
    // 100 is the edge beyond its last pixel.
    const PixelPoint b =
        flat.pictureToWindow({double(clip.right() + 1), double(clip.bottom() + 1)});
    const QRectF target(QPointF(a.x, a.y), QPointF(b.x, b.y));
    // Read at the size it is drawn, so the picture cache scales it instead of the painter.
    const QImage part = picturePart(clip, target.size());
    if (part.isNull()) return true;
    QPainter p(&m_base);
    // Smooth scaling costs time: Fast mode draws without it.
    p.setRenderHint(QPainter::SmoothPixmapTransform,
                    core::app().graphicsMode != core::GraphicsMode::Fast);
    if (m_view.rotating()) {
        // The rotation turns about the centre of the base layer, by the view's angle converted
        // from radians to degrees.
        const QPointF centre(m_base.width() / 2.0, m_base.height() / 2.0);
        p.translate(centre);
        p.rotate(m_view.rotationRad() * 180 / std::numbers::pi);
        p.translate(-centre);
    }
    p.drawImage(target, part);
    return true;
}

// The part clip of the picture, read at the size it is drawn; null (with a notice) when it
// cannot be read.
QImage Zielfenster::picturePart(const QRect& clip, QSizeF shown) {
    // Rounded up, so the part read covers the whole target: e.g. 640.2 pixels wide reads 641.
    const QImage part = m_picture.region(clip, QSize(static_cast<int>(std::ceil(shown.width())),
                                                     static_cast<int>(std::ceil(shown.height()))));
    if (part.isNull()) noticeOnce("Map picture not loaded: " + m_picture.lastError());
    return part;
}

// A turned scan: the part of the scan under the window (turned with the map when "drehen" is
// checked) is read at the scale it is shown and drawn through the scan's own transform, so its
// north comes out up.
bool Zielfenster::drawTurnedPicture() {
    const MapRecord& map = m_view.map();
    // A scan pixel goes through the record's frame pixel into the view's picture space, and from
    // there to the window.
    const auto scanToWindow = [&](double x, double y) {
        return m_view.pictureToWindow(map.framePixel({x, y}));
    };
    // Scan pixels -> window pixels is affine: three points give it.
    const double unit = std::max<double>(m_picture.size().width(), 1);
    const PixelPoint o = scanToWindow(0, 0), ex = scanToWindow(unit, 0), ey = scanToWindow(0, unit);
    const QTransform transform((ex.x - o.x) / unit, (ex.y - o.y) / unit, (ey.x - o.x) / unit,
                               (ey.y - o.y) / unit, o.x, o.y);
    // The window's four corners taken back into scan pixels give the bounds of the scan part under
    // the window.
    double left = 1e18, top = 1e18, right = -1e18, bottom = -1e18;
    for (const QPointF corner :
         {QPointF(0, 0), QPointF(m_base.width(), 0), QPointF(0, m_base.height()),
          QPointF(m_base.width(), m_base.height())}) {
        // The inverse path: window to picture space through the view, then to scan pixels through
        // the record.
        const PixelPoint s = map.scanPixel(m_view.windowToPicture({corner.x(), corner.y()}));
        left = std::min(left, s.x);
        top = std::min(top, s.y);
        right = std::max(right, s.x);
        bottom = std::max(bottom, s.y);
    }
    // A pixel more on every side for the smoothing at the window's edges.
    const QRect clip = QRectF(QPointF(left - 1, top - 1), QPointF(right + 1, bottom + 1))
                           .toAlignedRect()
                           .intersected(QRect(QPoint(0, 0), m_picture.size()));
    if (clip.isEmpty()) return true;
    // The longer of the two axis lengths, so the part is read at the finest scale it is shown at:
    // m11 0.5 and m22 0.6 (with no shear) read at 0.6.
    const double scale = std::max(std::hypot(transform.m11(), transform.m12()),
                                  std::hypot(transform.m21(), transform.m22()));
    const QImage part = picturePart(clip, QSizeF(clip.size()) * scale);
    if (part.isNull()) return true;
    QPainter p(&m_base);
    p.setRenderHint(QPainter::SmoothPixmapTransform,
                    core::app().graphicsMode != core::GraphicsMode::Fast);
    // With the scan's transform on the painter, the clip is given in scan pixels and lands where
    // the scan pixels belong in the window.
    p.setTransform(transform);
    p.drawImage(QRectF(clip), part);
    return true;
}

void Zielfenster::layerBoxToggled() {
    // Nothing to save while no picture map is current.
    if (m_maps.current() <= MapList::kWorldMap) return;
    MapRecord& map = m_maps.record(m_maps.current());
    map.showCities = m_layerBoxes[0]->isChecked();
    map.showStreet = m_layerBoxes[1]->isChecked();
    map.showAreas = m_layerBoxes[2]->isChecked();
    map.showOther = m_layerBoxes[3]->isChecked();
    m_maps.MapSave();
    // The view's copy of the record takes the new flags, which drawBase reads.
    m_view.setMap(map);
    m_forceRebuild = true;
    redraw();
}

void Zielfenster::kalibToggled(bool on) {
    // Unchecking while the dialog is open settles its edits; on "Cancel" the box is checked again
    // with its signals blocked, so this slot does not run again.
    if (!on && m_calibration && m_calibration->isVisible() && !m_calibration->settleEdits()) {
        // "Cancel": the calibration goes on.
        const QSignalBlocker block(m_kalib);
        m_kalib->setChecked(true);
        return;
    }
    // The map list is given the box's state.
    m_maps.setKeepCurrent(on);
    if (!on) {
        // Hidden, the dialog makes calibratingShownMap false, so the redrawn overlay has no marks.
        if (m_calibration) m_calibration->hide();
        m_area->unsetCursor();
        drawOverlay();
        m_area->update();
        return;
    }
    // The dialog is made once, as a child of this window, and shown again on each check.
    if (!m_calibration) {
        m_calibration = new CalibrationDialog(m_maps, this);
        connect(m_calibration, &CalibrationDialog::saved, this, &Zielfenster::calibrationSaved);
        // The dialog's own close (after settling its edits) unchecks the box; by then the dialog
        // is hidden, so this slot does not ask a second time.
        connect(m_calibration, &QDialog::finished, m_kalib, [this] { m_kalib->setChecked(false); });
        // Each change of a point or coordinate redraws the overlay, so the marks on the map window
        // follow the dialog.
        connect(m_calibration, &CalibrationDialog::pointsChanged, this, [this] {
            drawOverlay();
            m_area->update();
        });
    }
    m_calibration->showMap(m_maps.current());
    m_calibration->show();
    // The cross cursor shows that a click takes a pixel.
    m_area->setCursor(Qt::CrossCursor);
}

bool Zielfenster::calibratingShownMap() const {
    // Marks and clicks only apply while the dialog calibrates the current map and the view shows
    // that map; a map that is not yet usable is viewed as the world map, so clicks on the window
    // do not reach it.
    return m_calibration && m_calibration->isVisible() && m_calibration->calibration() &&
           m_calibration->calibration()->mapName() == m_maps.currentMap().name &&
           !m_view.map().isWorldMap() && m_view.map().name == m_maps.currentMap().name;
}

bool Zielfenster::calibrationClick(QPointF at) {
    // Needs a pending left press, a release within 2 pixels (Manhattan) of it, and the shown map
    // being calibrated.
    if (!m_dragStart || (at.toPoint() - *m_dragStart).manhattanLength() > 2 ||
        !calibratingShownMap())
        return false;
    // Window point to picture space through the view, then to the scan pixel through the record:
    // the pixel the dialog holds.
    const PixelPoint scan = m_view.map().scanPixel(m_view.windowToPicture({at.x(), at.y()}));
    // A pixel outside the picture is left to dragEnd, which for so short a move only repaints.
    if (!m_calibration->takePixel(scan)) return false;
    // The press is used up, so the box stops drawing a drag.
    m_dragStart.reset();
    m_dragOffset = {};
    return true;
}

bool Zielfenster::settleCalibration() {
    // True when there is no dialog, the dialog is hidden, or its edits were saved, discarded or
    // absent.
    return !m_calibration || !m_calibration->isVisible() || m_calibration->settleEdits();
}

// A saved calibration shows at once: a map placed for the first time is shown around its
// middle, an edited one is drawn anew where the view is.
void Zielfenster::calibrationSaved(int index) {
    // Only a save of the current map changes what the window shows.
    if (index != m_maps.current()) return;
    const MapRecord& map = m_maps.currentMap();
    // Taken before mapChanged, which puts the record (now perhaps usable) into the view.
    const bool shown = m_view.map().name == map.name;
    mapChanged();
    if (!shown && map.usable()) {
        // Centred on the middle of the map's bounds; chooseMap is false so that ShowKarte keeps
        // this map current.
        ShowKarte((map.west + map.east) / 2, (map.north + map.south) / 2, false);
        return;
    }
    m_forceRebuild = true;
    redraw();
}

void Zielfenster::importCommand() {
    const QString file = QFileDialog::getOpenFileName(
        this, QStringLiteral("Import..."), QString(),
        QStringLiteral(
            "Calibrated maps (*.map *.gmi);;OziExplorer (*.map);;Map Calibrator (*.gmi)"));
    // An empty name means the file dialog was cancelled.
    if (!file.isEmpty()) importCalibration(file);
}

bool Zielfenster::importCalibration(const QString& file) {
    // The import makes its map current (and reads the list anew).
    if (!settleCalibration()) return false;
    const bool gmi =
        QFileInfo(file).suffix().compare(QStringLiteral("gmi"), Qt::CaseInsensitive) == 0;
    const std::string path = file.toStdString();
    const MapList::ImportResult r = gmi ? m_maps.CalGMIImport(path) : m_maps.CalMapImport(path);
    // The notice names the file and the import's error; nothing else changes.
    if (!r.ok) {
        core::Hinweis("Map import failed: " + core::fromQt(QFileInfo(file).fileName()) + " (" +
                          r.error + ")",
                      3);
        return false;
    }
    if (!r.notice.empty())
        core::Hinweis(core::fromQt(QFileInfo(file).fileName()) + ": " + r.notice, 3);
    const MapRecord& map = m_maps.record(r.index);
    // The middle of the imported map's bounds, in degrees.
    const double lon = (map.west + map.east) / 2, lat = (map.north + map.south) / 2;
    const std::vector<NearPlace> places =
        nearestPlaces(m_engine.cacheFile(), lon, lat, core::language().isGerman(), 2);
    const bool highSat = gmi && map.alias.rfind("HighSat", 0) == 0;
    // The alias gets the second place, then the nearest, when the nearest is within 25 km and the
    // map is no "HighSat" GMI map: nearest "A" and next "B" give " [B/A]", or " [B / A]" for a GMI
    // file.
    if (places.size() >= 2 && places[0].km < 25 && !highSat)
        m_maps.appendToAlias(r.index,
                             " [" + places[1].name + (gmi ? " / " : "/") + places[0].name + "]");
    // The list box is refilled because the alias may have changed.
    fillMapList();
    mapChanged();
    ShowKarte(lon, lat, false);
    return true;
}

void Zielfenster::nextMap() {
    if (m_calibration && m_calibration->isVisible() && m_calibration->hasUnsavedEdits()) {
        // Asked only when "Next Map" goes to another map: a copy of the list tells.
        MapList probe = m_maps;
        if (probe.SelectMap(m_lon, m_lat, true, mapChoiceView()) && !settleCalibration()) return;
    }
    // The next ShowKarte consumes the flag and chooses the next map around the view.
    m_nextMap = true;
    redraw();
}

void Zielfenster::showListedMap(int index) {
    // Only indexes of real list entries, above the world map's.
    if (index <= MapList::kWorldMap || index > m_maps.count()) return;
    if (index != m_maps.current() && !settleCalibration()) {
        // Needed because the click has already moved the list box's selection.
        selectListedMap(); // the list box shows the map being calibrated again
        return;
    }
    // When the list refuses the index, nothing is shown.
    if (!m_maps.setCurrent(index)) return;
    mapChanged();
    const MapRecord& map = m_maps.currentMap();
    ShowKarte((map.west + map.east) / 2, (map.north + map.south) / 2, false);
}

void Zielfenster::markerChosen(int index) {
    // The combo reports -1 when it is cleared.
    if (index < 0) return;
    // The file name kept in the item's data goes into setting 155, which MapsLesen reads back.
    core::settings().setWert(155, core::fromQt(m_comboPfeil->itemData(index).toString()));
    loadMarker();
    drawOverlay();
    m_area->update();
}

void Zielfenster::loadMarker() {
    std::string file = core::settings().wert(155);
    if (file.empty()) file = kDefaultMarker;
    // The combo's current entry takes priority over the setting.
    if (m_comboPfeil->currentIndex() >= 0)
        file = core::fromQt(m_comboPfeil->currentData().toString());
    const QString path =
        QString::fromStdString((std::filesystem::path(m_appDir) / "Maps").string()) + '/' +
        core::toQt(file);
    // The marker picture lies in <appDir>/Maps.
    QImage picture(path);
    if (picture.isNull()) {
        m_marker = QImage();
        // With a null marker ShowStandort draws nothing.
        core::Hinweis("Error by loading position bitmap.", 3);
        return;
    }
    // ARGB32 so that every scan line can be read as QRgb values.
    m_marker = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < m_marker.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_marker.scanLine(y));
        for (int x = 0; x < m_marker.width(); ++x)
            if ((line[x] | 0xFF000000) == kMarkerKey) line[x] = 0;
    }
}

void Zielfenster::OSMMapsRead() {
    m_osmMapList->clear();
    for (const std::string& entry : installedMapEntries(m_engine.mapsDir()))
        m_osmMapList->addItem(core::toQt(entry));
    // One text line stands for an empty list.
    if (m_osmMapList->count() == 0)
        m_osmMapList->addItem(core::language().isGerman()
                                  ? QStringLiteral("Keine installierten OSM-Karten gefunden")
                                  : QStringLiteral("No installed OSM-Maps found"));
}

// --- POI tree -------------------------------------------------------------------------------

void Zielfenster::loadPoiView() {
    // Blocked while building, so setting check states does not reach poiItemChanged and write the
    // database.
    const QSignalBlocker block(m_poiView);
    m_poiView->clear();
    if (!m_poiTree.load(poiFolder(m_appDir) + "/POIData.mdb", core::language().languageName)) {
        // Without the database the tree and its picture stay hidden.
        m_poiView->hide();
        m_poiImage->hide();
        core::Hinweis("OSM POI-Database not found. Please run setup again.", 3);
        return;
    }
    std::map<std::string, QTreeWidgetItem*> items;
    for (const PoiTree::Node& n : m_poiTree.nodes()) {
        // A node finds its parent by key among the items made so far; a node whose parent was not
        // made before it becomes a top-level item.
        auto parent = items.find(n.parent);
        auto* item = parent != items.end() ? new QTreeWidgetItem(parent->second)
                                           : new QTreeWidgetItem(m_poiView);
        item->setText(0, core::toQt(n.text));
        item->setData(0, kPoiKeyRole, QString::fromStdString(n.key));
        item->setCheckState(0, n.checked ? Qt::Checked : Qt::Unchecked);
        item->setExpanded(n.expanded);
        // Items are kept by key for the parent lookup and the font pass below.
        items[n.key] = item;
    }
    for (auto& [key, item] : items) {
        QFont f = item->font(0);
        // Keys starting with 'C' are never bold; every other node is bold as its node says.
        f.setBold(key[0] != 'C' && m_poiTree.find(key)->bold());
        item->setFont(0, f);
    }
    // The shown categories are kept for drawBase's options.
    m_poiShown = m_poiTree.shownCategories();
}

// Checking a node writes it into the database; the map shows the change from level 12 on.
void Zielfenster::poiItemChanged(QTreeWidgetItem* item) {
    // The key stored on the item.
    const std::string key = item->data(0, kPoiKeyRole).toString().toStdString();
    const bool on = item->checkState(0) == Qt::Checked;
    // When the tree does not take the change, the fonts and the map stay as they are.
    if (!m_poiTree.setChecked(key, on)) return;
    // Blocked because setting a font also emits itemChanged, which would call this slot again for
    // each ancestor.
    const QSignalBlocker block(m_poiView);
    // Every ancestor up to the top level gets its bold state anew from its node.
    for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) {
        const PoiTree::Node* n = m_poiTree.find(up->data(0, kPoiKeyRole).toString().toStdString());
        QFont f = up->font(0);
        f.setBold(n && n->bold());
        up->setFont(0, f);
    }
    m_poiShown = m_poiTree.shownCategories();
    // Level 12 and above draw POIs, so only there is the base layer forced anew.
    if (m_view.zoomLevel() > 11) {
        m_forceRebuild = true;
        redraw();
    }
}

void Zielfenster::poiItemClicked(QTreeWidgetItem* item) {
    const std::string key = item->data(0, kPoiKeyRole).toString().toStdString();
    const PoiTree::Node* n = m_poiTree.find(key);
    if (!n) return;
    // Nodes with 'C' keys use their tag as the picture name; others use the key without its first
    // character.
    const std::string name = key[0] == 'C' ? n->tag : key.substr(1);
    QString file = QString::fromStdString(poiFolder(m_appDir)) + '/' + core::toQt(name) + ".png";
    // For 'C' nodes every '#' is taken out of the file name.
    if (key[0] == 'C') file.remove('#');
    const QPixmap picture(file);
    if (picture.isNull())
        m_poiImage->setText(QStringLiteral("No Pic"));
    else
        m_poiImage->setPixmap(picture);
}

// --- Drawing ----------------------------------------------------------------------------------

void Zielfenster::currentPosition(double& lonDeg, double& latDeg) const {
    // The position as the GPS state holds it, in degrees.
    const gps::GpsState& gps = gps::gpsState();
    lonDeg = gps.Longitude;
    latDeg = gps.Latitude;
}

std::optional<PointE5> Zielfenster::streetReference() const {
    double lon = 0, lat = 0;
    currentPosition(lon, lat);
    std::optional<PointE5> position;
    // 0, 0 counts as no position; otherwise rounded to 1e-5 degrees: 8.123456 becomes 812346.
    if (lon != 0 || lat != 0) position = PointE5{std::llround(lon * 1e5), std::llround(lat * 1e5)};
    return map::streetReference(core::app().gpsRunning, position, m_destination);
}

RedrawKey Zielfenster::redrawKey() const {
    // baseLayerStale compares this key with the one the base layer was built for, so any change of
    // zoom, size, map, count, rotation, 3D or course can force a new base layer.
    RedrawKey k;
    k.zoomFactor = m_view.zoomFactor();
    k.width = m_area->width();
    k.height = m_area->height();
    k.mapIndex = m_maps.current();
    k.mapCount = m_maps.count();
    k.rotate = m_drehen->isChecked();
    k.threeD = m_threeD->isChecked();
    k.courseDeg = gps::gpsState().Course;
    return k;
}

void Zielfenster::setZoomFactor(double factor) {
    m_view.setZoomFactor(factor);
    // The "Standard" button's tooltip shows the current factor.
    m_standard->setToolTip(QString::number(factor));
}

void Zielfenster::showAt(double lonDeg, double latDeg, int level) {
    m_timerStart.stop(); // a point was asked for: no following
    // The level gives the factor the view is drawn at.
    setZoomFactor(zoomFactorForLevel(level));
    m_forceRebuild = true;
    ShowKarte(lonDeg, latDeg);
    // The cache is asked for the new view at once.
    refreshCache();
    // A picture drawn without a vector layer needs no cache: the view is complete.
    if (m_pictureOnly)
        QTimer::singleShot(0, this, [this] {
            m_ready = true;
            emit baseLayerDrawn();
        });
}

void Zielfenster::ShowFromExtern(double lonDeg, double latDeg, const std::string& text,
                                 bool infoMode) {
    // Level 13, to which a shown point is zoomed in at least.
    constexpr int kStreetLevel = 13;
    m_timerStart.stop();
    // Following is paused, so the next GPS tick does not move the view away from the point.
    manualInteraction();
    // In info mode the point is drawn as a ring with its text in place of the position marker;
    // otherwise an earlier one is removed.
    if (infoMode)
        m_info = InfoPoint{lonDeg, latDeg, text};
    else
        m_info.reset();
    // Zoomed in to level 13 when further out; a closer zoom is kept.
    if (m_view.zoomLevel() < kStreetLevel) setZoomFactor(zoomFactorForLevel(kStreetLevel));
    // With scrolling just turned off, ShowDaten only writes the coordinate boxes and keeps the
    // information point.
    ShowDaten(lonDeg, latDeg);
    ShowKarte(lonDeg, latDeg);
    refreshCache();
}

void Zielfenster::ShowKarte(double lonDeg, double latDeg, bool chooseMap) {
    // Panning goes round the globe across the antimeridian and stops at the poles.
    m_lon = wrapLongitude(lonDeg);
    // Example: a longitude of 190 wraps to the west side of the antimeridian, while a latitude of
    // 95 stays at 90.
    m_lat = std::clamp(latDeg, -90.0, 90.0);
    // A redraw asked for while one runs is kept (the newest) and run after it.
    if (m_busy) {
        m_redrawPending = true;
        return;
    }
    // m_lon and m_lat were stored before the busy test, so the repeated pass draws the newest
    // point asked for.
    m_busy = true;
    do {
        m_redrawPending = false;
        // A map is chosen for the point when asked, or when "Next Map" set m_nextMap; a change of
        // map opens its picture and forces a rebuild.
        if (chooseMap || m_nextMap) {
            if (m_maps.SelectMap(m_lon, m_lat, m_nextMap, mapChoiceView())) mapChanged();
            m_nextMap = false;
        }
        core::debugCheckpoint(" / Start Map View");
        // The next view is built on a copy and taken only when the base layer is drawn anew;
        // otherwise m_view stays the view the base layer was drawn for, so the overlay marks land
        // on that picture.
        MapView next = m_view;
        next.setWindowSize(m_area->width(), m_area->height());
        next.setThreeD(m_threeD->isChecked());
        next.setRotation(m_drehen->isChecked(), gps::gpsState().Course);
        next.centreOn(m_lon, m_lat);
        const RedrawKey key = redrawKey();
        // Drawn anew when forced, before the first drawing, or when baseLayerStale finds the key
        // or the centre moved too far from the built ones.
        if (m_forceRebuild || m_base.isNull() ||
            baseLayerStale(m_builtKey, key, m_builtCentre, next.centre(), next.northWest(),
                           next.southEast())) {
            m_view = next;
            m_builtKey = key;
            m_builtCentre = m_view.centre();
            m_forceRebuild = false;
            drawBase();
        }
        // The overlay is drawn on every pass, since the marker and the marks move without the base
        // layer.
        drawOverlay();
        core::debugCheckpoint(" / End Map View");
    } while (m_redrawPending);
    m_busy = false;
    // One repaint after all queued passes.
    m_area->update();
}

MapChoiceView Zielfenster::mapChoiceView() const {
    MapChoiceView choice;
    choice.zoomFactor = m_view.zoomFactor();
    choice.windowWidth = m_area->width();
    choice.threeD = m_threeD->isChecked();
    // The length of the view's diagonal, north-west corner to south-east corner, in km.
    choice.viewKm =
        gps::GreatCircleKm(m_view.northWest().latE5 / 1e5, m_view.northWest().lonE5 / 1e5,
                           m_view.southEast().latE5 / 1e5, m_view.southEast().lonE5 / 1e5);
    return choice;
}

void Zielfenster::redraw() {
    ShowKarte(m_lon, m_lat);
}

void Zielfenster::drawBase() {
    // Counts the drawings of the base layer.
    ++m_builds;
    // The start time decides below whether the cache may follow the view.
    const std::int64_t started = core::clock().tickMs();
    m_base = QImage(m_area->size(), QImage::Format_ARGB32_Premultiplied);
    // The same grey the drag shows around the shifted base layer.
    m_base.fill(QColor(230, 230, 230));
    OsmDrawOptions options;
    const MapRecord& map = m_view.map();
    options.showStreets = map.showStreet;
    options.showAreas = map.showAreas;
    options.showOther = map.showOther;
    options.showCities = map.showCities;
    options.german = core::language().isGerman();
    options.poiShown = &m_poiShown;
    options.poiIconDir = poiFolder(m_appDir);
    options.street = &m_street;
    options.reference = streetReference();
    options.speed = gps::gpsState().Speed;
    options.garminMapFile = core::settings().wert(werte::kGarminMapFile);
    // The picture is drawn first; the vector layers go over it.
    const bool picture = drawPicture();
    // Over a picture only the layers its record asks for are drawn.
    const bool vector =
        !picture || map.showStreet || map.showCities || map.showAreas || map.showOther;
    // showAt reads this to report a complete view without waiting for a cache.
    m_pictureOnly = picture && !vector;
    OsmDrawResult r;
    // Fast mode draws no vector layer.
    if (vector && core::app().graphicsMode != core::GraphicsMode::Fast) {
        core::debugCheckpoint(" / OSM Map View");
        r = ZeichneOSM(m_base, m_view, m_engine.cacheFile(), options);
    }
    // A view with a picture counts as usable whatever the cache did; without one the cache must be
    // neither broken nor missing.
    m_cacheUsable = picture || (!r.cacheBroken && !r.cacheMissing);
    reportDrawing(r);
    // The label says whether the OSM layer was drawn, with " Int.+" when it lies over a picture.
    QString source = r.drawn ? QStringLiteral(" / OSM") : QStringLiteral(" / Intern");
    if (picture && r.drawn) source += QStringLiteral(" Int.+");
    m_labelDaten->setText(source);
    // Neither a picture nor an installed OSM store: the base layer says so in its corner.
    if (!picture && installedStores(m_engine.mapsDir()).empty()) {
        QPainter p(&m_base);
        p.setPen(Qt::black);
        p.drawText(5, 20, QStringLiteral("No Mapfile"));
    }
    // Without a cache the engine builds one for the view ("Fast"); a quick drawing lets the
    // cache follow the view.
    if (r.cacheMissing) {
        m_cacheFast = true;
        m_timerLoadCache.start();
    } else if (core::clock().tickMs() - started < kCacheFollowMs) {
        m_timerLoadCache.start();
    }
}

// A drawing's failure is a notice once per distinct message; a cache that cannot be read is
// built again.
void Zielfenster::reportDrawing(const OsmDrawResult& result) {
    // The engine is given the current view and asked to build the cache again.
    if (result.cacheBroken) {
        setEngineView();
        m_engine.OSMDBCache(false);
    }
    if (result.error.empty()) return;
    // A broken cache is reported as "OSM Exit", every other error as "OSM Error".
    const std::string text = std::string(result.cacheBroken ? "OSM Exit -> " : "OSM Error -> ") +
                             "(" + result.error + ")";
    core::debugCheckpoint(result.cacheBroken ? "SHOW OSM Exit Err: " + result.error
                                             : "SHOW OSM Err: " + result.error);
    noticeOnce(text);
}

// A failure is shown once per distinct message, and the list of shown ones stays bounded.
void Zielfenster::noticeOnce(const std::string& text) {
    constexpr std::size_t kMaxReported = 64;
    // Repeats are silent; once 64 distinct messages were shown, new ones are silent as well.
    if (m_reportedErrors.count(text) || m_reportedErrors.size() >= kMaxReported) return;
    m_reportedErrors.insert(text);
    core::Hinweis(text, 3);
}

void Zielfenster::drawOverlay() {
    // Nothing to draw on before the first base layer.
    if (m_base.isNull()) return;
    // A copy, so the base layer stays unmarked for dragging, saving, printing and the next
    // overlay.
    m_overlay = m_base.copy();
    QPainter p(&m_overlay);
    p.setRenderHint(QPainter::Antialiasing, core::app().graphicsMode != core::GraphicsMode::Fast);
    p.setRenderHint(QPainter::SmoothPixmapTransform,
                    core::app().graphicsMode != core::GraphicsMode::Fast);
    // An information point takes the place of the position marker.
    if (m_info)
        drawInfoPoint(p);
    else
        ShowStandort(p);
    // The marks are drawn only while the shown map is calibrated.
    if (calibratingShownMap()) {
        const MapRecord& map = m_view.map();
        drawCalibrationMarks(p, *m_calibration->calibration(), [&](PixelPoint pixel) {
            // The middle of the scan's pixel, as the dialog marks it.
            const PixelPoint w =
                m_view.pictureToWindow(map.framePixel({pixel.x + 0.5, pixel.y + 0.5}));
            return QPointF(w.x, w.y);
        });
    }
}

// The information point: a red ring of 20 pixels, line width 4, and the text in a translucent
// box above it.
void Zielfenster::drawInfoPoint(QPainter& painter) {
    // The point's place in the window through the current view.
    const PixelPoint at = m_view.toWindow(m_info->lonDeg, m_info->latDeg);
    painter.save();
    painter.setPen(QPen(Qt::red, 4));
    painter.setBrush(Qt::NoBrush);
    // A radius of 10 gives the ring of 20 pixels.
    painter.drawEllipse(QPointF(at.x, at.y), 10, 10);
    if (!m_info->text.empty()) {
        QStringList lines;
        for (const std::string& line : infoTextLines(m_info->text)) lines << core::toQt(line);
        const QString text = lines.join('\n');
        const InfoBoxPlacement box =
            infoBoxPlacement(at, m_info->text.size(), m_overlay.width(),
                             m_view.markerScale(m_info->lonDeg, m_info->latDeg));
        QFont font = m_area->font();
        font.setPointSize(11);
        painter.setFont(font);
        // The text is measured 8 pixels narrower than the box, to a height of at most 200.
        const QRectF bound = painter.boundingRect(QRectF(0, 0, box.width - 8, 200),
                                                  Qt::AlignHCenter | Qt::TextWordWrap, text);
        // The frame grows up from the box's bottom by the text's height plus 8: text 40 high gives
        // a frame 48 high with its top 48 above the bottom.
        const QRectF frame(box.left, box.bottom - bound.height() - 8, box.width,
                           bound.height() + 8);
        painter.setPen(QPen(QColor(0, 0, 0, 0xEE), 1));
        painter.setBrush(QColor(0x8C, 0xB4, 0xF5, 0xD0));
        painter.drawRect(frame);
        // The text lies 4 pixels inside the frame on every side.
        painter.drawText(frame.adjusted(4, 4, -4, -4), Qt::AlignHCenter | Qt::TextWordWrap, text);
    }
    painter.restore();
}

// The position marker, centred on the position and turned by the course.
void Zielfenster::ShowStandort(QPainter& painter) {
    if (m_marker.isNull()) return;
    double lon = 0, lat = 0;
    currentPosition(lon, lat);
    if (lon == 0 && lat == 0) return; // no position yet
    const MarkerPlacement m =
        markerPlacement(m_view, lon, lat, gps::gpsState().Course, m_slidePfeil->value());
    // A side of zero or less draws no marker.
    if (m.side <= 0) return;
    painter.save();
    // Moved to the centre before turning, so the marker turns about its own middle.
    painter.translate(m.centre.x, m.centre.y);
    painter.rotate(m.angleDeg);
    painter.drawImage(QRectF(-m.side / 2.0, -m.side / 2.0, m.side, m.side), m_marker);
    painter.restore();
}

// --- Map cache --------------------------------------------------------------------------------

void Zielfenster::refreshCache() {
    // Not ready until the engine reports the new cache.
    m_ready = false;
    // The engine is told to renew its cache; the first load after it is a fast one.
    m_engine.ReCache();
    m_cacheFast = true;
    loadCacheTick();
}

void Zielfenster::setEngineView() {
    // The engine gets the view's level and its corners in the order south, west, north, east
    // (units of 1e-5 degrees).
    m_engine.SetZielBild(m_view.zoomLevel(), m_view.southEast().latE5, m_view.northWest().lonE5,
                         m_view.northWest().latE5, m_view.southEast().lonE5);
    m_engine.setTurning(m_view.rotating());
}

void Zielfenster::loadCacheTick() {
    // Skipped while ShowKarte runs.
    if (m_busy) return;
    setEngineView();
    // A fast load is asked for once and the flag cleared.
    m_engine.StartCache(m_cacheFast ? 2 : 0);
    m_cacheFast = false;
}

// The cache could not be written: the view stays as it was drawn, and says why once.
void Zielfenster::onCacheFailed(const QString& error) {
    core::debugCheckpoint("SHOW OSM Err: " + core::fromQt(error));
    noticeOnce("OSM Error -> (" + core::fromQt(error) + ")");
    // runMapOption listens for this to end its run.
    emit baseLayerFailed(error);
}

void Zielfenster::onWorkEnde(int result, const QString& text) {
    // Result 2 ends an import; result 1 ends a cache build; others are ignored.
    if (result == 2) {
        // An import ended: the caption says how, and the list shows the maps now installed. A
        // failed import shows its error without the "OK" that would call it a success.
        const QString how =
            m_engine.LastError().isEmpty() ? m_engine.StatusTxt() : m_engine.LastError();
        setWindowTitle(how + QStringLiteral(" - OSM Import ") + text);
        OSMMapsRead();
        // Only a successful import draws anew and renews the cache; a failed one keeps the view.
        if (m_engine.LastError().isEmpty()) {
            m_forceRebuild = true;
            refreshCache();
        }
        return;
    }
    if (result != 1) return;
    // The cache holds the maps that could be read; one that could not is named once.
    if (!m_engine.LastError().isEmpty())
        noticeOnce("OSM Error -> (" + core::fromQt(m_engine.LastError()) + ")");
    // Cache ready: the base layer is drawn anew from it. A cache that was replaced again in
    // the meantime by one that cannot be read is being built once more: its own event follows.
    m_forceRebuild = true;
    redraw();
    // A cache that is still not usable emits nothing here; its rebuild's own event follows.
    if (!m_cacheUsable) return;
    m_ready = true;
    emit baseLayerDrawn();
}

// --- Picture menu ----------------------------------------------------------------------------

void Zielfenster::showPictureMenu(QPoint areaPoint) {
    // Kept in picture box coordinates for the menu's actions, which turn it into a point of the
    // map.
    m_menuPoint = areaPoint;
    m_pictureMenu->popup(m_area->mapToGlobal(areaPoint));
}

QString Zielfenster::proposedPictureName() const {
    // The view's centre, converted from units of 1e-5 degrees.
    const double lon = m_view.centre().lonE5 / 1e5, lat = m_view.centre().latE5 / 1e5;
    return core::toQt(map::proposedPictureName(
        m_engine.cacheFile(), lon, lat, m_view.markerScale(lon, lat), core::language().isGerman()));
}

bool Zielfenster::savePicture(const QString& file) {
    // The base layer without its marks is saved, at quality 90; with no base layer or a failed
    // write a notice follows.
    if (!m_base.isNull() && m_base.save(file, nullptr, 90)) return true;
    core::Hinweis("Map picture not saved: " + core::fromQt(file), 3);
    return false;
}

void Zielfenster::saveCommand() {
    QString selected;
    QString file = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save..."), proposedPictureName(), pictureSaveFilter(), &selected);
    if (file.isEmpty()) return;
    // Without an extension the chosen filter gives the format: "Map PNG-Format (*.png)".
    if (QFileInfo(file).suffix().isEmpty()) {
        // With "Map PNG-Format (*.png)" the text from "*." on, less the star, is ".png)", and
        // chopping the bracket leaves ".png"; a filter without "*." gives ".png".
        const qsizetype star = selected.indexOf(QStringLiteral("*."));
        file += star >= 0 ? selected.mid(star + 1).chopped(1) : QStringLiteral(".png");
    }
    savePicture(file);
}

void Zielfenster::printPicture(QPagedPaintDevice& device) {
    PrintTexts texts;
    texts.placeName = proposedPictureName();
    texts.programName = core::toQt(core::app().programName);
    // The date in ISO form, YYYY-MM-DD.
    texts.date = QDate::currentDate().toString(Qt::ISODate);
    texts.latitudeCaption = languageText(56, "Breite");
    texts.longitudeCaption = languageText(57, "L\u00e4nge");
    texts.centreLat = m_view.centre().latE5 / 1e5;
    texts.centreLon = m_view.centre().lonE5 / 1e5;
    QPainter painter(&device);
    // The page gets the unmarked base layer at the printer's resolution.
    printMapPage(painter, device.logicalDpiX(), m_base, texts);
}

void Zielfenster::printCommand() {
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted) printPicture(printer);
}

// --- Following --------------------------------------------------------------------------------

void Zielfenster::Timer_ShowMap_Tick() {
    // Stopped first, since a tick may be called while the timer still runs.
    m_timerShowMap.stop();
    const gps::GpsState& gps = gps::gpsState();
    // followStep gives the zoom for the speed and autozoom, and the time to the next tick.
    const FollowStep step =
        followStep(m_autozoom->isChecked(), gps.Speed, m_view.zoomFactor(), core::app().systemMode);
    if (step.zoomFactor != m_view.zoomFactor()) setZoomFactor(step.zoomFactor);
    // Moving shows the speed label, standing still the GPS status label.
    const QString head = gps.Speed != 0 ? labelText("Geschwindigkeit") : labelText("GPS_Status");
    setWindowTitle(head + QStringLiteral(" / ") + languageText(78, "Karte"));
    double lon = 0, lat = 0;
    currentPosition(lon, lat);
    // With scrolling on, ShowDaten also moves the view to the position.
    ShowDaten(lon, lat);
    // With scrolling off, the view stays but the overlay is drawn anew, so the marker follows the
    // position.
    if (!m_scroll->isChecked()) redraw();
    // Run again only while the GPS runs; otherwise the ticks stop until the next start.
    if (core::app().gpsRunning) m_timerShowMap.start(step.nextIntervalMs);
}

void Zielfenster::ShowDaten(double lonDeg, double latDeg) {
    const core::LanguageTable& l = core::language();
    const CoordinateFormat f = coordinateFormat();
    // Latitude gets language texts 12 and 14 in its slots, longitude texts 16 and 18 in its own.
    m_latBox->setText(
        core::toQt(MakeCoordinates(latDeg, false, f, l.text(12), l.text(14), "", "")));
    m_lonBox->setText(core::toQt(MakeCoordinates(lonDeg, true, f, "", "", l.text(16), l.text(18))));
    if (!m_scroll->isChecked()) return;
    // Following moves the view on: the position marker takes the information point's place.
    m_info.reset();
    ShowKarte(lonDeg, latDeg);
}

void Zielfenster::Timer_Zoom_Tick() {
    // After a pause in manual interaction, autozoom comes back.
    m_autozoom->setChecked(true);
}

void Zielfenster::Timer_Fokus_Tick() {
    // After a pause in manual interaction, the map follows the position again.
    m_scroll->setChecked(true);
}

void Zielfenster::Starten_Click() {
    // Each click toggles between following and stopped.
    m_started = !m_started;
    m_timerStart.stop();
    if (m_started) {
        // The ticks start; the zoom and focus timers bring autozoom and scrolling back after their
        // intervals.
        m_timerShowMap.start();
        m_timerZoom.start();
        m_timerFokus.start();
        m_panel->hide();
        m_start->setText(menuCaption(51, "Stop"));
        m_area->setFocus();
    } else {
        // Stopped: no ticks, and the panel returns.
        m_timerShowMap.stop();
        m_panel->show();
        m_start->setText(menuCaption(52, "Start"));
        m_start->setFocus();
    }
}

// --- Manual interaction -----------------------------------------------------------------------

void Zielfenster::manualInteraction() {
    // Unchecked at once; the single-shot timers start again, so each new interaction postpones
    // checking them again.
    m_autozoom->setChecked(false);
    m_scroll->setChecked(false);
    m_timerZoom.start();
    m_timerFokus.start();
}

void Zielfenster::zoomBy(int steps) {
    double f = m_view.zoomFactor();
    // Each step in takes the next zoom-in factor.
    for (int i = 0; i < steps; ++i) f = zoomInFactor(f);
    // Each step out divides by 1.5 while above level 15's factor, never below it, then goes a
    // whole level down: 3 times level 15's factor gives 2, 1.333, then level 15, then level 14.
    for (int i = 0; i > steps; --i)
        f = f > zoomFactorForLevel(15) ? std::max(f / 1.5, zoomFactorForLevel(15))
                                       : zoomFactorForLevel(zoomLevelForFactor(f) - 1);
    // Counts as manual even when the factor does not change.
    manualInteraction();
    if (f == m_view.zoomFactor()) return;
    setZoomFactor(f);
    // The redraw waits for the zoom timer, so several quick steps draw only once.
    m_zoomRedraw.start();
}

void Zielfenster::flushZoomRedraw() {
    // Stopped, since a direct call may come while the timer runs.
    m_zoomRedraw.stop();
    m_forceRebuild = true;
    redraw();
    // After a zoom the cache is asked for a fast load.
    m_cacheFast = true;
    m_timerLoadCache.start();
}

void Zielfenster::zoomIn() {
    zoomBy(1);
}

void Zielfenster::zoomOut() {
    zoomBy(-1);
}

void Zielfenster::zoomStandard() {
    manualInteraction();
    setZoomFactor(m_standardFactor);
    // Drawn after the zoom timer, like a zoom step.
    m_zoomRedraw.start();
}

void Zielfenster::panBy(double dx, double dy) {
    manualInteraction();
    // The window point dx, dy from the window's centre becomes the new centre.
    const PointE5 c = m_view.fromWindow(m_view.width() / 2.0 + dx, m_view.height() / 2.0 + dy);
    m_forceRebuild = true;
    // Forced, since a pan always changes the base layer.
    ShowKarte(c.lonE5 / 1e5, c.latE5 / 1e5);
    m_cacheFast = true;
    m_timerLoadCache.start();
}

void Zielfenster::areaResized() {
    m_forceRebuild = true;
    redraw();
}

void Zielfenster::dragTo(QPoint at) {
    // Only the offset changes while dragging; the picture box shifts the base layer by it.
    m_dragOffset = at - *m_dragStart;
    m_area->update();
}

// Dragging moves the view centre by the drag vector and redraws once on release.
void Zielfenster::dragEnd(QPoint at) {
    if (!m_dragStart) return;
    // Taken before the press is cleared.
    const QPoint d = at - *m_dragStart;
    m_dragStart.reset();
    m_dragOffset = {};
    // More than 2 pixels pans against the drag: dragging 100 pixels right moves the centre 100
    // pixels left, so the map follows the pointer.
    if (d.manhattanLength() > 2)
        panBy(-d.x(), -d.y());
    else
        m_area->update();
}

void Zielfenster::closeEvent(QCloseEvent* event) {
    // A "Cancel" on unsaved calibration keeps the window open.
    if (!settleCalibration()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void Zielfenster::keyPressEvent(QKeyEvent* event) {
    // The arrow keys pan by a third of the window.
    const double w = m_view.width(), h = m_view.height();
    switch (event->key()) {
    case Qt::Key_Left:
        panBy(-w / 3, 0);
        break;
    case Qt::Key_Right:
        panBy(w / 3, 0);
        break;
    case Qt::Key_Up:
        panBy(0, -h / 3);
        break;
    case Qt::Key_Down:
        panBy(0, h / 3);
        break;
    case Qt::Key_PageUp:
        // Page keys zoom only between levels 1 and 15.
        if (m_view.zoomLevel() < 15) zoomBy(1);
        break;
    case Qt::Key_PageDown:
        if (m_view.zoomLevel() > 1) zoomBy(-1);
        break;
    default:
        // Other keys go to QWidget's default handling.
        QWidget::keyPressEvent(event);
    }
}

// --- "--map" ----------------------------------------------------------------------------------

std::optional<int> runMapOption(const QStringList& arguments, const std::string& appDir) {
    const int mapAt = arguments.indexOf(QStringLiteral("--map"));
    // Without "--map" no run is made here.
    if (mapAt < 0) return std::nullopt;
    // value() gives an empty string for a missing argument, which fails the parse below.
    const QStringList parts = arguments.value(mapAt + 1).split(',');
    bool okLat = false, okLon = false, okLevel = false;
    const double lat = parts.value(0).toDouble(&okLat);
    const double lon = parts.value(1).toDouble(&okLon);
    const int level = parts.value(2).toInt(&okLevel);
    // Latitude, longitude and level must parse, be three parts and lie in range, e.g.
    // "48.1,11.5,14"; otherwise usage and exit code 2.
    if (parts.size() != 3 || !okLat || !okLon || !okLevel || std::abs(lat) > 90 ||
        std::abs(lon) > 180 || level < 1 || level > 15) {
        std::fprintf(stderr, "usage: ortavis --map LAT,LON,LEVEL [--course DEG] [--size WxH] "
                             "[--screenshot FILE.png]\n");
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
        // A size that does not parse or lies outside 100 to 8000 is ignored and the default kept.
        if (wh.size() == 2 && w >= 100 && h >= 100 && w <= 8000 && h <= 8000) size = QSize(w, h);
    }
    // "--course DEG": the map turned by "drehen" as while driving there on that course, with the
    // position marker on the point.
    const int courseAt = arguments.indexOf(QStringLiteral("--course"));
    bool okCourse = false;
    const double course = courseAt >= 0 ? arguments.value(courseAt + 1).toDouble(&okCourse) : 0;
    // From 0 up to but not including 360; any other value is exit code 2.
    if (courseAt >= 0 && (!okCourse || course < 0 || course >= 360)) {
        std::fprintf(stderr, "ortavis: --course takes degrees from 0 to 360\n");
        return 2;
    }
    // The program folder is filled from the shipped data before the window reads it.
    core::fillAppDir(appDir, core::shippedDataDir());
    Zielfenster window(appDir);
    window.resize(size);
    if (courseAt >= 0) {
        // The point becomes the GPS position with the course, and checking "drehen" turns the view
        // by it.
        gps::GpsState& gps = gps::gpsState();
        gps.Latitude = lat;
        gps.Longitude = lon;
        gps.Course = static_cast<float>(course);
        window.drehen()->setChecked(true);
    }
    window.show();
    int code = 0;
    if (!shot.isEmpty()) {
        const auto save = [&] {
            // A screenshot that cannot be written makes the exit code 1; the run ends either way.
            if (!window.grab().save(shot)) {
                std::fprintf(stderr, "ortavis: cannot write %s\n", qPrintable(shot));
                code = 1;
            }
            QApplication::quit();
        };
        // Connected before showAt, so the deferred signal of a picture-only view is caught as
        // well.
        QObject::connect(&window, &Zielfenster::baseLayerDrawn, &window, save);
        // A cache that cannot be written is a picture of what the window shows, and a failure.
        QObject::connect(&window, &Zielfenster::baseLayerFailed, &window,
                         [&](const QString& error) {
                             std::fprintf(stderr, "ortavis: the map cache was not written: %s\n",
                                          qPrintable(error));
                             // What the window shows is still saved; a failed cache sets the code
                             // to 1 even when the save works.
                             save();
                             code = 1;
                         });
    }
    window.showAt(lon, lat, level);
    const int loop = QApplication::exec();
    // A failure code takes priority over the event loop's own result.
    return code != 0 ? code : loop;
}

} // namespace ortavis::map::ui
