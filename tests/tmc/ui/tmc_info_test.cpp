// The message window offscreen, on a full message list of 200 traffic messages.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include "base/app_state.h"
#include "base/qt_text.h"
#include "core/language_file.h"
#include "core/menu_model.h"
#include "core/navigation_target.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "core/settings_store.h"
#include "ortavis_paths.h"
#include "platform/registry.h"
#include "platform/sqlite_db.h"
#include "poi/meldung.h"
#include "poi/poi_categories.h"
#include "support/process_records.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "tmc/tmc_stations.h"
#include "tmc/ui/poing_info.h"
#include "tmc/ui/tmc_info.h"

using namespace ortavis;
using namespace std::chrono;

namespace {

// Drives the traffic-message window through its public controls and signals on a list filled in
// SetUp, then checks the tree, the window title, the global message list, the settings and the
// registry. SetUp points the app at the source data folder, loads the standard language file,
// makes one active category row and fills the list to kCapacity entries; TearDown empties the list
// again. Each test builds its own window and calls INITForm before it reads the tree. The registry
// is redirected to a file in the fixture's temporary folder, and the two screenshots are written
// only when ORTAVIS_SCREENSHOT_DIR is set.
const char* const kPictures[] = {"TMC_Stau",   "TMC_Unfall", "TMC_Baustelle", "TMC_Sperrung",
                                 "TMC_Gefahr", "TMC_Wetter", "TMC_Info"};
// Paired by index with kPictures, so entry i gets event and picture i % 7; for i = 8, k = 1 gives
// "Unfall" with "TMC_Unfall".
const char* const kEvents[] = {"Stau",   "Unfall",   "Baustelle",          "gesperrt",
                               "Gefahr", "Gewitter", "Verkehrsbehinderung"};

class TMCInfoWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The source data folder holds Data/TMC for the pictures and the language file loaded
        // next, whose messages(103) and text(25) the tests compare against.
        core::app().appDir = ORTAVIS_SOURCE_DATA_DIR;
        core::MenuModel menus;
        core::OpenLanguage(std::string(ORTAVIS_SOURCE_DATA_DIR) + "/Data/Language/Standard.lng",
                           core::language(), menus);
        // One active category row for the traffic messages; the POI test grows this to two rows.
        poi::poiState().rows.resize(1);
        poi::poiState().rows[0].DisplayName = "Verkehr";
        poi::poiState().rows[0].TableName = "Traffic";
        poi::poiState().rows[0].Active = "1";
        poi::Meldungen& list = poi::meldungen();
        list.clear();
        const poi::DateTime t0 = sys_days(2015y / July / 16) + hours(8);
        // The list is indexed from 1, which is why the tests read entries 1 to 200 rather than 0
        // to 199.
        for (int i = 0; i < poi::Meldungen::kCapacity; ++i) {
            poi::Meldung& m = list[list.append()];
            m.Code = static_cast<std::int16_t>(101 + i);
            const std::size_t k = static_cast<std::size_t>(i) % 7;
            m.SpokenName = kEvents[k];
            m.PictureName = kPictures[k];
            // Even i gives Zollstrasse and odd i gives Landstrasse, so entry 0 reads "16
            // Zollstrasse Balzers -> Vaduz \r\nKreuzung Triesen: Stau Nr. 0"; the part before the
            // line break is the text the first child line shows.
            m.TableName = i % 2 ? "28 Landstrasse" : "16 Zollstrasse";
            m.DisplayText = m.TableName +
                            " Balzers -> Vaduz \r\nKreuzung Triesen: " + m.SpokenName + " Nr. " +
                            std::to_string(i);
            // Spreads distances over 0..49 out of creation order (i = 1 gives 37, i = 2 gives 24),
            // so sorting by distance has to reorder the list.
            m.DistanceKm = (i * 37) % 50;
            m.LastSeen = t0 + minutes(i);
            m.MessageTime = t0 + minutes(i);
            m.Latitude = 47.1;
        }
    }
    void TearDown() override { poi::meldungen().clear(); }

    // m_dir is declared before m_registry and members are built in declaration order, so the
    // folder exists when m_registry asks it for registry.ini.
    test::ProcessRecords m_records;
    test::TempDir m_dir;
    test::ScopedEnv m_registry{"ORTAVIS_REGISTRY", m_dir.file("registry.ini").c_str()};
};

