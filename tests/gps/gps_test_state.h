#pragma once

#include <clocale>
#include <string>

#include "base/app_state.h"
#include "base/clock.h"
#include "core/language.h"
#include "core/settings.h"
#include "gps/dashboard_labels.h"
#include "gps/drive_figures.h"
#include "gps/gps_state.h"
#include "gps/instruments.h"
#include "gps/receive_state.h"

namespace ortavis::test {

// Keeps the process-wide records a dashboard test changes and puts them back afterwards, so the
// tests of one program can run in any order in one process.
class SavedGpsRecords {
public:
    SavedGpsRecords()
        : m_settings(core::settings()), m_language(core::language()), m_app(core::app()),
          m_gps(gps::gpsState()), m_receive(gps::receiveState()), m_labels(gps::dashboardLabels()),
          m_stats(gps::driveFigures()), m_instruments(gps::instruments()) {}
    ~SavedGpsRecords() {
        core::settings() = m_settings;
        core::language() = m_language;
        core::app() = m_app;
        gps::gpsState() = m_gps;
        gps::receiveState() = m_receive;
        gps::dashboardLabels() = m_labels;
        gps::driveFigures() = m_stats;
        gps::instruments() = m_instruments;
        core::setClock(nullptr);
    }
    SavedGpsRecords(const SavedGpsRecords&) = delete;
    SavedGpsRecords& operator=(const SavedGpsRecords&) = delete;

private:
    core::SettingsTables m_settings;
    core::LanguageTable m_language;
    core::AppState m_app;
    gps::GpsState m_gps;
    gps::ReceiveState m_receive;
    gps::DashboardLabels m_labels;
    gps::DriveFigures m_stats;
    gps::Instruments m_instruments;
};

// Switches the number format (LC_NUMERIC) for one test and back to "C" afterwards.
class NumericLocale {
public:
    explicit NumericLocale(const char* name) { m_ok = std::setlocale(LC_NUMERIC, name) != nullptr; }
    ~NumericLocale() { std::setlocale(LC_NUMERIC, "C"); }
    NumericLocale(const NumericLocale&) = delete;
    NumericLocale& operator=(const NumericLocale&) = delete;
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
};

// The number locales every format test runs under: a point and a comma system.
inline const char* const kNumericLocales[] = {"C", "de_DE.UTF-8"};

// "12.5" as the given locale writes a formatted number.
inline std::string withSeparator(std::string text, const char* locale) {
    if (std::string(locale).rfind("de_", 0) == 0)
        for (char& c : text)
            if (c == '.') c = ',';
    return text;
}

} // namespace ortavis::test
