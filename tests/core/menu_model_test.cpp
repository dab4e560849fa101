/*
 * Checks the built-in menu arrays. An element's caption number is its index plus a base for its
 * array, and built-in elements stay within firstIndex..limit and never share a number. The setters
 * change only elements that exist and report whether they did, and plainCaption strips the &
 * accelerator marks.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/menu_model.h"

using namespace ortavis::core;

struct NumberCase {
    const char* array;
    int index;
    int number;
    const char* caption;
};

class MenuNumbering : public ::testing::TestWithParam<NumberCase> {};

// The bases read off the cases are MGPS 20, Menu 0, Minfo 180, MTMaus 190 and MBilder 75.
// MBilder's element 35 therefore has number 110, and it has no built-in caption.
TEST_P(MenuNumbering, ElementNumberIsIndexPlusBase) {
    const MenuModel m = builtInMenus();
    const MenuArray* a = m.array(GetParam().array);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->captionNumber(GetParam().index), GetParam().number);
    EXPECT_EQ(m.caption(GetParam().array, GetParam().index), GetParam().caption);
}

INSTANTIATE_TEST_SUITE_P(Cases, MenuNumbering,
                         ::testing::Values(NumberCase{"MGPS", 2, 22, "&Verbinden"},
                                           NumberCase{"MLog", 2, 52, "Start"},
                                           NumberCase{"Menu", 8, 8, "&Aufzeichnung"},
                                           NumberCase{"Minfo", 6, 186, "Info"},
                                           NumberCase{"MTMaus", 2, 192, "Schriftart..."},
                                           NumberCase{"MBilder", 35, 110, ""}),
                         [](const auto& info) {
                             return std::string(info.param.array) + "_" +
                                    std::to_string(info.param.index);
                         });

// Unique numbers are what let one Menu_Caption key rename a single element.
TEST(MenuModel, BuiltInElementsStayInsideTheirRangesAndNeverShareANumber) {
    std::set<int> numbers;
    for (const MenuArray& a : builtInMenus().arrays) {
        for (const MenuElement& e : a.elements) {
            EXPECT_GE(e.index, a.firstIndex) << a.name << " " << e.index;
            EXPECT_LE(e.index, a.limit) << a.name << " " << e.index;
            EXPECT_TRUE(numbers.insert(a.captionNumber(e.index)).second)
                << a.name << " " << e.index;
        }
    }
}

// The setters return true for an existing element and false when the element or its array is
// missing, and a missing element's caption reads empty. MTMaus 6 is a separator that starts
// hidden.
TEST(MenuModel, ChangesReachOnlyExistingElements) {
    MenuModel m = builtInMenus();
    EXPECT_TRUE(m.setChecked("MExtra", 2, true));
    EXPECT_TRUE(m.element("MExtra", 2)->checked);
    EXPECT_TRUE(m.setCaption("MGPS", 2, "&Trennen"));
    EXPECT_EQ(m.caption("MGPS", 2), "&Trennen");
    EXPECT_FALSE(m.setEnabled("MGPS", 1, false));
    EXPECT_FALSE(m.setVisible("Nirgends", 1, false));
    EXPECT_EQ(m.caption("MGPS", 1), "");
    EXPECT_FALSE(m.element("MTMaus", 6)->visible);
    EXPECT_TRUE(m.element("MTMaus", 6)->isSeparator());
}

TEST(MenuModel, PlainCaptionDropsAccelerators) {
    // The & is removed whether it stands first or in the middle, and a caption without one is
    // unchanged.
    EXPECT_EQ(plainCaption("E&nde"), "Ende");
    EXPECT_EQ(plainCaption("&Trennen"), "Trennen");
    EXPECT_EQ(plainCaption("Info"), "Info");
}