TEST_F(TMCInfoWindow, ShowsTwoHundredEntriesSortsFiltersAndResets) {
    tmc::TMCInfo window;
    window.resize(1024, 600);
    window.INITForm();
    window.show();
    QTreeWidget* tree = window.messageTree();
    // ASSERT rather than EXPECT, because the lines below read item 0 and its child and must not
    // run on an empty tree.
    ASSERT_EQ(tree->topLevelItemCount(), 200);
    EXPECT_EQ(window.windowTitle(), "Meldungen (200)");
    // The first roots are open and show the text; the picture comes from Data/TMC.
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    EXPECT_FALSE(tree->topLevelItem(0)->icon(0).isNull());
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0).toStdString(),
              "16 Zollstrasse Balzers -> Vaduz ");

    if (const char* dir = std::getenv("ORTAVIS_SCREENSHOT_DIR"))
        window.grab().save(QString(dir) + "/tmc-info-1024x600.png");

    window.findChild<QPushButton*>("Command1")->click(); // by distance
    EXPECT_EQ(window.sortMode(), poi::SortMode::Distance);
    // Compares neighbours at indices 1..200, i.e. every adjacent pair of the list after the sort.
    for (int i = 1; i < 200; ++i)
        ASSERT_LE(poi::meldungen()[i].DistanceKm, poi::meldungen()[i + 1].DistanceKm);
    window.findChild<QPushButton*>("Command2")->click(); // by road
    EXPECT_EQ(poi::meldungen()[1].TableName, "16 Zollstrasse");
    EXPECT_EQ(poi::meldungen()[200].TableName, "28 Landstrasse");

    // The filter list holds the two roads once each.
    QComboBox* filter = window.filterBox();
    // Two roads plus one further entry make three.
    EXPECT_EQ(filter->count(), 3);
    // Entries holding both words whatever their case have odd i with i % 7 == 1 (i = 1, 15, ...,
    // 197), fifteen in all, and the bounds leave room around that figure.
    filter->setEditText("landstrasse UNFALL");
    window.TMC_Meldungen_anzeigen();
    EXPECT_GT(tree->topLevelItemCount(), 10);
    EXPECT_LT(tree->topLevelItemCount(), 30);

    // After the reset the tree holds only a placeholder row with messages(103), and the title
    // falls back to text(25).
    window.findChild<QPushButton*>("Command6")->click(); // Reset
    EXPECT_TRUE(poi::meldungen().empty());
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0).toStdString(), core::language().messages(103));
    EXPECT_EQ(window.windowTitle().toStdString(), core::language().text(25));
}

TEST_F(TMCInfoWindow, KeepsSortModeSplitterAndFilterHistoryInTheRegistry) {
    {
        tmc::TMCInfo window;
        window.INITForm();
        window.findChild<QPushButton*>("Command5")->click(); // by direction
        window.filterBox()->setEditText("Stau");
        // Emitting textActivated stands in for the user choosing the text, which is what puts it
        // into the filter history.
        emit window.filterBox()->textActivated("Stau");
        window.closeWindow();
    }
    const std::string key = platform::programKey("TMCWindow");
    EXPECT_EQ(platform::RegistryReadText(platform::RegistryRoot::HKEY_CURRENT_USER, key,
                                         "Sortierung", ""),
              "4");
    EXPECT_FALSE(
        platform::RegistryReadText(platform::RegistryRoot::HKEY_CURRENT_USER, key, "LeftSide", "")
            .empty());
    EXPECT_EQ(platform::RegistryReadText(platform::RegistryRoot::HKEY_CURRENT_USER,
                                         platform::programKey("TMCFilter"), "1Value", ""),
              "Stau");
    // A fresh window, built without INITForm, already reads the stored sort mode and the filter
    // history back.
    tmc::TMCInfo again;
    EXPECT_EQ(again.sortMode(), poi::SortMode::Weight);
    EXPECT_EQ(again.rules().remembered(), std::vector<std::string>{"Stau"});
}

