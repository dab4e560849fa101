#pragma once

#include <QWidget>

#include "poi/message_list.h"
#include "tmc/tmc_info_rules.h"

class QComboBox;
class QPushButton;
class QSplitter;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace ortavis::tmc {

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

    poi::SortMode sortMode() const { return m_sortMode; }
    QTreeWidget* messageTree() const { return m_tree; }
    QTreeWidget* categoryTree() const { return m_categories; }
    QComboBox* filterBox() const { return m_filter; }
    const TmcInfoRules& rules() const { return m_rules; }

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
    std::map<std::string, QIcon> m_pictures;
};

} // namespace ortavis::tmc
