// The message window offscreen, on a full message list of 200 traffic messages.

#include <chrono>
#include <cstdlib>
#include <string>

#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "base/app_state.h"
#include "core/language_file.h"
#include "core/menu_model.h"
#include "core/settings.h"
#include "ortavis_paths.h"
#include "platform/registry.h"
#include "poi/meldung.h"
#include "poi/poi_categories.h"
#include "support/process_records.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "tmc/ui/tmc_info.h"

using namespace ortavis;
using namespace std::chrono;

namespace {

const char* const kPictures[] = {"TMC_Stau",   "TMC_Unfall", "TMC_Baustelle", "TMC_Sperrung",
                                 "TMC_Gefahr", "TMC_Wetter", "TMC_Info"};
const char* const kEvents[] = {"Stau",   "Unfall",   "Baustelle",          "gesperrt",
                               "Gefahr", "Gewitter", "Verkehrsbehinderung"};

class TMCInfoWindow : public ::testing::Test {
protected:
    void SetUp() override {
        core::app().appDir = ORTAVIS_SOURCE_DATA_DIR;
        core::MenuModel menus;
        core::OpenLanguage(std::string(ORTAVIS_SOURCE_DATA_DIR) + "/Data/Language/Standard.lng",
                           core::language(), menus);
        poi::poiState().rows.resize(1);
        poi::poiState().rows[0].DisplayName = "Verkehr";
        poi::poiState().rows[0].TableName = "Traffic";
        poi::poiState().rows[0].Active = "1";
        poi::Meldungen& list = poi::meldungen();
        list.clear();
        const poi::DateTime t0 = sys_days(2015y / July / 16) + hours(8);
        for (int i = 0; i < poi::Meldungen::kCapacity; ++i) {
            poi::Meldung& m = list[list.append()];
            m.Code = static_cast<std::int16_t>(101 + i);
            const std::size_t k = static_cast<std::size_t>(i) % 7;
            m.SpokenName = kEvents[k];
            m.PictureName = kPictures[k];
            m.TableName = i % 2 ? "28 Landstrasse" : "16 Zollstrasse";
            m.DisplayText = m.TableName +
                            " Balzers -> Vaduz \r\nKreuzung Triesen: " + m.SpokenName + " Nr. " +
                            std::to_string(i);
            m.DistanceKm = (i * 37) % 50;
            m.LastSeen = t0 + minutes(i);
            m.MessageTime = t0 + minutes(i);
            m.Latitude = 47.1;
        }
    }
    void TearDown() override { poi::meldungen().clear(); }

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
    for (int i = 1; i < 200; ++i)
        ASSERT_LE(poi::meldungen()[i].DistanceKm, poi::meldungen()[i + 1].DistanceKm);
    window.findChild<QPushButton*>("Command2")->click(); // by road
    EXPECT_EQ(poi::meldungen()[1].TableName, "16 Zollstrasse");
    EXPECT_EQ(poi::meldungen()[200].TableName, "28 Landstrasse");

    // The filter list holds the two roads once each.
    QComboBox* filter = window.filterBox();
    EXPECT_EQ(filter->count(), 3);
    filter->setEditText("landstrasse UNFALL");
    window.TMC_Meldungen_anzeigen();
    EXPECT_GT(tree->topLevelItemCount(), 10);
    EXPECT_LT(tree->topLevelItemCount(), 30);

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
    tmc::TMCInfo again;
    EXPECT_EQ(again.sortMode(), poi::SortMode::Weight);
    EXPECT_EQ(again.rules().remembered(), std::vector<std::string>{"Stau"});
}

} // namespace
