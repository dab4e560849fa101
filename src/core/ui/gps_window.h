#pragma once

#include <memory>

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include "core/menu_commands.h"
#include "core/settings_store.h"
#include "core/start_switches.h"
#include "core/track_store.h"
#include "core/ui/start_sequence.h"
#include "core/window_services.h"
#include "gps/skin_layout.h"

class QAction;
class QMenu;

namespace ortavis::gps {
class Dashboard;
}
namespace ortavis::poi {
class PoiWarner;
class Warnung;
} // namespace ortavis::poi
namespace ortavis::platform {
class AlsaWaveDevice;
}
namespace ortavis::touch {
class TouchMenuController;
class WaveRegulator;
} // namespace ortavis::touch
namespace ortavis::tmc {
class TMCInfo;
}
namespace ortavis::dialogs {
class FEinst;
} // namespace ortavis::dialogs
namespace ortavis::tracking {
class LiveTracking;
class Statistik;
class TripStatistics;
} // namespace ortavis::tracking

namespace ortavis::map::ui {
class Zielfenster;
}

namespace ortavis::core {

class Form2;
class QtPrompts;

// The main window: it drives the start sequence, holds the timers, menus and the exit sequence.
// It is also the domain code's view of the window (timers, pauses, the connect command).
class GPSWindow : public QMainWindow,
                  public WindowServices,
                  public AppearanceTarget,
                  private StartWindow {
    Q_OBJECT
public:
    explicit GPSWindow(const QStringList& arguments, QWidget* parent = nullptr);
    ~GPSWindow() override;

    // Runs the start sequence. False when the program must end at once (see exitCode()).
    bool start();
    int exitCode() const { return m_exitCode; }

    touch::TouchMenuController* touchMenu() const { return m_touchMenu.get(); }
    // Menu commands.
    void connectCommand(); // MGPS 2: connect or disconnect
    void pauseCommand();   // MGPS 4: pause or resume
    void showInfoWindow(); // Minfo 6
    // The settings dialog (FEinst) over the main window.
    dialogs::FEinst* OpenEinstellungen();
    // Exit (Menu 16). With ask false the question is skipped. False when the user said no.
    bool exitCommand(bool ask = true);
    // The connect sequence.
    void Ablauf();

    gps::Dashboard* dashboard() const { return m_dashboard; }
    // The POI mini display while it is on (MPOI 2), else null.
    poi::Warnung* miniDisplay() const;
    // MPOI 2: switches the mini display on or off.
    void toggleMiniDisplay();
    // MPOI 3 ("Verwaltung", a double-click on RDS_Info): the POI search, then the message
    // window, created at first use and afterwards only shown and hidden.
    void showMessageWindow();
    tmc::TMCInfo* messageWindow() const;
    // The POI step of the running source (once a second).
    void poiStep();
    Form2* infoWindow() const { return m_form2; }
    tracking::LiveTracking* liveTracking() const { return m_tracking.get(); }
    tracking::TripStatistics* tripStatistics() const { return m_statistics.get(); }
    // MExtra 5: the statistics window, opened once and brought to the front after that.
    tracking::Statistik* showStatistics();
    // MKarte 2: the map window, opened once and brought to the front after that.
    map::ui::Zielfenster* showMapWindow();
    QAction* menuAction(const QString& name) const;

    // WindowServices
    void Pause(int ms) override;
    void processEvents() override;
    void startTimer(MainTimer t) override;
    void stopTimer(MainTimer t) override;
    bool timerActive(MainTimer t) const override;
    void setTimerInterval(MainTimer t, int ms) override;
    int timerInterval(MainTimer t) const override;
    bool connectedCaptionShown() const override;
    void toggleConnection() override { connectCommand(); }
    bool otherInstanceRunning() const override;
    void setCaption(const std::string& cp1252) override;
    std::string caption() const override;
    void showInfoText(const std::string& cp1252) override;
    void redrawDashboard() override;

    // AppearanceTarget: the window and its controls as the registry's appearance values see them.
    int nonClientHeightTwips() const override;
    int frameWidthTwips() const override;
    void setWindowState(int state) override;
    void showWindow() override;
    Appearance windowAppearance() const override;
    ScreenRect windowRect() const override;
    void applyWindowAppearance(const Appearance& a) override;
    void setWindowRect(const ScreenRect& r) override;
    int displayWidthTwips() const override;
    int displayHeightTwips() const override;
    std::vector<ControlAppearance> controls() const override;
    void applyControlAppearance(const std::string& name, const Appearance& a) override;

signals:
    // The main window has been painted for the first time.
    void firstPainted();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // StartWindow
    void setTitle(const std::string& cp1252) override;
    void disableMenu(const std::string& name) override;
    void bringToFront() override;
    void centreOnDisplay() override;
    void applyMenuCaptions() override;
    void connectToSettings() override;
    AppearanceTarget* appearance() override { return this; }
    void applyRegistryLayout() override;
    void showMainWindow() override;
    void startTracking() override;

    void buildMenus();
    void trackingMenuToggled(bool on);
    void removeSettingsHooks();
    void commTick();
    void ablaufTick();
    void workTick();
    void intervalAnnouncement();
    void splitterTick();
    void playerTick();
    void openMiniDisplayAtConnect();
    void disconnectSource();
    void takeScreenshot();
    void reportStartup();
    QTimer& timer(MainTimer t);
    const QTimer& timer(MainTimer t) const;

    StartSwitches m_switches;
    StartSequence m_start;
    int m_exitCode = 0;
    bool m_exiting = false;
    bool m_painted = false;
    bool m_ownPrompts = false;
    std::int64_t m_connectStartTick = 0;

    QTimer m_commTimer, m_ablaufTimer, m_workTimer, m_splitterTimer, m_playerTimer;
    gps::Dashboard* m_dashboard = nullptr;
    std::unique_ptr<tracking::LiveTracking> m_tracking;
    std::unique_ptr<tracking::TripStatistics> m_statistics;
    QPointer<tracking::Statistik> m_statistik;
    QPointer<dialogs::FEinst> m_settingsDialog;
    QPointer<map::ui::Zielfenster> m_karte;
    Form2* m_form2 = nullptr;
    std::unique_ptr<QtPrompts> m_prompts;
    std::map<QString, QAction*> m_actions; // "MGPS 2", "Minfo 6", "Menu 16", ...
    std::map<QString, QMenu*> m_menus;     // "Menu 2", ...
    gps::SkinLayout m_registryLayout;      // the controls as the registry restores them
    std::unique_ptr<poi::PoiWarner> m_poiWarner;
    std::unique_ptr<platform::AlsaWaveDevice> m_waveDevice;
    std::unique_ptr<touch::WaveRegulator> m_waveRegulator;
    QPointer<poi::Warnung> m_miniDisplay;
    QPointer<tmc::TMCInfo> m_messageWindow;
    MenuCommandScope m_commands;
    std::unique_ptr<touch::TouchMenuController> m_touchMenu;
};

} // namespace ortavis::core