// The font and colour dialogs of the format menu, answered by the test.
class ScriptedDialogs : public gps::FormatDialogs {
public:
    // Starts with an answer for the font and none for the colour, so the colour dialog counts as
    // cancelled until the test sets one.
    std::optional<gps::FontChoice> font{gps::FontChoice{"DejaVu Serif", 14, true}};
    std::optional<std::uint32_t> colour;
    // Ignores the current value it is handed and returns whatever the test last put into the
    // field.
    std::optional<gps::FontChoice> chooseFont(const gps::FontChoice&) override { return font; }
    std::optional<std::uint32_t> chooseColour(std::uint32_t) override { return colour; }
};

// Finds the menu entry by its object name "MFormat n"; Qt's findChild yields nullptr when no such
// entry exists.
QAction* entry(QMenu* menu, int n) {
    return menu->findChild<QAction*>(QString("MFormat %1").arg(n));
}

TEST_F(TMCInfoWindow, FormatMenuChangesTheTreeAndWhatFollowsItAndKeepsIt) {
    tmc::TMCInfo window;
    window.resize(1024, 600);
    window.INITForm();
    window.show();
    auto dialogs = std::make_unique<ScriptedDialogs>();
    // A raw pointer kept so the test can change the answers after ownership has moved into the
    // window.
    ScriptedDialogs* answers = dialogs.get();
    window.setFormatDialogs(std::move(dialogs));

    // Each call builds the menu afresh, which is why the test asks for it again before each entry
    // it triggers.
    QMenu* menu = window.showFormatMenu(QPoint(10, 10));
    ASSERT_EQ(menu->objectName(), "MFormat");
    QStringList captions;
    for (int n = 1; n <= 4; ++n) captions << entry(menu, n)->text();
    EXPECT_EQ(captions,
              QStringList({"Schriftart...", "Schriftfarbe...", "Hintergrund...", "Transparent"}));
    EXPECT_FALSE(entry(menu, 4)->isChecked());

    // The font: the tree, the category tree and both combo boxes.
    entry(menu, 1)->trigger();
    QTreeWidget* tree = window.messageTree();
    EXPECT_EQ(tree->font().family(), "DejaVu Serif");
    EXPECT_EQ(tree->font().pointSizeF(), 14);
    EXPECT_TRUE(tree->font().bold());
    EXPECT_EQ(window.categoryTree()->font().family(), "DejaVu Serif");
    EXPECT_EQ(window.filterBox()->font().family(), "DejaVu Serif");
    EXPECT_EQ(tree->topLevelItem(0)->font(0).family(), "DejaVu Serif");

    // The text colour is Farben 15: the further lines of every entry take it.
    answers->colour = 0x000080; // dark red
    entry(window.showFormatMenu(QPoint(10, 10)), 2)->trigger();
    // The setting keeps the value as given; the widgets read its low byte as red, so 0x000080
    // becomes QColor(0x80, 0, 0) below.
    EXPECT_EQ(core::settings().farbe(farben::kMessageText), 0x000080u);
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->foreground(0).color(), QColor(0x80, 0, 0));
    EXPECT_EQ(window.filterBox()->palette().color(QPalette::Text), QColor(0x80, 0, 0));

    // The background of the tree; the filter and ComboPOI follow it.
    answers->colour = 0xE0FFFF; // light yellow
    // The same byte order: 0xE0FFFF gives red 0xFF, green 0xFF and blue 0xE0.
    entry(window.showFormatMenu(QPoint(10, 10)), 3)->trigger();
    EXPECT_EQ(tree->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xE0));
    EXPECT_EQ(window.filterBox()->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xE0));
    if (const char* dir = std::getenv("ORTAVIS_SCREENSHOT_DIR"))
        window.grab().save(QString(dir) + "/tmc-info-format-1024x600.png");

    // Transparent: the window's own colour, and no background to choose.
    entry(window.showFormatMenu(QPoint(10, 10)), 4)->trigger();
    // Transparent makes the tree's base colour equal to the window's own background colour.
    EXPECT_EQ(tree->palette().color(QPalette::Base), window.palette().color(QPalette::Window));
    menu = window.showFormatMenu(QPoint(10, 10));
    EXPECT_TRUE(entry(menu, 4)->isChecked());
    EXPECT_FALSE(entry(menu, 3)->isEnabled());
    // Triggering the checked entry a second time switches transparency off and restores the chosen
    // background.
    entry(menu, 4)->trigger();
    EXPECT_EQ(tree->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xE0));

    // A cancelled dialog changes nothing.
    answers->font.reset();
    entry(window.showFormatMenu(QPoint(10, 10)), 1)->trigger();
    EXPECT_EQ(tree->font().family(), "DejaVu Serif");

    // The next window of the next run looks the same.
    core::settings().setFarbe(farben::kMessageText, "0");
    tmc::TMCInfo again;
    again.INITForm();
    EXPECT_EQ(again.messageTree()->font().family(), "DejaVu Serif");
    EXPECT_EQ(again.messageTree()->font().pointSizeF(), 14);
    EXPECT_EQ(again.messageTree()->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xE0));
    EXPECT_EQ(core::settings().farbe(farben::kMessageText), 0x000080u);
}

