#pragma once

#include <memory>
#include <optional>

#include <QTimer>
#include <QWidget>

#include "poi/message_list.h"
#include "tmc/tmc_info_rules.h"

class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace ortavis::gps {
class FormatDialogs;
}

namespace ortavis::tmc {

class POINGInfo;

// The message window "Meldungen": the message list as a tree (one root per shown entry, its
// further lines below it), the tree of POI categories, sorting, the word filter and Reset. What
// it shows and how it is coloured comes from TmcInfoRules; the window holds the controls.
class TMCInfo : public QWidget {
    Q_OBJECT
public:
    explicit TMCInfo(QWidget* parent = nullptr);
    ~TMCInfo() override;

    // Sets the window up and fills both trees.
    void INITForm();
    // Rebuilds the message tree from the message list.
    void TMC_Meldungen_anzeigen();
    // Rebuilds the category tree.
    void POI_aktualisieren();
    // Sorts the message list by the mode and rebuilds (the sort buttons).
    void sortBy(poi::SortMode mode);
    // Blanks the message list and the filter (Reset).
    void resetList();
    // Hides the window and stores its registry values (Schliessen, the close box).
    void closeWindow();

    // Karte: the selected entry on the map; without a selection the map window alone.
    void showSelectedOnMap();
    // Ziel für Navi: the selected entry's point and name to the navigation program.
    void naviZiel();
    // A double-click on a line of an entry: the POI information for a line tagged "ID", else
    // the entry on the map.
    void lineDoubleClicked(QTreeWidgetItem* item);
    // The format menu of the message tree (right button) at a point of the tree's viewport.
    QMenu* showFormatMenu(QPoint at);
    // The dialogs of the format menu (tests put scripted ones in).
    void setFormatDialogs(std::unique_ptr<gps::FormatDialogs> dialogs);
    const TreeFormat& treeFormat() const { return m_format; }
    // Shows the picture of the tuned station when it changed.
    void showStationPicture();

    poi::SortMode sortMode() const { return m_sortMode; }
    QTreeWidget* messageTree() const { return m_tree; }
    QLabel* stationPictureBox() const { return m_radioPic; }
    const std::string& stationPictureFile() const { return m_stationPicture; }
    POINGInfo* poiInfoWindow() const { return m_poiInfo; }
    QTreeWidget* categoryTree() const { return m_categories; }
    QComboBox* filterBox() const { return m_filter; }
    const TmcInfoRules& rules() const { return m_rules; }

signals:
    // Karte with an entry: the map window shows the point with the text ("\xB5" breaks lines).
    void showOnMap(double lonDeg, double latDeg, const std::string& text);
    // Karte without a selection: the map window as it is (MKarte 2).
    void openMap();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void readRegistry();
    void writeRegistry() const;
    void loadPictures();
    void fillFilterBox();
    void showSpeaker();
    void categoryClicked(QTreeWidgetItem* item);
    void applyFormat();
    // The entry of the selected root or of the root of the selected line; 0 = none.
    int selectedEntry() const;

    TmcInfoRules m_rules;
    poi::SortMode m_sortMode = poi::SortMode::Distance;
    int m_leftSide = 1620; // twips
    QSplitter* m_splitter = nullptr;
    QTreeWidget* m_tree = nullptr;
    QTreeWidget* m_categories = nullptr;
    QComboBox* m_filter = nullptr;
    QComboBox* m_comboPoi = nullptr;
    QToolButton* m_speak = nullptr;
    QPushButton* m_map = nullptr;
    QPushButton* m_navi = nullptr;
    QLabel* m_radioPic = nullptr;
    std::string m_stationPicture;
    std::optional<StationView> m_station; // the station the picture was chosen for
    QTimer m_stationTimer;
    std::map<std::string, QIcon> m_pictures;
    TreeFormat m_format;
    std::unique_ptr<gps::FormatDialogs> m_dialogs;
    POINGInfo* m_poiInfo = nullptr;
};

} // namespace ortavis::tmc
