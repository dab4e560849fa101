#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "poi/message_list.h"
#include "poi/poi_categories.h"
#include "poi/poi_database.h"
#include "poi/poi_search.h"

namespace ortavis::poi {

// What the warner hands to the windows and the sound output.
struct WarnerOutputs {
    std::function<void(const std::string& picture, const std::string& text)> warnShow;
    std::function<void(const std::string& soundFile)> playSound;
    std::function<void(int index)> anzeigen; // mini display: entry 1..200, or 255 for none
    std::function<void(const std::string& text)> notice;
};

// A file as last seen: whether it is there, its size, modification time and inode.
struct FileStamp {
    bool exists = false;
    std::uintmax_t size = 0;
    std::int64_t mtimeNs = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp stampOf(const std::string& cp1252Path);

// The POI step of the main window, once a second while the source runs: rebuilds the category
// table when the database or the settings file changed, searches around the vehicle, updates
// the geometry of every POI entry, expires and sorts the list, hands the first shown entry with
// a position to the mini display and raises the big warning of a category with a WarnPicture
// the first time one of its entries is shown ahead.
class PoiWarner {
public:
    explicit PoiWarner(WarnerOutputs outputs);

    // One step on the process-wide records. Does nothing while Check 240 is off or the
    // position is unknown. Returns the index handed to the mini display (255: none), or 0 when
    // the step did nothing.
    int step();

    // The search uses the R*Tree (default) or the plain query (benchmarks, comparisons).
    void setUseIndex(bool useIndex) { m_useIndex = useIndex; }
    void setSortMode(SortMode mode) { m_sortMode = mode; }
    // The next step rebuilds the category table and opens the database again.
    void invalidate() {
        m_stamps = {};
        m_db.close();
    }

private:
    bool rebuildIfChanged();
    void warnNewlyShown(const ShownRule& rule);

    WarnerOutputs m_out;
    NoticeOnce m_notice;
    struct Stamps {
        FileStamp database, settings, traffic;
        bool operator==(const Stamps&) const = default;
    } m_stamps;
    bool m_built = false;
    // Open from step to step while the files stay the same: opening reads the whole schema,
    // which cost more than the search itself.
    PoiDatabase m_db;
    bool m_useIndex = true;
    SortMode m_sortMode;
};

} // namespace ortavis::poi