TEST_F(TMCInfoWindow, KarteShowsTheSelectedEntryOnTheMapAndWithoutOneOpensTheMap) {
    // Entry 1 is the first top-level item, so selecting any line of item 0 refers to these
    // coordinates.
    poi::meldungen()[1].Longitude = 9.5093;
    poi::meldungen()[1].Latitude = 47.166;
    tmc::TMCInfo window;
    window.INITForm();
    window.show();
    int opened = 0;
    std::vector<std::tuple<double, double, std::string>> shown;
    QObject::connect(&window, &tmc::TMCInfo::openMap, [&] { ++opened; });
    QObject::connect(&window, &tmc::TMCInfo::showOnMap,
                     [&](double lon, double lat, const std::string& text) {
                         shown.emplace_back(lon, lat, text);
                     });
    auto* karte = window.findChild<QPushButton*>("BShowKarte");
    ASSERT_TRUE(karte->isEnabled());
    // With nothing selected the button opens the map and sends no point.
    karte->click();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(shown.empty());

    // A line of the first entry selected: the entry's point with its text.
    QTreeWidget* tree = window.messageTree();
    // Child 1, the second line of the entry, still resolves to its entry.
    tree->setCurrentItem(tree->topLevelItem(0)->child(1));
    karte->click();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(std::get<0>(shown[0]), 9.5093);
    EXPECT_EQ(std::get<1>(shown[0]), 47.166);
    EXPECT_EQ(std::get<2>(shown[0]),
              "16 Zollstrasse Balzers -> Vaduz \xB5Kreuzung Triesen: Stau Nr. 0");

    // A double-click on a further line of an entry does the same.
    emit tree->itemDoubleClicked(tree->topLevelItem(1)->child(0), 0);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(std::get<1>(shown[1]), 47.1);
    EXPECT_EQ(opened, 1);
}

