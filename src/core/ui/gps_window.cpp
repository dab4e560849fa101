/*
 * The program's main window: it builds the menu bar and the touch-menu commands from the menu
 * model, runs the start sequence, drives reception through five Qt timers, and answers the
 * WindowServices requests (captions, timers, pauses, appearance in twips) of the rest of the
 * program. The constructor only builds the dashboard, menus and timers. start() registers the
 * window and its prompts, runs m_start, then starts the comm timer and connects. connectCommand()
 * toggles between connecting (Ablauf, then the Ablauf timer) and disconnecting. exitCommand()
 * shuts down in a fixed order, and closeEvent() routes every close into it, while the destructor
 * unhooks the global feeds and sinks that capture this window.
 */
#include "core/ui/gps_window.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <time.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include "base/app_dir.h"
#include "base/app_state.h"
#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/debug_log.h"
#include "base/ini_file.h"
#include "base/qt_text.h"
#include "core/language.h"
#include "core/language_file.h"
#include "core/menu_commands.h"
#include "core/menu_model.h"
#include "core/notices.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "core/settings_store.h"
#include "core/track_store.h"
#include "core/ui/info_window.h"
#include "core/ui/qt_prompts.h"
#include "dialogs/ui/feinst.h"
#include "gps/dashboard_labels.h"
#include "gps/formats.h"
#include "gps/gps_state.h"
#include "gps/instruments.h"
#include "gps/port_search.h"
#include "gps/ports.h"
#include "gps/receive_loop.h"
#include "gps/receive_state.h"
#include "gps/settings_link.h"
#include "gps/ui/dashboard.h"
#include "map/ui/zielfenster.h"
#include "platform/network_route.h"
#include "platform/secret_store.h"
#include "platform/shell_open.h"
#include "platform/sound_player.h"
#include "platform/transfer.h"
#include "platform/wave_volume.h"
#include "poi/poi_categories.h"
#include "poi/poi_search.h"
#include "poi/ui/warn_overlay.h"
#include "poi/ui/warnung.h"
#include "poi/warner.h"
#include "tmc/tmc_daten.h"
#include "tmc/tmc_decoder.h"
#include "tmc/ui/tmc_info.h"
#include "touch/ui/focus_return.h"
#include "touch/ui/touchscreen.h"
#include "touch/wave_regulation.h"
#include "tracking/live_tracking.h"
#include "tracking/tracking_setup.h"
#include "tracking/trip_statistics.h"
#include "tracking/ui/statistik.h"

