/*
 * Copies every process-wide record into a heap-held Saved value when a ProcessRecords is built,
 * and assigns each one back when it is destroyed. The records are reached through the same
 * accessor functions both times, so the restore writes into the very objects the program uses. The
 * main track store is saved and restored as a pointer only. The language hook, clock, prompts,
 * window services and sound player are not saved; they are set to nullptr at the end, whatever
 * they held before.
 */
#include "support/process_records.h"

#include "base/app_state.h"
#include "base/clock.h"
#include "core/language.h"
#include "core/language_file.h"
#include "core/menu_model.h"
#include "core/notices.h"
#include "core/prompts.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "core/track_store.h"
#include "core/window_services.h"
#include "gps/dashboard_labels.h"
#include "gps/drive_figures.h"
#include "gps/gps_state.h"
#include "gps/instruments.h"
#include "gps/port_search.h"
#include "gps/receive_state.h"
#include "gps/tmc_link.h"
#include "tmc/tmc_decoder.h"
#include "tmc/tmc_stations.h"

namespace ortavis::test {

// Each member copies the live value at construction, in declaration order, so the snapshot is the
// state before the fixture changes anything.
struct ProcessRecords::Saved {
    core::AppState app = core::app();
    core::SettingsTables settings = core::settings();
    core::RegistrySettings registry = core::registrySettings();
    core::SettingsHooks hooks = core::settingsHooks();
    core::LanguageTable language = core::language();
    core::MenuModel menus = core::menuModel();
    gps::GpsState gps = gps::gpsState();
    gps::ReceiveState receive = gps::receiveState();
    gps::PortSearchState search = gps::portSearch();
    gps::DashboardLabels labels = gps::dashboardLabels();
    gps::DriveFigures figures = gps::driveFigures();
    gps::Instruments instruments = gps::instruments();
    gps::TmcLink tmcLink = gps::tmcLink();
    tmc::TmcStations stations = tmc::tmcStations();
    tmc::TmcMessageSink messageSink = tmc::tmcMessageSink();
    std::string tmcCaption = tmc::tmcWindowCaption();
    // Only the pointer is kept: changes a test makes to the store's contents are not undone, only
    // which store is the main one.
    core::TrackStore* trackStore = core::mainTrackStore();
};

// Saved is defined only here, so the header needs none of these record types.
ProcessRecords::ProcessRecords() : m_saved(std::make_unique<Saved>()) {}

ProcessRecords::~ProcessRecords() {
    const Saved& s = *m_saved;
    // Plain assignment replaces everything the test changed, including values it added.
    core::app() = s.app;
    core::settings() = s.settings;
    core::registrySettings() = s.registry;
    core::settingsHooks() = s.hooks;
    core::language() = s.language;
    core::menuModel() = s.menus;
    gps::gpsState() = s.gps;
    gps::receiveState() = s.receive;
    gps::portSearch() = s.search;
    gps::dashboardLabels() = s.labels;
    gps::driveFigures() = s.figures;
    gps::instruments() = s.instruments;
    gps::tmcLink() = s.tmcLink;
    tmc::tmcStations() = s.stations;
    tmc::tmcMessageSink() = s.messageSink;
    tmc::tmcWindowCaption() = s.tmcCaption;
    core::setMainTrackStore(s.trackStore);
    // Cleared rather than restored, because no earlier value was saved.
    core::setLanguageLoadedHook(nullptr);
    core::setClock(nullptr);
    core::setPrompts(nullptr);
    core::setWindowServices(nullptr);
    core::setSoundPlayer(nullptr);
}

} // namespace ortavis::test
