#include "core/ui/start_sequence.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <time.h>
#include <utility>

#include <QCoreApplication>

#include "base/app_dir.h"
#include "base/app_state.h"
#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/debug_log.h"
#include "base/qt_text.h"
#include "base/text.h"
#include "core/language.h"
#include "core/language_file.h"
#include "core/prompts.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "core/settings_store.h"
#include "gps/dashboard_labels.h"
#include "gps/formats.h"
#include "platform/registry.h"
#include "platform/single_instance.h"
#include "platform/system_probe.h"
#include "platform/wave_volume.h"
#include "receiver/receiver_setup.h"
#include "tmc/tmc_daten.h"
#include "tmc/tmc_decoder.h"

namespace ortavis::core {

using namespace platform;

StartSequence::StartSequence(StartSwitches switches, StartWindow& window)
    : m_switches(std::move(switches)), m_window(window) {}

StartSequence::~StartSequence() = default;

bool StartSequence::otherInstanceAnswers() const {
    return m_instance && m_instance->otherInstanceAnswers();
}

bool StartSequence::run() {
    AppState& a = app();

    // 1. System probe and names.
    const platform::SystemProbe probe = platform::probeSystem();
    a.systemText = probe.displayText;
    a.is64Bit = probe.is64Bit;
    a.programName = "Ortavis";
    m_window.setTitle(a.programName);
    QCoreApplication::setApplicationName(toQt(a.programName));

    // 2. Menus that need a Windows facility stay off.
    m_window.disableMenu("MEinst 5");
    if (a.is64Bit) m_window.disableMenu("MEinst 4");

    // 3. Single-instance guard.
    if (!guardSingleInstance()) return false;

    // 4. Program directory.
    prepareAppDir();

    // 5. Machine class.
    a.systemMode = systemModeFor(
        RegistryReadNumber(RegistryRoot::HKEY_LOCAL_MACHINE,
                           "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "~MHz", 0),
        processorCount());

    // 6. Embedded in a car-PC front end.
    if (m_switches.embedded) {
        a.embedded = true;
        m_window.setTitle("Embedded...");
    }

    // 8. Centre on the display.
    m_window.centreOnDisplay();

    // 9. Debug mode.
    if (m_switches.debug) a.debugMode = true;
    debugCheckpoint(" / Code 1");

    // 10. Language file.
    if (!checkLanguageFile()) {
        RegistryDeleteValue(RegistryRoot::HKEY_CURRENT_USER, programKey("Programm"), "Directory");
        m_exitCode = 1;
        return false;
    }

    // 11. Language texts.
    if (OpenLanguage().endProgram) {
        m_exitCode = 0;
        return false;
    }
    m_window.applyMenuCaptions();
    debugCheckpoint(" / Code 2");
    debugCheckpoint(" / Code 3");

    // 12. Start switches.
    runStartSwitches();
    if (m_exitCode != 0 || m_switches.reset || m_switches.balance || m_switches.loud ||
        m_switches.navigon)
        return false;
    debugCheckpoint(" / Code 4");

    // 13. Registry settings. The GPS input and the TMC decoder are connected to what they
    // build on first.
    m_window.connectToSettings();
    tmc::connectTmcToGpsInput();
    RegEinlesen(m_window.appearance());
    m_window.applyRegistryLayout();
    debugCheckpoint(" / Code 5");
    debugCheckpoint(" / Start DLL");

    // 15, 16. Track store.
    initTrackStore();

    // 17. Settings defaults.
    INILaden("", 0);
    debugCheckpoint(" / Code 6");

    // 18. First texts.
    showFirstTexts();

    // 19. Skin.
    loadSkin();
    debugCheckpoint(" / Code 7");

    // 20. Show the window.
    m_window.showMainWindow();
    debugCheckpoint(" / Code 8");

    // 21. Settings this edition forces, unless the user chose them in an earlier run; the quick
    // start screen does not exist.
    forceStartSettings(settings());
    m_window.startTracking();
    tmc::applyTmcReceiverSetup(programIniPath());

    // 22. The reduced menu bar.
    for (const char* m :
         {"Menu 2", "Menu 4", "Menu 5", "Menu 7", "Menu 8", "Menu 9", "Menu 10", "Menu 13"})
        m_window.disableMenu(m);
    return true;
}

// Without "/New" a second start raises the first instance and ends; the first one listens for
// that and records that it runs alone.
bool StartSequence::guardSingleInstance() {
    m_instance =
        std::make_unique<platform::SingleInstance>(platform::SingleInstance::defaultName());
    if (m_switches.newInstance) return true;
    if (m_instance->otherInstanceRaised()) {
        m_window.setTitle(app().programName + " duplicate instance.");
        m_exitCode = 0;
        return false;
    }
    m_instance->listen([this] { m_window.bringToFront(); });
    RegistryWriteText(RegistryRoot::HKEY_CURRENT_USER, programKey("Programm"), "XPort", "FALSE");
    return true;
}

// The data folder, filled from the installed data. The registry remembers it so that a changed
// folder is noticed and recorded.
void StartSequence::prepareAppDir() {
    AppState& a = app();
    a.appDir = defaultAppDir();
    fillAppDir(a.appDir, shippedDataDir());
    // Temporary files of writes that were killed before they ended.
    core::removeStaleTempFiles(a.appDir, clock().now());
    core::removeStaleTempFilesOf(registryFilePath(), clock().now());
    if (RegistryReadText(RegistryRoot::HKEY_CURRENT_USER, programKey("Programm"), "Directory",
                         "NO") != a.appDir)
        RegistryWriteText(RegistryRoot::HKEY_CURRENT_USER, programKey("Programm"), "Directory",
                          a.appDir);
}

void StartSequence::runStartSwitches() {
    if (m_switches.reset) resetStartSwitch();
    if (m_switches.systemMode) app().systemMode = *m_switches.systemMode;
    if (m_switches.balance) balanceVolume();
    if (m_switches.navigon) receiverSetupSwitch();
    if (m_switches.loud) loudVolume();
}

// "/reset": the settings go to AppDir/Settings.reg for the support, then the program's registry
// tree is deleted. Sending the file to the maker is left to the user.
void StartSequence::resetStartSwitch() {
    const AppState& a = app();
    const bool german = language().isGerman();
    const std::string file = appPath("Settings.reg");
    if (exportRegistryTree(file)) {
        if (german)
            prompts().show(
                "Um Fehlerursachen eingrenzen zu k\xf6nnen, schicken sie bitte die Datei " + file +
                    " an den Support. Vielen Dank.",
                "Fehler\xfc"
                "bermittlung",
                PromptButtons::Ok, PromptIcon::Information);
        else
            prompts().show("Please send the file " + file + " to the support. Thank you.",
                           "Internet", PromptButtons::Ok, PromptIcon::Information);
    }
    for (const char* key : {"SWerte", "Programm", "CheckMenu", "TMCWindow", "TMCFilter", "POING"})
        RegistryDeleteTree(RegistryRoot::HKEY_CURRENT_USER, programKey(key));
    RegistryDeleteTree(RegistryRoot::HKEY_CURRENT_USER, kProgramKey);
    if (german)
        prompts().show("Einstellungen wurden erfolgreich zur\xfc"
                       "ckgesetzt. Bitte starten sie " +
                           a.programName + " neu.",
                       "Reset", PromptButtons::Ok, PromptIcon::Information);
    else
        prompts().show("Delete of " + a.programName + "-Registry OK. Please restart " +
                           a.programName + ".",
                       "Reset", PromptButtons::Ok, PromptIcon::Information);
}

// "/balance": both channels take the louder one.
void StartSequence::balanceVolume() {
    if (auto v = platform::readWaveVolume(); v && v->left != v->right) {
        const double louder = std::max(v->left, v->right);
        if (!platform::setWaveVolume(louder, louder))
            prompts().show(language().messages(63), language().messages(62), PromptButtons::Ok,
                           PromptIcon::Critical);
    }
}

// "/navigon": the receiver set-up without a window, on the stored port and settings. The
// defaults come first: the port search reads its switches from the tables.
void StartSequence::receiverSetupSwitch() {
    AppState& a = app();
    INILaden("", 0);
    SettingsTables& t = settings();
    auto stored = [](int index, const char* def) {
        return RegistryReadText(RegistryRoot::HKEY_CURRENT_USER, programKey("Werte"),
                                std::to_string(index), def);
    };
    t.setWert(werte::kPortSettings, stored(werte::kPortSettings, "4800,n,8,1"));
    t.setWert(werte::kManualPort, stored(werte::kManualPort, "0"));
    a.gpsRunning = true;
    using receiver::ReceiverChip;
    receiver::runNavigonSwitch(m_switches.sirf       ? ReceiverChip::Sirf
                               : m_switches.evermore ? ReceiverChip::Evermore
                                                     : ReceiverChip::None);
    a.gpsRunning = false;
}

// "/laut": both channels at the first volume step of the stored settings.
void StartSequence::loudVolume() {
    const std::string volume =
        RegistryReadText(RegistryRoot::HKEY_CURRENT_USER, programKey("Werte"),
                         std::to_string(werte::kFirstVolumeStep), "20");
    const double percent = parseDecimal(volume).value_or(20);
    platform::setWaveVolume(percent, percent);
}

// Creates the main track store; a store that cannot open its database leaves the program
// running with a note in the information text.
void StartSequence::initTrackStore() {
    AppState& a = app();
    m_trackStore = std::make_unique<TrackStore>();
    m_trackStore->create(kTrackStoreStartValue, a.appDir);
    a.trackStoreState = m_trackStore->errorText().empty() ? 1 : 2;
    if (a.trackStoreState == 1) {
        const auto now = clock().now();
        std::time_t tt = std::chrono::system_clock::to_time_t(now);
        std::tm local{};
        localtime_r(&tt, &local);
        const std::string today = shortDateText(now);
        // Housekeeping once per Sunday.
        if (local.tm_wday == 0 &&
            RegistryReadText(RegistryRoot::HKEY_CURRENT_USER, programKey("Programm"), "LastDate",
                             "X") != today) {
            m_trackStore->maintenance();
            RegistryWriteText(RegistryRoot::HKEY_CURRENT_USER, programKey("Programm"), "LastDate",
                              today);
            a.trackStoreState = m_trackStore->errorText().empty() ? 1 : 2;
        }
    }
    if (a.trackStoreState != 1) a.infoText += "\r\nTracking-Error. Please run Setup again!";
    if (a.debugMode)
        WriteDebug("", " / End Start GPSTracking-DLL (" +
                           std::to_string(a.trackStoreState == 1 ? 0 : 1) +
                           m_trackStore->errorText() + ")");
    setMainTrackStore(m_trackStore.get());
    if (m_switches.trackDbReset) {
        m_trackStore->setResetFlag(true);
        m_trackStore->reset(0);
    }
}

// The window itself has no RDS text, so every language gets its own.
void StartSequence::showFirstTexts() {
    gps::DashboardLabels& labels = gps::dashboardLabels();
    labels["GPS_Status"].text = language().text(34);
    labels["RDS_Info"].text =
        language().text(137) + "\r\n" + gps::FillTemplate(language().text(15));
    if (!language().isGerman()) {
        labels["Uhrzeit"].text = language().text(49);
        labels["GPS_Daten"].text = language().text(171);
    }
}

// The skin of the program's name; the wide "Windows8" skin of the original is not shipped.
// The values the user stored in earlier runs come after the skin's tables and before the skin is
// applied, so the first EinstUmsetzen sees them.
void StartSequence::loadSkin() {
    const std::string skin = appPath("\\Design\\" + app().programName + ".vmd");
    std::error_code ec;
    if (!std::filesystem::exists(skin, ec)) {
        restoreUserSettings(settings(), readWertLimits());
        EinstUmsetzen();
        return;
    }
    DesignLaden(skin);
    restoreUserSettings(settings(), readWertLimits());
    INILaden(skin, 3);
}

} // namespace ortavis::core
