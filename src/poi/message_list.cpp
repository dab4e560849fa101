/*
 * Orders, filters and picks entries of the message list, which keeps its entries at positions
 * 1..count and is never touched at slot 0 here. TMC_sortieren reorders the list by a SortMode,
 * such as the one storedSortMode reads from the registry. entryShown decides from a ShownRule
 * whether an entry qualifies. The ShownRule holds the speed, the category table, the search row
 * and the Traffic row that trafficRowOf finds. passesWordFilter narrows by the display text, and
 * firstShownWithPosition picks the entry for the mini display.
 */
#include "poi/message_list.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/registry.h"

namespace ortavis::poi {

namespace {

// Lower case of Windows-1252 text, blanks kept (a filter word may begin with one).
std::string lowerCp1252(std::string_view text) {
    // Each byte maps to one byte, so the result keeps the input's length and positions.
    std::string out(text);
    for (char& ch : out) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            ch = static_cast<char>(c + 0x20);
        else if (c == 0x8A || c == 0x8C || c == 0x8E)
            ch = static_cast<char>(c + 0x10);
        else if (c == 0x9F)
            ch = static_cast<char>(0xFF);
    }
    return out;
}

// Negative when a sorts before b, positive when after, 0 for equal keys.
int compareKeys(const Meldung& a, const Meldung& b, SortMode mode) {
    auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (mode) {
    case SortMode::Distance:
        return cmp(a.DistanceKm, b.DistanceKm);
    case SortMode::Road:
        return cmp(a.TableName, b.TableName);
    case SortMode::UpdateClass:
        return cmp(a.WarnAngle, b.WarnAngle);
    case SortMode::Weight:
        return cmp(a.Weight, b.Weight);
    case SortMode::Time:
        return cmp(b.MessageTime, a.MessageTime);
    }
    // Reached only for a value outside the five enumerators, which makes every pair equal and
    // leaves the order as it was.
    return 0;
}

} // namespace

void TMC_sortieren(Meldungen& list, SortMode mode) {
    // A stable sort over positions 1..count: equal keys keep their order, and every list is
    // sorted (a limit on bubble passes left long lists half sorted). The records move only once
    // at the end, since a record carries some thirty texts.
    const int n = list.count();
    std::vector<int> order(static_cast<std::size_t>(n));
    // order holds 1-based positions: for Distance keys 5, 2, 5 at positions 1..3 the sort yields
    // 2, 1, 3.
    for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i + 1;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return compareKeys(list[a], list[b], mode) < 0; });
    if (std::is_sorted(order.begin(), order.end())) return;
    std::vector<Meldung> sorted;
    sorted.reserve(static_cast<std::size_t>(n));
    // Records are moved out in the new order before being written back, because writing in place
    // would overwrite records not yet taken.
    for (int i : order) sorted.push_back(std::move(list[i]));
    for (int i = 1; i <= n; ++i) list[i] = std::move(sorted[static_cast<std::size_t>(i) - 1]);
}

SortMode storedSortMode() {
    const int mode =
        platform::RegistryReadNumber(platform::RegistryRoot::HKEY_CURRENT_USER,
                                     platform::programKey("TMCWindow"), "Sortierung", 1);
    // A missing value reads as 1, and 0, 6 or any other number gives Distance.
    return mode >= 1 && mode <= 5 ? static_cast<SortMode>(mode) : SortMode::Distance;
}

int trafficRowOf(const std::vector<CategoryRow>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].TableName == "Traffic") return static_cast<int>(i);
    return -1;
}

bool entryShown(const Meldung& m, const ShownRule& rule) {
    auto row = [&](int i) -> const CategoryRow* {
        if (!rule.rows || i < 0 || i >= static_cast<int>(rule.rows->size())) return nullptr;
        return &(*rule.rows)[i];
    };
    if (rule.searchCategory >= 0) {
        // During a widening search, activity and distance are ignored. A traffic message (Code 0
        // or more) shows only when the searched row is Traffic, and a POI only when it belongs to
        // that row.
        if (m.Code >= 0) return rule.searchCategory == rule.trafficRow;
        return m.CategoryRow == rule.searchCategory;
    }
    if (m.Code < 0) {
        const CategoryRow* r = row(m.CategoryRow);
        // A POI with no table or an out-of-range row still gets the distance test; only a row
        // marked "0" hides it.
        if (r && r->Active == "0") return false;
        // Seconds to reach the POI at speed+2, which stays finite at standstill. For example, 1 km
        // at 58 km/h gives 3600/60 = 60 s, which is shown for a WarnTime of 90.
        return m.DistanceKm < m.RadiusKm || m.DistanceKm * 3600 / (rule.speedKmh + 2) < m.WarnTime;
    }
    const CategoryRow* traffic = row(rule.trafficRow);
    return traffic && traffic->Active == "1";
}

bool passesWordFilter(const std::string& displayText, const std::string& filter,
                      const std::string& placeholder) {
    if (filter.empty() || filter == placeholder) return true;
    std::vector<std::string> words;
    std::size_t start = 0;
    for (;;) {
        const std::size_t blank = filter.find(' ', start);
        // Every single blank splits, so doubled or trailing blanks give empty words, and an empty
        // word is found in any text.
        words.push_back(filter.substr(start, blank - start));
        if (blank == std::string::npos) break;
        start = blank + 1;
    }
    // For example, "abc " gives "abc" and "", so the first word becomes " abc" and must follow a
    // blank in the text.
    if (words.size() >= 2 && words[1].empty()) words[0] = " " + words[0];
    const std::string text = lowerCp1252(displayText);
    for (const std::string& w : words)
        if (text.find(lowerCp1252(w)) == std::string::npos) return false;
    return true;
}

int firstShownWithPosition(const Meldungen& list, const ShownRule& rule) {
    for (int i = 1; i <= list.count(); ++i)
        if (list[i].Latitude != 0 && entryShown(list[i], rule)) return i;
    return 255;
}

} // namespace ortavis::poi