namespace ortavis::core {

using namespace platform;

namespace {

// Builds the lookup name shared by object names, m_actions, m_menus and menuAction(): the array
// name, one blank, the index. For example, key("MGPS", 2) gives "MGPS 2". Any other spacing would
// miss the entries.
QString key(const std::string& array, int index) {
    return QString("%1 %2").arg(QString::fromStdString(array)).arg(index);
}

// Takes a copy, so the caller's caption keeps its mnemonic markers. For example, "&Verbinden"
// gives "Verbinden" for the window title.
QString withoutAmpersands(QString s) {
    return s.remove('&');
}

// The start switches of a command line (the program's name first).
StartSwitches switchesOf(const QStringList& arguments) {
    // Starts at 1, so the program name in arguments[0] never reaches parseStartSwitches.
    std::vector<std::string> args;
    for (int i = 1; i < arguments.size(); ++i) args.push_back(arguments[i].toStdString());
    return parseStartSwitches(args);
}

} // namespace

GPSWindow::GPSWindow(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), m_switches(switchesOf(arguments)), m_start(m_switches, *this) {
    setObjectName("GPSWindow");

    m_prompts = std::make_unique<QtPrompts>(this);
    m_dashboard = new gps::Dashboard(this);
    setCentralWidget(m_dashboard);
    resize(800, 480);
    buildMenus();

    // The intervals are in milliseconds. The timers are only wired here and none is started.
    // start() starts the comm timer, connectCommand() the Ablauf timer, and a resume from pause
    // the splitter, Ablauf and work timers.
    m_commTimer.setInterval(105);
    m_ablaufTimer.setInterval(105);
    m_workTimer.setInterval(800);
    m_splitterTimer.setInterval(1000);
    m_playerTimer.setInterval(155);
    connect(&m_commTimer, &QTimer::timeout, this, &GPSWindow::commTick);
    connect(&m_ablaufTimer, &QTimer::timeout, this, &GPSWindow::ablaufTick);
    connect(&m_workTimer, &QTimer::timeout, this, &GPSWindow::workTick);
    connect(&m_splitterTimer, &QTimer::timeout, this, &GPSWindow::splitterTick);
    connect(&m_playerTimer, &QTimer::timeout, this, &GPSWindow::playerTick);

    // The warner reports through four callbacks, in this order: picture and text for the overlay,
    // a sound file, an index for the mini display (dropped while none is open), and a notice text.
    m_poiWarner = std::make_unique<poi::PoiWarner>(
        poi::WarnerOutputs{[this](const std::string& picture, const std::string& text) {
                               poi::warnOverlay().setMainWindow(this);
                               poi::WarnShow(picture, text);
                           },
                           [](const std::string& sound) { platform::playSoundAsync(sound); },
                           [this](int index) {
                               if (m_miniDisplay) m_miniDisplay->Anzeigen(index);
                           },
                           [](const std::string& text) { poi::poiNotice(text); }});
    // The receiver's traffic messages go to the message list from now on; a double-click on the
    // RDS line opens their window.
    tmc::connectTrafficMessages();
    m_dashboard->setDoubleClickHandler([this](const std::string& control) {
        if (control == "RDS_Info") showMessageWindow();
    });
}

// Clears every global sink and feed that captures this window, so nothing calls into it after
// destruction. Window services and prompts are only unregistered when they still point at this
// window.
GPSWindow::~GPSWindow() {
    delete m_miniDisplay;
    tmc::tmcMessageSink() = tmc::TmcMessageSink{};
    gps::setPositionFeed(nullptr);
    gps::setAccelerationFeed(nullptr);
    removeSettingsHooks();
    if (&ortavis::core::window() == static_cast<WindowServices*>(this)) setWindowServices(nullptr);
    if (m_ownPrompts) setPrompts(nullptr);
    setSoundPlayer(nullptr);
}

// Two passes. The first makes the top-level menus from the "Menu" array, and index 16 becomes a
// plain action on the bar. The second fills each other array into the menu named by its
// parentIndex. Arrays with a negative parentIndex, or with no matching top-level menu, are
// skipped. Separators also get object names and map entries, so later lookups by key find them.
void GPSWindow::buildMenus() {
    const MenuModel& model = menuModel();
    const MenuArray* bar = model.array("Menu");
    for (const MenuElement& e : bar->elements) {
        const QString name = key("Menu", e.index);
        if (e.index == 16) {
            // "Ende" is a command on the menu bar itself.
            QAction* a = menuBar()->addAction(toQt(e.caption));
            a->setObjectName(name);
            m_actions[name] = a;
            connect(a, &QAction::triggered, this, [this] { exitCommand(); });
            continue;
        }
        QMenu* menu = menuBar()->addMenu(toQt(e.caption));
        menu->setObjectName(name);
        m_menus[name] = menu;
    }
    for (const MenuArray& array : model.arrays) {
        if (array.name == "Menu" || array.parentIndex < 0) continue;
        // An unknown parent index gives a null menu here, which the next line skips.
        QMenu* parent = m_menus[key("Menu", array.parentIndex)];
        if (!parent) continue;
        for (const MenuElement& e : array.elements) {
            const QString name = key(array.name, e.index);
            QAction* a =
                e.isSeparator() ? parent->addSeparator() : parent->addAction(toQt(e.caption));
            a->setObjectName(name);
            a->setVisible(e.visible);
            a->setEnabled(e.enabled);
            m_actions[name] = a;
        }
    }
    // Only checkable actions take the model's check state in applyMenuCaptions(), so these four
    // are made checkable right after creation.
    menuAction("MGPS 8")->setCheckable(true);
    menuAction("MExtra 2")->setCheckable(true);
    menuAction("MEinst 8")->setCheckable(true);
    menuAction("MEinst 9")->setCheckable(true);
    connect(menuAction("MGPS 2"), &QAction::triggered, this, &GPSWindow::connectCommand);
    connect(menuAction("MGPS 4"), &QAction::triggered, this, &GPSWindow::pauseCommand);
    connect(menuAction("Minfo 6"), &QAction::triggered, this, &GPSWindow::showInfoWindow);
    connect(menuAction("Minfo 1"), &QAction::triggered, this,
            [] { QDesktopServices::openUrl(QUrl(homePageAddress(language().isGerman()))); });
    connect(menuAction("Minfo 2"), &QAction::triggered, this, [] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(toQt(appPath("\\Data\\Help\\Index.html"))));
    });
    // toggled rather than triggered, so a programmatic setChecked() also reaches
    // trackingMenuToggled().
    connect(menuAction("MExtra 2"), &QAction::toggled, this, &GPSWindow::trackingMenuToggled);
    connect(menuAction("MExtra 5"), &QAction::triggered, this, [this] { showStatistics(); });
    connect(menuAction("MKarte 2"), &QAction::triggered, this, [this] { showMapWindow(); });

    // The commands this window carries out, for the touch menu; the other windows register
    // theirs.
    m_commands.add("Menu", 16, [this] { exitCommand(); });
    m_commands.add("MGPS", 2, [this] { connectCommand(); });
    m_commands.add("MGPS", 4, [this] { pauseCommand(); });
    m_commands.add("MPOI", 2, [this] { toggleMiniDisplay(); });
    m_commands.add("MPOI", 3, [this] { showMessageWindow(); });
    m_commands.add("MExtra", 2, [this] { menuAction("MExtra 2")->toggle(); });
    m_commands.add("MExtra", 5, [this] { showStatistics(); });
    m_commands.add("MKarte", 2, [this] { showMapWindow(); });
    for (int i : {1, 2, 6})
        m_commands.add("Minfo", i, [this, i] { menuAction(key("Minfo", i))->trigger(); });
    // Created after the commands are registered, so the touch menu finds this window's commands.
    m_touchMenu = std::make_unique<touch::TouchMenuController>(this);
}

// Looks in plain actions first, then falls back to a top-level menu's own action, so "Menu 3" can
// be renamed or disabled like an entry. Returns null when neither map knows the name.
QAction* GPSWindow::menuAction(const QString& name) const {
    auto it = m_actions.find(name);
    if (it != m_actions.end()) return it->second;
    auto m = m_menus.find(name);
    return m != m_menus.end() ? m->second->menuAction() : nullptr;
}

// Shows the model's captions, marks and states (after the language file renamed them).
void GPSWindow::applyMenuCaptions() {
    // Separators keep their empty text, and the check state is only copied onto checkable actions.
    for (const MenuArray& array : menuModel().arrays)
        for (const MenuElement& e : array.elements)
            if (QAction* a = menuAction(key(array.name, e.index))) {
                if (!e.isSeparator()) a->setText(toQt(e.caption));
                if (a->isCheckable()) a->setChecked(e.checked);
            }
}

// --- start sequence -----------------------------------------------------------------------

