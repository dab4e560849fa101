#pragma once

#include <map>
#include <string>
#include <vector>

namespace ortavis::map {

// The POI tree of the map window (POIView), read from "\POI\OSM\POIData.mdb": root nodes
// ("K" + POIID), groups ("R" + POIID) and categories ("C" + POIID, tagged with their icon name).
// A node is bold when none of its children is hidden; a POI is drawn when its category is
// checked together with its group and root.
class PoiTree {
public:
    struct Node {
        std::string key;    // "K2", "R21000", "C21100"
        std::string parent; // empty for a root
        std::string text;   // Windows-1252, in the program language
        std::string tag;    // categories: the icon name
        bool checked = true;
        bool expanded = false;
        int hiddenChildren = 0;
        bool bold() const { return hiddenChildren == 0; }
    };

    // language: "german", "english" or "french" picks the text column; others read English.
    // False when the database is missing or unreadable.
    bool load(const std::string& databaseFile, const std::string& language);

    const std::vector<Node>& nodes() const { return m_nodes; }
    const Node* find(const std::string& key) const;
    // Checks or unchecks a node and writes it into the database. False when no row changed
    // (the debug log then hears of it).
    bool setChecked(const std::string& key, bool on);
    // The categories whose POIs are drawn, with their icon names.
    std::map<int, std::string> shownCategories() const;

private:
    Node* findMutable(const std::string& key);
    std::string m_file;
    std::vector<Node> m_nodes;
    std::map<std::string, std::size_t> m_index;
};

} // namespace ortavis::map
