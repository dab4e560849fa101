/*
 * Loads the POI tree from its database into a flat vector with a key-to-position map, and keeps
 * the database and memory in step when a node is checked or unchecked. load reads roots and groups
 * from POIKey, then categories from POIValues, and then counts each node's unchecked children.
 * setChecked writes the row first and changes the node and its counts only after the write
 * succeeds. shownCategories reads the checked state of each category, its group and its root.
 * Pointers returned by find point into m_nodes and stop being valid at the next load, which clears
 * it.
 */
#include "map/poi_tree.h"

#include <filesystem>

#include "base/debug_log.h"
#include "platform/sqlite_db.h"

namespace ortavis::map {

using platform::SqliteDb;
using platform::SqliteStatement;

// State is cleared first, so a failed load leaves an empty tree; m_file is kept even when the file
// is missing, and setChecked later opens that path.
bool PoiTree::load(const std::string& databaseFile, const std::string& language) {
    m_nodes.clear();
    m_index.clear();
    m_file = databaseFile;
    if (!std::filesystem::exists(databaseFile)) return false;
    SqliteDb db;
    if (!db.open(databaseFile, SqliteDb::Mode::ReadOnly)) return false;
    // The column is named by the program, never by outside text.
    const std::string column =
        language == "german" || language == "french" ? language : std::string("english");
    // The position is taken before push_back, so it equals the new node's index; a repeated key
    // points the index at the later node.
    auto add = [&](Node n) {
        m_index[n.key] = m_nodes.size();
        m_nodes.push_back(std::move(n));
    };
    SqliteStatement keys =
        db.prepare("SELECT POIID, POIIndex, " + column + ", POIShow FROM POIKey ORDER BY POIIndex");
    if (!keys.valid()) return false;
    while (keys.step()) {
        Node n;
        const std::int64_t id = keys.columnInt(0);
        // Ids below 100 are roots; the others are groups whose root is POIIndex / 10, e.g.
        // POIIndex 23 gives parent "K2".
        n.key = (id < 100 ? "K" : "R") + std::to_string(id);
        if (id >= 100) n.parent = "K" + std::to_string(keys.columnInt(1) / 10);
        n.text = keys.columnText(2);
        n.checked = keys.columnInt(3) != 0;
        n.expanded = id < 3;
        add(std::move(n));
    }
    SqliteStatement values = db.prepare("SELECT POIID, POIIcon, " + column + ", POIShow FROM " +
                                        "POIValues ORDER BY " + column);
    if (!values.valid()) return false;
    while (values.step()) {
        Node n;
        const std::int64_t id = values.columnInt(0);
        n.key = "C" + std::to_string(id);
        // A category's group is its id rounded down to the thousand, e.g. 21100 gives "R21000".
        n.parent = "R" + std::to_string(1000 * (id / 1000));
        n.tag = values.columnText(1);
        n.text = values.columnText(2);
        n.checked = values.columnInt(3) != 0;
        add(std::move(n));
    }
    // Hidden children make their parent (and a category's grandparent) not bold.
    for (const Node& n : m_nodes) {
        if (n.checked) continue;
        if (Node* p = findMutable(n.parent)) {
            ++p->hiddenChildren;
            if (n.key[0] == 'C')
                if (Node* g = findMutable(p->parent)) ++g->hiddenChildren;
        }
    }
    return true;
}

const PoiTree::Node* PoiTree::find(const std::string& key) const {
    auto it = m_index.find(key);
    return it == m_index.end() ? nullptr : &m_nodes[it->second];
}

PoiTree::Node* PoiTree::findMutable(const std::string& key) {
    auto it = m_index.find(key);
    return it == m_index.end() ? nullptr : &m_nodes[it->second];
}

bool PoiTree::setChecked(const std::string& key, bool on) {
    Node* n = findMutable(key);
    if (!n || n->checked == on) return false;
    SqliteDb db;
    bool written = false;
    if (db.open(m_file, SqliteDb::Mode::ReadWrite)) {
        SqliteStatement q =
            db.prepare(key[0] == 'C' ? "UPDATE POIValues SET POIShow = ?1 WHERE POIID = ?2"
                                     : "UPDATE POIKey SET POIShow = ?1 WHERE POIID = ?2");
        if (q.valid()) {
            q.bind(1, on ? 1 : 0).bind(2, static_cast<std::int64_t>(std::stoll(key.substr(1))));
            q.step();
            // An update that touches no row, such as a key with no row in its table, counts as a
            // failure just like a failed statement.
            written = !q.failed() && db.changes() > 0;
        }
    }
    if (!written) {
        core::WriteDebug(key, " / POIView NodeCheck DB Eintrag nicht gefunden - ");
        return false;
    }
    n->checked = on;
    // Checking removes one hidden child and unchecking adds one, along the same path that load
    // counts.
    const int step = on ? -1 : 1;
    if (Node* p = findMutable(n->parent)) {
        p->hiddenChildren += step;
        if (key[0] == 'C')
            if (Node* g = findMutable(p->parent)) g->hiddenChildren += step;
    }
    return true;
}

std::map<int, std::string> PoiTree::shownCategories() const {
    std::map<int, std::string> shown;
    for (const Node& n : m_nodes) {
        if (n.key[0] != 'C' || !n.checked) continue;
        const Node* group = find(n.parent);
        const Node* root = group ? find(group->parent) : nullptr;
        // A category is shown only when both its group and its root exist and are checked; its
        // number is the key without the letter, e.g. "C21100" gives 21100.
        if (group && group->checked && root && root->checked)
            shown.emplace(std::stoi(n.key.substr(1)), n.tag);
    }
    return shown;
}

} // namespace ortavis::map