bool GPSWindow::start() {
    // Window services and prompts are registered before m_start.run(), because the start sequence
    // works through them. If run() fails, startupRunning stays true and the caller gets false with
    // m_exitCode set.
    app().startupRunning = true;
    setWindowServices(this);
    // Tests answer the message boxes themselves.
    if (!hasCustomPrompts()) {
        setPrompts(m_prompts.get());
        m_ownPrompts = true;
    }
    setSoundPlayer(&platform::playSoundAsync);
    if (!m_start.run()) {
        m_exitCode = m_start.exitCode();
        return false;
    }
    app().startupRunning = false;
    if (!app().infoText.empty()) showInfoText(app().infoText);
    // Only the comm timer starts here. The Ablauf timer follows from connectCommand() once the
    // source runs.
    m_commTimer.start();

    // 23. Information window, 24. connect.
    if (m_switches.screenshotFile.empty()) showInfoWindow();
    connectCommand();
    // Deferred through the event loop, so the settings dialog opens after start() has returned and
    // the window is up.
    if (m_switches.settingsDialog) QTimer::singleShot(0, this, &GPSWindow::OpenEinstellungen);
    if (m_switches.openMap) showMapWindow();
    if (m_switches.openMessages) showMessageWindow();
    // If the first paint already happened, firstPainted will not fire again, so the shot is
    // scheduled directly as well. takeScreenshot() ignores any second call.
    if (!m_switches.screenshotFile.empty()) {
        const int delay = m_switches.screenshotDelayMs;
        connect(this, &GPSWindow::firstPainted, this,
                [this, delay] { QTimer::singleShot(delay, this, &GPSWindow::takeScreenshot); });
        if (m_painted) QTimer::singleShot(delay, this, &GPSWindow::takeScreenshot);
    }
    return true;
}

// --- what the start sequence asks of the window ---------------------------------------------

void GPSWindow::setTitle(const std::string& cp1252) {
    setWindowTitle(toQt(cp1252));
}

// "Menu 2": the entry of the menu bar, and the same entry of the touch menu, which mirrors the bar.
void GPSWindow::disableMenu(const std::string& name) {
    // For example, "Menu 2" disables the action or menu of that name, then splits at the last
    // blank into "Menu" and 2 for the menu model. A name without a blank leaves the model
    // untouched, and a non-numeric tail gives index 0.
    const QString entry = QString::fromStdString(name);
    if (QAction* a = menuAction(entry)) a->setEnabled(false);
    if (auto m = m_menus.find(entry); m != m_menus.end()) m->second->setEnabled(false);
    const std::size_t space = name.rfind(' ');
    if (space != std::string::npos)
        menuModel().setEnabled(name.substr(0, space), std::atoi(name.c_str() + space + 1), false);
}

void GPSWindow::bringToFront() {
    showNormal();
    raise();
    activateWindow();
}

// For example, an available area of 1920x1040 at 0,0 and a window of 800x480 gives move(560, 280).
// Without a primary screen the window stays where it is.
void GPSWindow::centreOnDisplay() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect g = screen->availableGeometry();
        move(g.left() + (g.width() - width()) / 2, g.top() + (g.height() - height()) / 2);
    }
}

void GPSWindow::applyRegistryLayout() {
    // Applies the layout that applyControlAppearance() collected while the registry was read.
    m_dashboard->applySkinLayout(m_registryLayout);
}

void GPSWindow::showMainWindow() {
    show();
}

// Where applying the settings reaches the windows.
void GPSWindow::connectToSettings() {
    // Hooks that capture this window are cleared again in removeSettingsHooks(). The hooks set by
    // gps::connectGpsToSettings() are not.
    SettingsHooks& h = settingsHooks();
    gps::connectGpsToSettings(h);
    h.enableMenu = [this](const std::string& menu, int index, bool enabled) {
        menuModel().setEnabled(menu, index, enabled);
        if (QAction* a = menuAction(key(menu, index))) a->setEnabled(enabled);
    };
    h.mousePointerTimer = [this](bool hide) { m_dashboard->setPointerHiding(hide); };
    h.unloadTouchMenu = [this] { m_touchMenu->unload(); };
    h.ablauf = [this] { Ablauf(); };
    h.applySpeedometerScale = [] { gps::applySpeedometerScale(); };
    // The skin is applied directly, and the hook reports no picture files back.
    h.loadSkinPictures = [this](const std::string& skinFile) {
        m_dashboard->applySkin(skinFile);
        return std::vector<std::string>{};
    };
    h.initDrawingSurface = [] { gps::requestFullRedraw(); };
    // Only applied while a store exists and trackStoreState is 1. The three sensitivity values
    // fill minDistanceM, minSeconds and courseChangeDeg, in that order.
    h.trackStoreSettings = [this](const TrackStoreSettings& t) {
        TrackStore* store = m_start.trackStore();
        if (!store || app().trackStoreState != 1) return;
        store->setRecording({t.sensitivity[0], t.sensitivity[1], t.sensitivity[2]});
        store->setTimeZone(t.timeZoneHours);
    };
}

// The hooks that reach this window go with it: applying the settings later (another window, the
// exit) must not call into a window that is gone.
void GPSWindow::removeSettingsHooks() {
    // applySpeedometerScale and initDrawingSurface capture nothing and stay set.
    SettingsHooks& h = settingsHooks();
    h.enableMenu = nullptr;
    h.mousePointerTimer = nullptr;
    h.unloadTouchMenu = nullptr;
    h.ablauf = nullptr;
    h.loadSkinPictures = nullptr;
    h.trackStoreSettings = nullptr;
}

// --- appearance values of the registry (twips, 15 per pixel) ------------------------------------

namespace {
// For example, 800 pixels make 12000 twips, and 480 pixels make 7200 twips.
constexpr int kTwipsPerPixel = 15;

// backStyle 0 stands for a transparent control and 1 for an opaque one. fromAppearance() maps it
// back the same way.
Appearance toAppearance(const gps::ControlAppearance& c) {
    Appearance a;
    a.fontName = fromQt(QString::fromStdString(c.fontName));
    a.fontSize = c.fontSize;
    a.fontBold = c.bold;
    a.fontItalic = c.italic;
    a.fontStrikethru = c.strikethru;
    a.fontUnderline = c.underline;
    a.foreColor = c.foreColor;
    a.backColor = c.backColor;
    a.backStyle = c.transparent ? 0 : 1;
    a.posTop = c.topTw;
    a.posLeft = c.leftTw;
    a.winWidth = c.widthTw;
    a.winHeight = c.heightTw;
    return a;
}

// Starts from the given control, so the fields that Appearance lacks keep their values.
gps::ControlAppearance fromAppearance(const Appearance& a, gps::ControlAppearance c) {
    c.fontName = toQt(a.fontName).toStdString();
    c.fontSize = a.fontSize;
    c.bold = a.fontBold;
    c.italic = a.fontItalic;
    c.strikethru = a.fontStrikethru;
    c.underline = a.fontUnderline;
    c.foreColor = a.foreColor;
    c.backColor = a.backColor;
    c.transparent = a.backStyle == 0;
    c.topTw = a.posTop;
    c.leftTw = a.posLeft;
    c.widthTw = a.winWidth;
    c.heightTw = a.winHeight;
    return c;
}
} // namespace

