/*
 * Checks how a Meldungen list is sorted, which entries a ShownRule lets through and how the word
 * filter matches. Entries are added through append, which returns the index of the new slot, and
 * the list is read from index 1 to count, so slot 0 lies outside both the fill and the order
 * helpers. Each sort case sets every sort key from one number per entry, so the chosen SortMode
 * alone decides which field counts. entryShown and firstShownWithPosition reach the category rows
 * through a pointer in the rule, so the rows vector must outlive the rule.
 */
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/text.h"
#include "poi/message_list.h"
#include "poi/poi_rig.h"

using namespace ortavis;
using namespace ortavis::poi;
using namespace std::chrono_literals;

namespace {

// Fills the list with entries named by DisplayText and sets one key per entry.
template <typename Set> void fill(Meldungen& list, const std::vector<std::string>& names, Set set) {
    // Clearing first lets the helper refill a used list; the number passed to set is the position
    // in names, not the list slot.
    list.clear();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The new entry is reached through the slot index that append returns.
        Meldung& m = list[list.append()];
        m.DisplayText = names[i];
        set(m, static_cast<int>(i));
    }
}

std::vector<std::string> order(const Meldungen& list) {
    std::vector<std::string> names;
    // Slots run from 1 to count inclusive, so slot 0 is left out.
    for (int i = 1; i <= list.count(); ++i) names.push_back(list[i].DisplayText);
    return names;
}

} // namespace

struct SortCase {
    const char* name;
    SortMode mode;
    // One key per entry, in the order a, b, c, d; each key fills every sort field at once.
    std::vector<double> keys; // per entry a, b, c, d
    std::vector<std::string> expected;
};

class SortModes : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortModes, SortAscendingAndKeepEqualKeysInOrder) {
    const SortCase& c = GetParam();
    Meldungen list;
    fill(list, {"a", "b", "c", "d"}, [&](Meldung& m, int i) {
        const double k = c.keys[i];
        m.DistanceKm = k;
        // Key 0 gives table name A and key 2 gives C, so Road mode sorts these names
        // alphabetically.
        m.TableName = std::string(1, static_cast<char>('A' + static_cast<int>(k)));
        m.WarnAngle = static_cast<std::uint8_t>(k);
        m.Weight = static_cast<float>(k);
        // Key k becomes k seconds after the default DateTime, so a larger key is a newer message.
        m.MessageTime = DateTime{} + std::chrono::seconds(static_cast<int>(k));
    });
    TMC_sortieren(list, c.mode);
    EXPECT_EQ(order(list), c.expected);
}