// The navigation program of the settings: a script that writes its arguments down.
TEST_F(TMCInfoWindow, ZielFuerNaviStartsTheNavigationProgramWithTheEntrysPoint) {
    poi::meldungen()[1].Longitude = 9.5093;
    poi::meldungen()[1].Latitude = 47.166;
    const std::string out = m_dir.file("navi-arguments");
    const std::string script = m_dir.file("navi");
    // The script writes its arguments one per line to a temporary file and renames it, so the poll
    // below only ever sees the finished file.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << out << ".tmp' && mv '" << out
                          << ".tmp' '" << out << "'\n";
    // Makes the script executable for its owner.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // The extra word after the path arrives as the program's first argument, as the check on
    // "--ziel" shows.
    core::registrySettings().navigationExe = script + " --ziel";

    tmc::TMCInfo window;
    window.INITForm();
    window.show();
    auto* navi = window.findChild<QPushButton*>("BNaviZiel");
    // Disabled until an entry has been selected and clicked.
    EXPECT_FALSE(navi->isEnabled());
    QTreeWidget* tree = window.messageTree();
    tree->setCurrentItem(tree->topLevelItem(0));
    emit tree->itemClicked(tree->topLevelItem(0), 0);
    ASSERT_TRUE(navi->isEnabled());
    navi->click();

    // The program runs on its own; the loop waits for its file (the guard only ends a hung
    // test).
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (std::filesystem::exists(out)) loop.quit();
    });
    // Checks every 10 ms for the file; the 20 s single shot only ends a test that would otherwise
    // hang.
    poll.start(10);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    std::ifstream in(out);
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(first, "--ziel");
    // Latitude comes first, both with five decimals, and the name is the first line of the entry
    // with its trailing space dropped and percent-encoded.
    EXPECT_EQ(second, "geo:47.16600,9.50930?q=47.16600,9.50930(16%20Zollstrasse%20Balzers%20-%3E%"
                      "20Vaduz)");
    ASSERT_TRUE(core::lastNaviZiel().has_value());
    EXPECT_EQ(core::lastNaviZiel()->name, "16 Zollstrasse Balzers -> Vaduz");
}

// Without a navigation program the desktop's handler of geo: links gets the destination.
class GeoLinks : public QObject {
    Q_OBJECT
public:
    // Filled by the open slot, which QDesktopServices calls by name; the Q_OBJECT macro and the
    // moc include at the end make that slot known to Qt.
    std::vector<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

TEST_F(TMCInfoWindow, ZielFuerNaviWithoutAProgramOpensTheGeoLink) {
    // A value the window treats as no navigation program, so the geo link goes to the desktop
    // handler.
    core::registrySettings().navigationExe = "X";
    GeoLinks links;
    QDesktopServices::setUrlHandler("geo", &links, "open");
    tmc::TMCInfo window;
    window.INITForm();
    QTreeWidget* tree = window.messageTree();
    // Item 2 is entry 3, which has latitude 47.1 and no longitude, hence "geo:47.10000,0.00000"
    // below.
    tree->setCurrentItem(tree->topLevelItem(2)->child(0));
    window.naviZiel();
    // Removed before the assertions, so a failing ASSERT cannot leave the handler registered for
    // later tests.
    QDesktopServices::unsetUrlHandler("geo");
    ASSERT_EQ(links.opened.size(), 1u);
    EXPECT_EQ(links.opened[0].scheme(), "geo");
    EXPECT_TRUE(links.opened[0].toString().startsWith("geo:47.10000,0.00000?q="));
}

TEST_F(TMCInfoWindow, DetailsLineOfAPoiOpensThePoiInformation) {
    // A data folder of its own with the POI information database.
    core::app().appDir = m_dir.path();
    std::filesystem::create_directories(m_dir.file("POI"));
    {
        platform::SqliteDb db;
        ASSERT_TRUE(db.open(m_dir.file("POI/POI_Info.res"), platform::SqliteDb::Mode::ReadWrite));
        ASSERT_TRUE(db.exec("CREATE TABLE POIInfo (POIID INTEGER PRIMARY KEY, Name TEXT, Tags "
                            "TEXT)"));
        // The row for POIID 7 carries three tags; the window shows two of them below.
        db.prepare("INSERT INTO POIInfo VALUES (7, ?1, ?2)")
            .bind(1, "Landesmuseum \"Vaduz\"")
            .bind(2, "opening_hours=Tu-Su 10:00-17:00\nphone=+423 239 68 20\nnote=x")
            .run();
    }
    poi::Meldungen& list = poi::meldungen();
    list.clear();
    poi::poiState().rows.resize(2);
    poi::CategoryRow& museums = poi::poiState().rows[1];
    museums.DisplayName = "Museen";
    museums.TableName = "Museen";
    museums.Active = "1";
    // POIID 7 exists in the database and 8 does not, which gives the two cases tested below.
    for (int id : {7, 8}) {
        poi::Meldung& m = list[list.append()];
        // Code -2 with CategoryRow 1 ties these entries to the Museen category row added above.
        m.Code = -2;
        m.CategoryRow = 1;
        m.TableName = "Museen";
        m.DisplayText = "Museen - Museum " + std::to_string(id);
        m.RadiusKm = 5;
        m.DistanceKm = 1;
        m.Latitude = 47.14;
        m.Longitude = 9.52;
        m.POIID = id;
    }

    tmc::TMCInfo window;
    window.INITForm();
    QTreeWidget* tree = window.messageTree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* details = tree->topLevelItem(0)->child(0);
    // The first line under a POI entry is the details line, labelled by messages(81).
    EXPECT_EQ(core::fromQt(details->text(0)), core::language().messages(81));
    emit tree->itemDoubleClicked(details, 0);
    tmc::POINGInfo* info = window.poiInfoWindow();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->isVisible());
    EXPECT_EQ(info->title()->text(), "Landesmuseum \"Vaduz\"");
    ASSERT_EQ(info->details()->topLevelItemCount(), 2);
    // Phone comes before opening hours, and the note tag gets no row.
    EXPECT_EQ(info->details()->topLevelItem(0)->text(0), "Telefon");
    EXPECT_EQ(info->details()->topLevelItem(1)->text(0), QString::fromUtf8("Öffnungszeiten"));
    EXPECT_EQ(info->details()->topLevelItem(1)->text(1), "Tu-Su 10:00-17:00");