int GPSWindow::nonClientHeightTwips() const {
    // For example, a frame 510 pixels high around a client area of 480 pixels gives 30 * 15 = 450
    // twips.
    return (frameGeometry().height() - geometry().height()) * kTwipsPerPixel;
}

int GPSWindow::frameWidthTwips() const {
    // Half the width difference is one side's border. For example, 808 against 800 pixels gives 4
    // px, so 60 twips plus 45 returns 105. With no difference (no frame yet, or a frameless
    // window) the result is a fixed 60. An odd difference rounds down before the scaling.
    const int border = (frameGeometry().width() - geometry().width()) / 2 * kTwipsPerPixel;
    return border == 0 ? 60 : border + 45;
}

void GPSWindow::setWindowState(int state) {
    // 1 minimizes and 2 maximizes. Every other value, 0 included, restores the normal state.
    if (state == 1)
        QMainWindow::setWindowState(Qt::WindowMinimized);
    else if (state == 2)
        QMainWindow::setWindowState(Qt::WindowMaximized);
    else
        QMainWindow::setWindowState(Qt::WindowNoState);
}

void GPSWindow::showWindow() {
    show();
}

// Only the font family, the font size and the window rectangle are filled in. Colours and styles
// keep the Appearance defaults.
Appearance GPSWindow::windowAppearance() const {
    Appearance a;
    a.fontName = fromQt(font().family());
    a.fontSize = font().pointSizeF();
    const ScreenRect r = windowRect();
    a.posTop = r.top;
    a.posLeft = r.left;
    a.winWidth = r.width;
    a.winHeight = r.height;
    return a;
}

ScreenRect GPSWindow::windowRect() const {
    return {x() * kTwipsPerPixel, y() * kTwipsPerPixel, width() * kTwipsPerPixel,
            height() * kTwipsPerPixel};
}

void GPSWindow::applyWindowAppearance(const Appearance& a) {
    // An empty font name or a size of 0 or less keeps the current one. Bold and italic are always
    // taken over, while colours and the position fields are ignored here.
    QFont f = font();
    if (!a.fontName.empty()) f.setFamily(toQt(a.fontName));
    if (a.fontSize > 0) f.setPointSizeF(a.fontSize);
    f.setBold(a.fontBold);
    f.setItalic(a.fontItalic);
    setFont(f);
}

void GPSWindow::setWindowRect(const ScreenRect& r) {
    // Twips are truncated into pixels, so 1000 twips give 66 pixels. The size is kept when either
    // dimension is 0 or less.
    move(r.left / kTwipsPerPixel, r.top / kTwipsPerPixel);
    if (r.width > 0 && r.height > 0) resize(r.width / kTwipsPerPixel, r.height / kTwipsPerPixel);
}

int GPSWindow::displayWidthTwips() const {
    QScreen* s = screen();
    // Without a screen, 12000 by 7200 twips (800 by 480 pixels) is assumed.
    return s ? s->availableGeometry().width() * kTwipsPerPixel : 12000;
}

int GPSWindow::displayHeightTwips() const {
    QScreen* s = screen();
    return s ? s->availableGeometry().height() * kTwipsPerPixel : 7200;
}

// Lists the labels first, then the instruments. A control missing from the skin gets a default
// Appearance, and the third field stays empty.
std::vector<ControlAppearance> GPSWindow::controls() const {
    std::vector<ControlAppearance> list;
    const gps::SkinLayout& skin = m_dashboard->skin();
    auto add = [&](const std::string& name, ControlKind kind) {
        const gps::ControlAppearance* c = skin.find(name);
        list.push_back({name, kind, "", c ? toAppearance(*c) : Appearance{}});
    };
    for (const std::string& name : gps::dashboardLabelNames()) add(name, ControlKind::Label);
    for (const std::string& name : gps::dashboardInstrumentNames()) add(name, ControlKind::Picture);
    return list;
}

// Collected and laid out once when the registry has been read.
void GPSWindow::applyControlAppearance(const std::string& name, const Appearance& a) {
    // The first call seeds the layout with the whole skin, so controls the registry does not name
    // keep their skin values. Every call then rewrites one entry, starting from its current value.
    if (m_registryLayout.controls.empty()) m_registryLayout = m_dashboard->skin();
    const gps::ControlAppearance* current = m_registryLayout.find(name);
    m_registryLayout.controls[name] =
        fromAppearance(a, current ? *current : gps::ControlAppearance{});
}

void GPSWindow::showInfoWindow() {
    // Created once and reused by every later call.
    if (!m_form2) m_form2 = new Form2(this);
    m_form2->showCentred();
}

// --- connect, pause, Ablauf -----------------------------------------------------------------

bool GPSWindow::connectedCaptionShown() const {
    // The connection state is read off the MGPS 2 caption: connected whenever it no longer shows
    // language caption 22 (or "&Verbinden" when that is empty).
    const QString connectCaption = language().menuCaption(22).empty()
                                       ? QStringLiteral("&Verbinden")
                                       : toQt(language().menuCaption(22));
    return menuAction("MGPS 2")->text() != connectCaption;
}

