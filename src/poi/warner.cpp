/*
 * Runs the once-a-second POI step and hands its results to callbacks, never to windows directly.
 * stampOf fingerprints the database, settings and traffic files. rebuildIfChanged uses these
 * fingerprints to decide when to rebuild the category table and reopen the database. step then
 * searches, updates, expires and sorts the shared message list and reports the shown index.
 * warnNewlyShown raises each big warning once per entry.
 */
#include "poi/warner.h"

#include <sys/stat.h>

#include "base/clock.h"
#include "base/text.h"
#include "core/settings.h"
#include "core/settings_index.h"

namespace ortavis::poi {

FileStamp stampOf(const std::string& cp1252Path) {
    struct stat st {};
    // A file that cannot be stat'ed gives the default stamp (exists false). A file that appears or
    // disappears therefore also counts as a change.
    if (::stat(core::cp1252ToUtf8(cp1252Path).c_str(), &st) != 0) return {};
    // The modification time in nanoseconds and the inode also catch a file replaced with the same
    // size.
    return {true, static_cast<std::uintmax_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            static_cast<std::uint64_t>(st.st_ino)};
}

PoiWarner::PoiWarner(WarnerOutputs outputs)
    : m_out(std::move(outputs)), m_notice([this](const std::string& text) {
          if (m_out.notice) m_out.notice(text);
      }),
      m_sortMode(storedSortMode()) {}

bool PoiWarner::rebuildIfChanged() {
    const Stamps now{stampOf(poiDatabasePath()), stampOf(poiSettingsPath()),
                     stampOf(trafficDatabasePath())};
    if (m_built && now == m_stamps) return true;
    // Another file (a new import, a replaced database) is read through a new connection.
    m_db.close();
    // The notice memory is reset only on a real change, so a repeated failure with unchanged files
    // is not reported again.
    if (!(now == m_stamps)) m_notice.forget();
    m_stamps = now;
    // A failed build (a locked or damaged file) is tried again at the next step; its notice
    // stays the one already given until a file changes.
    m_built = buildCategoryTable(std::ref(m_notice)) == BuildResult::Built;
    return m_built;
}

int PoiWarner::step() {
    const core::SettingsTables& s = core::settings();
    const Vehicle vehicle = currentVehicle();
    if (!s.checkOn(check::kPoiManager) || !vehicle.known()) return 0;
    if (!rebuildIfChanged()) return 0;

    // The connection is opened lazily and kept open. An open failure is noticed and retried at the
    // next step.
    if (!m_db.isOpen() && !m_db.open(poiDatabasePath(), false)) {
        m_notice("POI -> " + m_db.errorText());
        m_db.close();
        return 0;
    }
    SearchOptions options;
    options.vehicle = vehicle;
    options.miles = s.checkOn(check::kMiles);
    options.now = core::clock().now();
    options.useIndex = m_useIndex;
    Meldungen& list = meldungen();
    searchNearby(list, poiState(), m_db, options, std::ref(m_notice));
    // After a failure the next step starts with a fresh connection, as after a change.
    if (m_db.failed()) m_db.close();

    // Entries are numbered from 1 to count().
    for (int i = 1; i <= list.count(); ++i)
        if (list[i].isPoi()) updateGeometry(list[i], vehicle);
    if (expirePoiEntries(list, options.now)) notifyListEmptied();
    TMC_sortieren(list, m_sortMode);

    ShownRule rule;
    rule.speedKmh = speedKmh(vehicle.speed, options.miles);
    rule.rows = &poiState().rows;
    rule.searchCategory = poiState().searchCategory;
    rule.trafficRow = trafficRowOf(poiState().rows);
    const int shown = firstShownWithPosition(list, rule);
    if (m_out.anzeigen) m_out.anzeigen(shown);
    warnNewlyShown(rule);
    return shown;
}

void PoiWarner::warnNewlyShown(const ShownRule& rule) {
    Meldungen& list = meldungen();
    for (int i = 1; i <= list.count(); ++i) {
        Meldung& m = list[i];
        if (!m.isPoi() || m.Warned || m.WarnPicture.empty() || m.Latitude == 0) continue;
        if (m.RelAngle > m.WarnAngle || !entryShown(m, rule)) continue;
        // The entry is marked before the callbacks run, so it warns only once. Entries without a
        // position or outside WarnAngle are skipped.
        m.Warned = true;
        if (m_out.warnShow) m_out.warnShow(m.WarnPicture, m.DisplayText);
        if (m_out.playSound && !m.SoundFile.empty()) m_out.playSound(m.SoundFile);
    }
}

} // namespace ortavis::poi