    // Escape closes it; a point the database does not know shows the entry and says so.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(info, &escape);
    EXPECT_FALSE(info->isVisible());
    emit tree->itemDoubleClicked(tree->topLevelItem(1)->child(0), 0);
    EXPECT_TRUE(info->isVisible());
    // For a point the database lacks, the title falls back to the category and the only row is
    // messages(103).
    EXPECT_EQ(info->title()->text(), "Museen");
    ASSERT_EQ(info->details()->topLevelItemCount(), 1);
    EXPECT_EQ(core::fromQt(info->details()->topLevelItem(0)->text(0)),
              core::language().messages(103));
    info->findChild<QPushButton*>("Schliessen")->click();
    EXPECT_FALSE(info->isVisible());
}

TEST_F(TMCInfoWindow, StationPictureShowsTheTunedStationsState) {
    // Sets the shared station state to a tuned station with TMC found before the window reads it.
    tmc::TmcStations& st = tmc::tmcStations();
    st.receiverPresent = true;
    st.current = 1;
    st.slot(1).frequency = 1023;
    st.slot(1).state = 1;
    st.tmcFound = true;
    tmc::TMCInfo window;
    window.INITForm();
    window.show();
    QLabel* picture = window.stationPictureBox();
    EXPECT_TRUE(picture->isVisible());
    EXPECT_TRUE(window.stationPictureFile().ends_with("Radio_TMC.bmp"));
    ASSERT_FALSE(picture->pixmap().isNull());
    EXPECT_EQ(picture->pixmap().width(), 96);

    // Switches the tuned slot to a running search; showStationPicture picks the picture again
    // without a new INITForm.
    st.slot(1).state = -1; // the search runs
    window.showStationPicture();
    EXPECT_TRUE(window.stationPictureFile().ends_with("Radio_Suche.bmp"));

    // Without the folder of station pictures there is no picture box.
    core::app().appDir = m_dir.path();
    // With no station pictures in the temporary folder, INITForm hides the box and marks it "Off"
    // in its Tag property.
    window.INITForm();
    EXPECT_FALSE(picture->isVisible());
    EXPECT_EQ(picture->property("Tag").toString(), "Off");
}

} // namespace

#include "tmc_info_test.moc"