// A toggle. While connected it disconnects: it stops the Ablauf timer, ends a pause, clears
// gpsRunning, waits, lets one more evaluation close the source when the timer had been running,
// then releases the virtual ports and shows the disconnected status. Otherwise it connects through
// Ablauf() and starts the Ablauf timer only if gpsRunning survived the connect.
void GPSWindow::connectCommand() {
    AppState& a = app();
    const LanguageTable& lang = language();
    QString connectCaption = toQt(lang.menuCaption(22));
    QString disconnectCaption = toQt(lang.menuCaption(23));
    if (connectCaption.isEmpty()) connectCaption = "&Verbinden";
    if (disconnectCaption.isEmpty()) disconnectCaption = "&Trennen";
    if (connectedCaptionShown()) {
        menuAction("MGPS 2")->setText(connectCaption);
        setCaption(a.programName + " - " + fromQt(withoutAmpersands(disconnectCaption)));
        const bool wasRunning = m_ablaufTimer.isActive();
        m_ablaufTimer.stop();
        // A pause is ended through pauseCommand(), which restores the menu caption and the window
        // title.
        if (a.paused) pauseCommand();
        a.gpsRunning = false;
        // Pause() runs a local event loop, so timers and events keep being processed during these
        // 200 ms.
        Pause(200);
        setCaption(a.programName);
        if (wasRunning) {
            disconnectSource();
            Pause(200);
        }
        // The navigation program's line ends with the connection.
        gps::ReleaseVirtualPorts();
        gps::dashboardLabels()["GPS_Status"].text = "no GPS connect";
        gps::gpsState().Speed = 0;
        redrawDashboard();
        return;
    }
    setCaption(a.programName + " - " + fromQt(withoutAmpersands(connectCaption)));
    // Cleared here so that only a successful Ablauf() can report the source running.
    a.gpsRunning = false;
    menuAction("MGPS 2")->setText(disconnectCaption);
    gps::clearInstrumentEditMode();
    gps::resetSpeedStatistics();
    // A redraw request left by applying the settings at start would make the connect sequence
    // only redraw and never open the source: let the evaluation redraw and clear it first.
    if (gps::receiveState().RedrawRequest != 0) gps::NMEA_Auswertung();
    gps::restartProfiles();
    Ablauf();
    if (a.gpsRunning) m_ablaufTimer.start();
}

// With GpsRunning cleared, one more evaluation closes the source.
void GPSWindow::disconnectSource() {
    gps::NMEA_Auswertung();
}

// A toggle. Pausing appends " * " and the pause caption to the title and stops the Ablauf,
// splitter and work timers. Resuming starts those three again and cuts the title at the blank
// before the first '*'. For example, "Ortavis * Pause" has its '*' at 8, finds the blank at 7 and
// gives back "Ortavis". A '*' at position 0 leaves an empty title.
void GPSWindow::pauseCommand() {
    AppState& a = app();
    const LanguageTable& lang = language();
    QString pauseCaption = lang.menuCaption(24).empty() ? "&Pause" : toQt(lang.menuCaption(24));
    QString resumeCaption = lang.menuCaption(25).empty() ? "&Weiter" : toQt(lang.menuCaption(25));
    if (!a.paused) {
        a.paused = true;
        menuAction("MGPS 4")->setText(resumeCaption);
        setCaption(caption() + " * " + fromQt(withoutAmpersands(pauseCaption)));
        m_ablaufTimer.stop();
        m_splitterTimer.stop();
        m_workTimer.stop();
        Hinweis(lang.messages(37), 2);
        return;
    }
    a.paused = false;
    m_splitterTimer.start();
    m_ablaufTimer.start();
    m_workTimer.start();
    std::string title = caption();
    if (auto star = title.find('*'); star != std::string::npos) {
        auto blank = star > 0 ? title.rfind(' ', star - 1) : std::string::npos;
        title = title.substr(0, blank == std::string::npos ? star : blank);
    }
    setCaption(title);
    menuAction("MGPS 4")->setText(pauseCaption);
}

// A pending redraw request is served on its own: evaluate, redraw, return, with gpsRunning
// unchanged and no connect. Otherwise gpsRunning is set first, and NMEA_INIT() may clear it again
// when opening fails.
void GPSWindow::Ablauf() {
    AppState& a = app();
    gps::ReceiveState& rs = gps::receiveState();
    if (rs.RedrawRequest != 0) {
        gps::NMEA_Auswertung(); // evaluates, redraws and clears the request
        redrawDashboard();
        return;
    }
    a.gpsRunning = true;
    SettingsTables& s = settings();
    const auto now = clock().now();
    const std::string today = shortDateText(now);
    // An empty stored date is set to today first, so the first run does not count as a day change.
    if (s.wert(werte::kLastResetDate).empty()) s.setWert(werte::kLastResetDate, today);
    // The day kilometres reset when the stored date differs from today and the daily option is on,
    // or whenever the start-mark option is on.
    if ((s.wert(werte::kLastResetDate) != today && s.option(options::kResetDaily)) ||
        s.option(options::kResetAtStartMark)) {
        gps::gpsState().DayKm = 0;
        s.setWert(werte::kLastResetDate, today);
        Hinweis(language().messages(10), 2);
    }
    if (!s.wert(werte::kLogFileName).empty())
        setCaption(a.programName + " - Log: " + s.wert(werte::kLogFileName));
    const double days = gps::localDateTimeDays(now);
    // The whole days are dropped. For example, 45000.75 days gives 0.75, which is 18:00.
    gps::gpsState().FixWaitStart = days - std::floor(days); // the time of day
    gps::gpsState().StartTime = days;
    m_connectStartTick = clock().tickMs();

    gps::NMEA_INIT();

    // Programs that start with the connection, each at most once per run.
    for (int i = 1; i <= 4; ++i) {
        const std::string& path = s.wert(werte::programPath(i));
        if (path.empty() || s.wertRuntime(werte::programPath(i)) == "1" ||
            !s.option(options::programAtConnect(i)))
            continue;
        shellOpen(path);
        s.setWertRuntime(werte::programPath(i), "1");
    }

    // A failed open is reported by the evaluation.
    if (!a.gpsRunning) gps::NMEA_Auswertung();
    // The mini display only opens when the connect left the source running.
    if (a.gpsRunning) openMiniDisplayAtConnect();

    // The notice is given only while the raw-data check is off, and its text depends on whether
    // the source runs.
    if (!s.checkOn(check::kRawData)) {
        if (a.gpsRunning)
            Hinweis(language().messages(9), 2);
        else
            Hinweis(language().messages(36), 3);
    }
}