// Road keys 2, 0, 1, 0 give the names C, A, B, A and so the order b, d, c, a. Time is the one
// descending mode: keys 1, 4, 2, 4 give b and d (tie kept), then c, then a.
INSTANTIATE_TEST_SUITE_P(
    Modes, SortModes,
    ::testing::Values(
        SortCase{"DistanceTiesKeepOrder", SortMode::Distance, {3, 1, 3, 1}, {"b", "d", "a", "c"}},
        SortCase{"Road", SortMode::Road, {2, 0, 1, 0}, {"b", "d", "c", "a"}},
        SortCase{"UpdateClass", SortMode::UpdateClass, {5, 4, 3, 2}, {"d", "c", "b", "a"}},
        SortCase{"Weight", SortMode::Weight, {1, 2, 0, 3}, {"c", "a", "b", "d"}},
        SortCase{"TimeNewestFirst", SortMode::Time, {1, 4, 2, 4}, {"b", "d", "c", "a"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MessageSort, SortsAFullListOfTwoHundredAndLeavesTheSpareSlotAlone) {
    Meldungen list;
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i) names.push_back(std::to_string(i));
    // Reversed distances with pairs of equal keys: a hundred bubble passes left half of such a
    // list unsorted.
    fill(list, names, [](Meldung& m, int i) { m.DistanceKm = (200 - i) / 2; });
    // Slot 0 lies outside the 200 appended entries, and the sort must leave it untouched.
    list[0].DisplayText = "spare";
    TMC_sortieren(list, SortMode::Distance);
    // Compares neighbours up to slot 200, the last appended entry.
    for (int i = 1; i < 200; ++i) ASSERT_LE(list[i].DistanceKm, list[i + 1].DistanceKm) << i;
    // Equal keys keep their order: "198" came before "199".
    EXPECT_EQ(list[1].DisplayText, "199");
    // Slot 2 holds one of the two entries, i = 197 and i = 198, whose key is 1.
    EXPECT_EQ(list[2].DistanceKm, 1);
    EXPECT_EQ(list[0].DisplayText, "spare");
}

struct ShownCase {
    const char* name;
    double distanceKm;
    double speedKmh;
    bool active;
    bool shown;
};

class ShownPoi : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownPoi, WithinRadiusOrWarningTimeOfAnActiveCategory) {
    const ShownCase& c = GetParam();
    std::vector<CategoryRow> rows(2);
    rows[1].TableName = "Tankstellen";
    rows[1].Active = c.active ? "1" : "0";
    Meldung m;
    // Code -2 with CategoryRow 1 ties the entry to the Tankstellen row, whose Active text is "1"
    // or "0".
    m.Code = -2;
    m.CategoryRow = 1;
    m.DistanceKm = c.distanceKm;
    m.RadiusKm = 1.0;
    m.WarnTime = 60;
    ShownRule rule;
    rule.speedKmh = c.speedKmh;
    rule.rows = &rows;
    EXPECT_EQ(entryShown(m, rule), c.shown);
}

// Radius 1 km and warning time 60 s: 1.5 km at 100 km/h is reached in 54 s, inside the warning
// time, while at 80 km/h it takes more than 60 s. 0.9 km lies inside the radius even at speed 0,
// and an inactive category hides even an entry 0.1 km away.
INSTANTIATE_TEST_SUITE_P(Entries, ShownPoi,
                         ::testing::Values(ShownCase{"ReachedIn54sAt100", 1.5, 100, true, true},
                                           ShownCase{"ReachedIn66sAt80", 1.5, 80, true, false},
                                           ShownCase{"WithinRadiusStandingStill", 0.9, 0, true,
                                                     true},
                                           ShownCase{"InactiveCategory", 0.1, 100, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShownRule, TrafficFollowsItsRowAndASearchCategoryShowsOnlyItself) {
    std::vector<CategoryRow> rows(3);
    rows[0].TableName = "Traffic";
    rows[0].Active = "1";
    rows[1].TableName = "Hotels";
    rows[1].Active = "1";
    Meldung traffic;
    traffic.Code = 101;
    Meldung hotel;
    hotel.Code = -2;
    hotel.CategoryRow = 1;
    hotel.DistanceKm = 50;
    ShownRule rule;
    rule.rows = &rows;
    // The traffic entry, code 101, is judged by the row that trafficRowOf picks; setting that
    // row's Active to "0" hides it.
    rule.trafficRow = trafficRowOf(rows);
    EXPECT_TRUE(entryShown(traffic, rule));
    rows[0].Active = "0";
    EXPECT_FALSE(entryShown(traffic, rule));
    // Once searchCategory is set, only entries of that row pass: the hotel 50 km away shows and
    // the traffic entry does not.
    rule.searchCategory = 1;
    EXPECT_TRUE(entryShown(hotel, rule)); // far away, but the searched category
    EXPECT_FALSE(entryShown(traffic, rule));
    // Search category 0 is the traffic row here, so now traffic passes and the hotel does not.
    rule.searchCategory = 0;
    EXPECT_TRUE(entryShown(traffic, rule));
    EXPECT_FALSE(entryShown(hotel, rule));
}

TEST(ShownRule, FirstShownEntryNeedsAPosition) {
    Meldungen list;
    std::vector<CategoryRow> rows(1);
    rows[0].TableName = "Traffic";
    rows[0].Active = "1";
    ShownRule rule;
    rule.rows = &rows;
    rule.trafficRow = 0;
    // 255 means there is no shown entry with a position, which is the answer for an empty list.
    EXPECT_EQ(firstShownWithPosition(list, rule), 255);
    list[list.append()].Code = 101; // no position
    const int second = list.append();
    list[second].Code = 102;
    list[second].Latitude = 47.1;
    // The first entry has no Latitude set and is passed over, so the answer is slot 2.
    EXPECT_EQ(firstShownWithPosition(list, rule), 2);
}

namespace {
struct WordFilterCase {
    const char* name;
    const char* filter;
    const char* text;
    bool passes;
};
} // namespace

class WordFilter : public ::testing::TestWithParam<WordFilterCase> {};

TEST_P(WordFilter, KeepsTextsWithEveryWord) {
    const WordFilterCase& c = GetParam();
    // Both texts go through utf8ToCp1252 before matching; "(Filter)" is passed as the placeholder
    // that stands for no filter.
    EXPECT_EQ(
        passesWordFilter(core::utf8ToCp1252(c.text), core::utf8ToCp1252(c.filter), "(Filter)"),
        c.passes);
}

// Words match in any case and any order, but every word must appear. A trailing blank makes the
// last word match only at the start of a word, so "au " misses "Stau" while "stau " finds it.
INSTANTIATE_TEST_SUITE_P(
    Filters, WordFilter,
    ::testing::Values(WordFilterCase{"Empty", "", "A13 Stau", true},
                      WordFilterCase{"Placeholder", "(Filter)", "A13 Stau", true},
                      WordFilterCase{"TwoWordsAnyCase", "stau a13", "A13 Chur: Stau 3 km", true},
                      WordFilterCase{"OneWordMissing", "stau a14", "A13 Chur: Stau 3 km", false},
                      WordFilterCase{"TrailingBlankMeansWordStart", "au ", "A13 Stau", false},
                      WordFilterCase{"TrailingBlankWholeWord", "stau ", "A13 Stau wegen", true},
                      WordFilterCase{"Umlauts", "GLÄTTE", "Gefahr durch Glätte", true}),
    [](const auto& info) { return std::string(info.param.name); });
