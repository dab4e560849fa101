#pragma once

#include <memory>
#include <string>

#include "core/start_switches.h"
#include "core/track_store.h"

namespace ortavis::platform {
class SingleInstance;
}

namespace ortavis::core {

class AppearanceTarget;

// What the start sequence asks of the main window, in the order it asks. The window answers
// with its widgets; a test answers with a record of the calls.
class StartWindow {
public:
    virtual ~StartWindow() = default;
    // The title bar, also while embedded (the caption of a connection is not shown then).
    virtual void setTitle(const std::string& cp1252) = 0;
    // A menu or menu entry by its array and index ("MEinst 5", "Menu 2") no longer reacts.
    virtual void disableMenu(const std::string& name) = 0;
    // A second start of the program asked this one to come to the front.
    virtual void bringToFront() = 0;
    virtual void centreOnDisplay() = 0;
    // The menus show the captions of the language file just read.
    virtual void applyMenuCaptions() = 0;
    // Applying the settings reaches the window from now on.
    virtual void connectToSettings() = 0;
    // The window and its controls as the registry's appearance values see them; null reads only
    // the values that are not window appearance.
    virtual AppearanceTarget* appearance() = 0;
    // The controls take the places the registry gave them.
    virtual void applyRegistryLayout() = 0;
    virtual void showMainWindow() = 0;
    // Live tracking and the trip statistics begin (once the settings stand).
    virtual void startTracking() = 0;
};

// The start sequence of the main window, without its widgets: the system probe, the
// single-instance guard, AppDir, the machine class, the debug mode, the language file and its
// texts, the start switches, the registry settings, the track store, the settings defaults, the
// first texts, the skin and the settings this edition forces. The window runs it first and then
// starts its timers, shows the information window and connects. It keeps what the start creates
// for the whole run: the single-instance guard and the track store.
class StartSequence {
public:
    StartSequence(StartSwitches switches, StartWindow& window);
    ~StartSequence();
    StartSequence(const StartSequence&) = delete;
    StartSequence& operator=(const StartSequence&) = delete;

    // False when the program must end at once: a second instance raised the first one, the
    // language file is missing or refused, or a start switch ("/reset", "/balance", "/laut",
    // "/navigon") did its work. exitCode() then says with which code.
    bool run();
    int exitCode() const { return m_exitCode; }

    // The main track store (null before the run).
    TrackStore* trackStore() const { return m_trackStore.get(); }
    // True while another instance of the program answers the single-instance guard.
    bool otherInstanceAnswers() const;

private:
    bool guardSingleInstance();
    void prepareAppDir();
    void runStartSwitches();
    void resetStartSwitch();
    void balanceVolume();
    void receiverSetupSwitch();
    void loudVolume();
    void initTrackStore();
    void showFirstTexts();
    void loadSkin();

    const StartSwitches m_switches;
    StartWindow& m_window;
    int m_exitCode = 0;
    std::unique_ptr<platform::SingleInstance> m_instance;
    std::unique_ptr<TrackStore> m_trackStore;
};

} // namespace ortavis::core