// --- timers -------------------------------------------------------------------------------

void GPSWindow::commTick() {
    gps::CommTimerTick();
}

void GPSWindow::ablaufTick() {
    AppState& a = app();
    gps::ReceiveState& rs = gps::receiveState();
    // An evaluation state of 10 or more is reset, the interval is set to 100 ms, and this tick
    // does no evaluation.
    if (rs.EvalState >= 10) {
        m_ablaufTimer.setInterval(100);
        rs.EvalState = 0;
        return;
    }
    gps::evaluateWaitingSentences();
    intervalAnnouncement();
    // An infoTextStamp of -1 means a text is waiting to be shown. After showing, the stamp holds
    // the tick count, and it falls back to 0 once more than 3000 ms have passed.
    if (a.infoTextStamp == -1 && !a.infoText.empty()) {
        showInfoText(a.infoText);
        a.infoTextStamp = clock().tickMs();
    }
    if (a.infoTextStamp > 0 && clock().tickMs() - a.infoTextStamp > 3000) a.infoTextStamp = 0;
}

// Every quarter of an hour the time and the drive so far, as spoken notices (kind 107). This
// edition has no voice, so they reach only the debug log.
void GPSWindow::intervalAnnouncement() {
    AppState& a = app();
    // Also runs on every Ablauf tick, so the stamp check keeps it from speaking twice. The stamp
    // set after firing stays non-zero for about 3 s, which covers seconds 2 to 4. Second 4 only
    // fires when second 2 was missed.
    if (a.infoTextStamp != 0) return;
    const auto now = clock().now();
    std::time_t tt = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&tt, &local);
    if ((local.tm_sec != 2 && local.tm_sec != 4) || local.tm_min % 15 != 0) return;
    char date[96], time[16], day[32], total[32];
    std::strftime(date, sizeof date, "%A, %e. %B %Y", &local);
    std::strftime(time, sizeof time, "%H:%M", &local);
    std::snprintf(day, sizeof day, "%.1f", gps::gpsState().DayKm);
    std::snprintf(total, sizeof total, "%.0f", gps::gpsState().TotalKm);
    // Template 11 at :00 and :30, and template 10 at :15 and :45.
    const int text = local.tm_min % 30 == 0 ? 11 : 10;
    Hinweis(gps::FillTemplate(language().speakMessages(text), date, time, day, total,
                              gps::runningTimeText()),
            107);
    a.infoTextStamp = clock().tickMs();
}

tmc::TMCInfo* GPSWindow::messageWindow() const {
    return m_messageWindow;
}

void GPSWindow::showMessageWindow() {
    // The POI display runs on every call, and INITForm() refreshes the window each time. The
    // window and its two connections are made only once.
    poi::POIAnzeige();
    if (!m_messageWindow) {
        m_messageWindow = new tmc::TMCInfo(this);
        // Its map button shows the selected entry on the map, or opens the map (MKarte 2).
        connect(m_messageWindow, &tmc::TMCInfo::openMap, this,
                [this] { menuAction("MKarte 2")->trigger(); });
        connect(m_messageWindow, &tmc::TMCInfo::showOnMap, this,
                [this](double lon, double lat, const std::string& text) {
                    showMapWindow()->ShowFromExtern(lon, lat, text, true);
                });
    }
    m_messageWindow->INITForm();
    m_messageWindow->show();
    m_messageWindow->raise();
}

void GPSWindow::workTick() {
    if (m_tracking) m_tracking->workTick();
}

// Section [Tracking] of the program INI names the server and the user (no settings dialog holds
// them yet); the passwords come from the secret store. With AutoStart=1 tracking switches itself
// on: a car PC starts with the ignition and nobody clicks.
void GPSWindow::startTracking() {
    tracking::TrackingSetup setup = tracking::readTrackingSetup(programIniPath());
    // A user name chosen in the settings dialog beats the one of the program INI.
    if (!setup.user.empty() && !userValueStored({SettingsTable::Werte, werte::kTrackingUser}))
        settings().setWert(werte::kTrackingUser, setup.user);
    const platform::SecretRead password = platform::readSecret("tracking");
    const platform::SecretRead upload = platform::readSecret("upload");
    if (password.fromFile || upload.fromFile)
        debugNote(" / No secret service: passwords from " + platform::secretsFilePath());
    setup.uploadPassword = upload.value.value_or("");
    // A password written into the program INI is not taken: anyone who reads the file would
    // have it. The notice says where it belongs.
    if (setup.passwordInIni)
        Hinweis(language().messages(49) + " (Password in Ortavis.ini ignored: ortavis-secret)", 3);
    // The password stands in Werte 257 (memory only), where the settings dialog shows it masked
    // and changes it for this run; its save writes it back to the secret store.
    settings().setWert(werte::kTrackingPassword, utf8ToCp1252(password.value.value_or("")));
    m_tracking = std::make_unique<tracking::LiveTracking>(
        setup, std::string(), platform::makeCurlTransfer(), &platform::hasDefaultRoute);
    // m_tracking is already set, so the toggled signal reaches trackingMenuToggled() and calls
    // switchOn() on this object.
    if (setup.autoStart) menuAction("MExtra 2")->setChecked(true);

    // Trip statistics from the first position on, continuing the record of the last run.
    m_statistics = std::make_unique<tracking::TripStatistics>();
    m_statistics->start();
    // Both feeds capture this window and are cleared again in the destructor.
    gps::setPositionFeed([this](double leg, double speed, double altitude) {
        m_statistics->StatErfassen(leg, speed, altitude);
    });
    gps::setAccelerationFeed([this](double from, double to, double seconds) {
        m_statistics->accelerationRun(from, to, seconds);
    });
}

