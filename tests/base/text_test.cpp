/*
 * Tests for the text helpers and the settings tables: cp1252 to UTF-8 and back, decimal parsing
 * with comma or dot, and SettingsTables reads past the end giving empty or false while writes grow
 * the tables.
 */
#include <gtest/gtest.h>

#include "base/text.h"
#include "core/settings.h"
#include "support/case_names.h"

using namespace ortavis::core;

TEST(Text, Cp1252RoundTripKeepsUmlautsEuroAndMicro) {
    const std::string cp = "Gr\xfc\xdf"
                           "e \x80 \xb5";
    const std::string utf8 = cp1252ToUtf8(cp);
    EXPECT_EQ(utf8, "Grüße € µ");
    EXPECT_EQ(utf8ToCp1252(utf8), cp);
    // Each character cp1252 lacks becomes one '?'.
    EXPECT_EQ(utf8ToCp1252("日本"), "??");
}

struct DecimalCase {
    const char* text;
    bool ok;
    double value;
};
class ParseDecimal : public ::testing::TestWithParam<DecimalCase> {};
TEST_P(ParseDecimal, ReadsEitherSeparator) {
    auto v = parseDecimal(GetParam().text);
    ASSERT_EQ(v.has_value(), GetParam().ok);
    if (v) {
        EXPECT_DOUBLE_EQ(*v, GetParam().value);
    }
}
// "1,2,3" has more than one separator and is refused; blanks around a number are accepted.
INSTANTIATE_TEST_SUITE_P(Cases, ParseDecimal,
                         ::testing::Values(DecimalCase{"87,5", true, 87.5},
                                           DecimalCase{" 2.45 ", true, 2.45},
                                           DecimalCase{"-3", true, -3}, DecimalCase{"X", false, 0},
                                           DecimalCase{"", false, 0},
                                           DecimalCase{"1,2,3", false, 0}),
                         [](const auto& info) { return ortavis::test::textName(info.param.text); });

TEST(SettingsTables, OutOfRangeReadsEmptyAndWritesGrow) {
    SettingsTables t;
    EXPECT_EQ(t.wert(500), "");
    EXPECT_FALSE(t.checkOn(-1));
    t.setCheck(300, true);
    EXPECT_TRUE(t.checkOn(300));
    // Option 17 is chosen in the range 15 to 18, so it is on and 15 is off.
    t.selectOption(17, 15, 18);
    EXPECT_TRUE(t.option(17));
    EXPECT_FALSE(t.option(15));
}