// The settings dialog over the main window; one at a time.
dialogs::FEinst* GPSWindow::OpenEinstellungen() {
    // A dialog that is already open is raised and returned instead of a second one being made.
    if (m_settingsDialog) {
        m_settingsDialog->raise();
        m_settingsDialog->activateWindow();
        return m_settingsDialog;
    }
    m_settingsDialog = dialogs::OpenEinstellungen(this);
    // Embedded in a car-PC front end, the dialog needs the main window out of its full-screen
    // view while it is open.
    m_settingsDialog->setEmbeddedView(
        [this] {
            setWindowTitle("Embedded...");
            Pause(50);
            showNormal();
        },
        [this] {
            showFullScreen();
            setWindowTitle(toQt(app().programName));
            Pause(50);
        });
    return m_settingsDialog;
}

tracking::Statistik* GPSWindow::showStatistics() {
    // Null until startTracking() has created the statistics. After that, the window is made once
    // and reused.
    if (!m_statistics) return nullptr;
    if (!m_statistik) m_statistik = new tracking::Statistik(*m_statistics, this);
    m_statistik->show();
    m_statistik->raise();
    return m_statistik;
}

map::ui::Zielfenster* GPSWindow::showMapWindow() {
    // Built only on the first call, with a settings entry in its picture menu. Its size is set
    // only at creation, so later calls keep whatever the user chose.
    if (!m_karte) {
        m_karte = new map::ui::Zielfenster(app().appDir, this);
        m_karte->setWindowFlag(Qt::Window);
        m_karte->setAttribute(Qt::WA_DeleteOnClose);
        m_karte->setExtrasActions(menuAction("MExtra 2"), menuAction("MExtra 5"));
        // The map window is where the settings dialog opens from.
        auto* settingsEntry = new QAction(toQt(language().menuCaption(132)), m_karte);
        settingsEntry->setObjectName("Einstellungen");
        connect(settingsEntry, &QAction::triggered, this, [this] { OpenEinstellungen(); });
        m_karte->addPictureMenuAction(settingsEntry);
        m_karte->resize(1024, 640);
    }
    m_karte->show();
    m_karte->raise();
    return m_karte;
}

// Tracking stays on until the program ends: the check mark cannot be taken away.
void GPSWindow::trackingMenuToggled(bool on) {
    // Unchecking while tracking is active sets the check mark again. That emits toggled(true) and
    // comes back here to the switch-on branch.
    if (!on) {
        if (app().trackingActive) menuAction("MExtra 2")->setChecked(true);
        return;
    }
    // Without a tracking object, only the active flag is set.
    if (m_tracking)
        m_tracking->switchOn();
    else
        app().trackingActive = true;
}

void GPSWindow::splitterTick() {
    redrawDashboard();
    poiStep();
}

void GPSWindow::poiStep() {
    const AppState& a = app();
    // The warner steps only while connected and not paused.
    if (!a.gpsRunning || a.paused) return;
    m_poiWarner->step();
}

// Check 241 opens the mini display with the source.
void GPSWindow::openMiniDisplayAtConnect() {
    if (settings().checkOn(check::kMiniPoiWithNavigation) && !m_miniDisplay) toggleMiniDisplay();
}

poi::Warnung* GPSWindow::miniDisplay() const {
    return m_miniDisplay;
}

// A second call closes the open display. A close from the display itself clears the check mark
// through onClosed and schedules deletion.
void GPSWindow::toggleMiniDisplay() {
    if (m_miniDisplay) {
        delete m_miniDisplay;
        menuModel().setChecked("MPOI", 2, false);
        return;
    }
    m_miniDisplay = new poi::Warnung(this);
    m_miniDisplay->onClosed = [this] {
        menuModel().setChecked("MPOI", 2, false);
        if (m_miniDisplay) m_miniDisplay->deleteLater();
    };
    m_miniDisplay->show();
    menuModel().setChecked("MPOI", 2, true);
}

// The player timer: the foreground return and the speed-dependent wave volume.
void GPSWindow::playerTick() {
    SettingsTables& s = settings();
    // Focus return gets the current tick and the configured seconds, with 10 when none is set.
    touch::returnFocusIfDue(clock().tickMs(), s.wertNumber(werte::kFocusReturnSeconds, 10));
    // The mixer is opened on the first tick and kept. The program INI names the device ("default"
    // when absent) and the control (empty when absent).
    if (!m_waveRegulator) {
        // The mixer named in the program INI, opened once and kept open.
        const std::string ini = programIniPath();
        m_waveDevice = std::make_unique<platform::AlsaWaveDevice>(
            IniRead(ini, "WaveVolume", "MixerDevice", "default"),
            IniRead(ini, "WaveVolume", "MixerControl", ""));
        m_waveRegulator =
            std::make_unique<touch::WaveRegulator>(*m_waveDevice, [this](int ms) { Pause(ms); });
    }
    const gps::GpsState& g = gps::gpsState();
    m_waveRegulator->tick(g.Speed, g.OdometerArmed, s);
}

// --- exit ---------------------------------------------------------------------------------

bool GPSWindow::exitCommand(bool ask) {
    // m_exiting makes every later call, and the closeEvent that close() raises, return at once.
    // With ask set, anything but Yes cancels with false.
    if (m_exiting) return true;
    AppState& a = app();
    if (ask) {
        const std::string text = language().messages(163).empty()
                                     ? "Wollen sie " + a.programName + " wirklich beenden?"
                                     : language().messages(163);
        const std::string title =
            language().messages(165).empty() ? a.programName : language().messages(165);
        if (prompts().show(text, title, PromptButtons::YesNo, PromptIcon::Critical) !=
            PromptAnswer::Yes)
            return false;
    }
    m_exiting = true;
    debugCheckpoint(" / Beenden Start");
    // Tracking's last step and the statistics save come before the timers stop and the source is
    // closed.
    if (m_tracking) m_tracking->finalStep();
    if (m_statistics) m_statistics->save();
    debugCheckpoint(" / Beenden Tracking");
    // All five timers stop before the disconnect, so no tick runs against the half-closed source.
    m_splitterTimer.stop();
    m_workTimer.stop();
    m_playerTimer.stop();
    m_commTimer.stop();
    m_ablaufTimer.stop();
    debugCheckpoint(" / Beenden Timer");
    if (a.gpsRunning) connectCommand();
    gps::ReleaseVirtualPorts();
    debugCheckpoint(" / Beenden Aufzeichnung");
    restoreScreenSaver();
    // The volume the regulation found at its first step comes back.
    if (m_waveRegulator) m_waveRegulator->restore();
    debugCheckpoint(" / Beenden Sound");
    debugCheckpoint(" / Beenden Save");
    // The global store pointer is cleared before the store closes, so no caller reaches it in
    // between.
    setMainTrackStore(nullptr);
    if (TrackStore* store = m_start.trackStore()) store->close();
    if (m_form2) m_form2->close();
    delete m_miniDisplay;
    // An overlay still shown is closed by sending it a space key.
    if (poi::warnOverlay().shown()) poi::warnOverlay().keyPressed(Qt::Key_Space);
    if (m_statistik) m_statistik->close();
    debugCheckpoint(" / Beenden Forms");
    if (m_karte) m_karte->close();
    debugCheckpoint(" / Beenden Form Map");
    if (m_touchMenu) m_touchMenu->unload();
    debugCheckpoint(" / Beenden Forms Ende");
    close();
    QCoreApplication::exit(0);
    return true;
}

void GPSWindow::closeEvent(QCloseEvent* event) {
    // Only the close from exitCommand() is accepted. Every other close is ignored and turned into
    // an exitCommand() that asks first. It is deferred so the question does not run inside the
    // close event, and a No leaves the window open.
    if (m_exiting) {
        event->accept();
        return;
    }
    if (app().debugMode) WriteDebug("", " / Ende Query / Mode: " + std::to_string(0));
    event->ignore();
    QTimer::singleShot(0, this, [this] { exitCommand(); });
}

bool GPSWindow::event(QEvent* e) {
    const bool result = QMainWindow::event(e);
    // The first Paint or UpdateRequest while visible sets m_painted, so the startup report and
    // firstPainted happen exactly once per window.
    if (e->type() == QEvent::Paint || e->type() == QEvent::UpdateRequest) {
        if (!m_painted && isVisible()) {
            m_painted = true;
            reportStartup();
            emit firstPainted();
        }
    }
    return result;
}

// For the start-up benchmark: the monotonic time of the first paint and the resident memory.
void GPSWindow::reportStartup() {
    const QByteArray file = qgetenv("ORTAVIS_STARTUP_REPORT");
    // Nothing is written unless ORTAVIS_STARTUP_REPORT names a file.
    if (file.isEmpty()) return;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    long rssKb = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) rssKb = std::atol(line.c_str() + 6);
    std::ofstream(file.toStdString())
        << ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6 << ' ' << rssKb << '\n';
}

void GPSWindow::takeScreenshot() {
    // A function-local static, so it holds for every window of the process. Both the firstPainted
    // path and the direct path in start() may schedule this, and only the first one acts.
    static bool done = false;
    if (done) return;
    done = true;
    // Pending events are handled first, so the grab shows the current state. The exit then skips
    // the question.
    processEvents();
    grab().save(QString::fromStdString(m_switches.screenshotFile));
    exitCommand(false);
}

// --- WindowServices -------------------------------------------------------------------------

void GPSWindow::Pause(int ms) {
    // A nested event loop: timers, input and repaints keep running during the wait. A value of 0
    // or less returns at once.
    if (ms <= 0) return;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool GPSWindow::otherInstanceRunning() const {
    return m_start.otherInstanceAnswers();
}

void GPSWindow::processEvents() {
    QCoreApplication::processEvents();
}

QTimer& GPSWindow::timer(MainTimer t) {
    switch (t) {
    case MainTimer::Comm:
        return m_commTimer;
    case MainTimer::Ablauf:
        return m_ablaufTimer;
    case MainTimer::Work:
        return m_workTimer;
    case MainTimer::Splitter:
        return m_splitterTimer;
    case MainTimer::Player:
        // Player and any value outside the enum fall through to the player timer.
        break;
    }
    return m_playerTimer;
}
const QTimer& GPSWindow::timer(MainTimer t) const {
    // Reuses the non-const mapping. Only a reference to the timer is returned, and nothing is
    // modified.
    return const_cast<GPSWindow*>(this)->timer(t);
}

void GPSWindow::startTimer(MainTimer t) {
    timer(t).start();
}
void GPSWindow::stopTimer(MainTimer t) {
    timer(t).stop();
}
bool GPSWindow::timerActive(MainTimer t) const {
    return timer(t).isActive();
}
void GPSWindow::setTimerInterval(MainTimer t, int ms) {
    timer(t).setInterval(ms);
}
int GPSWindow::timerInterval(MainTimer t) const {
    return timer(t).interval();
}

void GPSWindow::setCaption(const std::string& cp1252) {
    // While embedded, the title is left alone. caption() reads the real title, so the pause code
    // works on whatever is shown.
    if (app().embedded) return;
    setWindowTitle(toQt(cp1252));
}

std::string GPSWindow::caption() const {
    return fromQt(windowTitle());
}

void GPSWindow::showInfoText(const std::string& cp1252) {
    // The text goes to the GPS_Daten label, and the dashboard is refreshed at once.
    gps::dashboardLabels()["GPS_Daten"].text = cp1252;
    m_dashboard->refresh();
}

void GPSWindow::redrawDashboard() {
    m_dashboard->refresh();
}

} // namespace ortavis::core
