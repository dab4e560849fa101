// The German event and supplementary texts from which the TMC database is built. The message
// list chooses pictures and colours by German words ("Unfall", "Stau", "gesperrt",
// "aufgehoben"), and a station may send any code, so every code needs a text that carries the
// word of its family.

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/text.h"
#include "ortavis_paths.h"

namespace {

// ORTAVIS_SOURCE_DATA_DIR comes from ortavis_paths.h; the lists sit in sources/tmc beside the data
// folder.
const std::string kSourceDir = std::string(ORTAVIS_SOURCE_DATA_DIR) + "/../sources/tmc/";

// Code and first text column of a semicolon list, in file order, without its header line.
std::vector<std::pair<int, std::string>> readList(const std::string& name, bool hasHeader) {
    // A file that cannot be opened gives an empty list, which the size assertions then catch.
    std::ifstream in(kSourceDir + name);
    std::vector<std::pair<int, std::string>> rows;
    std::string line;
    if (hasHeader) std::getline(in, line);
    while (std::getline(in, line)) {
        // Drops the carriage return of CRLF lines.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto semi = line.find(';');
        // A line without any ';', such as a blank last line, is skipped.
        if (semi == std::string::npos) continue;
        const auto end = line.find(';', semi + 1);
        // The second column runs to the next ';' or, when there is none, to the end of the line,
        // because substr clips the oversized length. "101;accident;x" gives {101, "accident"}. A
        // non-numeric code makes stoi throw, which fails the test.
        rows.emplace_back(std::stoi(line.substr(0, semi)), line.substr(semi + 1, end - semi - 1));
    }
    return rows;
}

// Read once per test program and shared by every test below.
const std::vector<std::pair<int, std::string>>& englishEvents() {
    static const auto rows = readList("alertc_events_en.csv", true);
    return rows;
}

const std::vector<std::pair<int, std::string>>& germanEvents() {
    static const auto rows = readList("alertc_events_de.csv", true);
    return rows;
}

// Compares row by row, so the German list must keep the English order as well as its codes.
void expectSameCodesWithTexts(const std::vector<std::pair<int, std::string>>& english,
                              const std::vector<std::pair<int, std::string>>& german) {
    // ASSERT ends the check here, before the loop could index past the shorter list.
    ASSERT_EQ(german.size(), english.size());
    for (std::size_t i = 0; i < english.size(); ++i) {
        EXPECT_EQ(german[i].first, english[i].first) << "line " << i + 2;
        EXPECT_FALSE(ortavis::core::trim(german[i].second).empty()) << "code " << german[i].first;
        // The database holds Windows-1252, as every text of the program does.
        EXPECT_EQ(ortavis::core::cp1252ToUtf8(ortavis::core::utf8ToCp1252(german[i].second)),
                  german[i].second)
            << "code " << german[i].first;
    }
}

TEST(GermanEventTexts, EveryEventCodeHasAWindows1252TextInTheListsOrder) {
    // The pinned count makes a lost or extra English row fail, not only a mismatch between the two
    // lists.
    ASSERT_EQ(englishEvents().size(), 1552u);
    expectSameCodesWithTexts(englishEvents(), germanEvents());
}

TEST(GermanEventTexts, EverySupplementaryCodeHasAWindows1252TextInTheListsOrder) {
    // The English supplementary list has no header line, but the German one does.
    const auto english = readList("alertc_supplementary_en.csv", false);
    ASSERT_EQ(english.size(), 233u);
    expectSameCodesWithTexts(english, readList("alertc_supplementary_de.csv", true));
}

TEST(GermanEventTexts, TheLengthMarkOnlyOpensAText) {
    for (const auto& [code, text] : germanEvents()) {
        const auto mark = text.find("(L)");
        if (mark == std::string::npos) continue;
        // rfind(..., 0) tests for "(L) " at the very start. The next check searches from one past
        // the first mark for a second one.
        EXPECT_EQ(text.rfind("(L) ", 0), 0u) << "code " << code << ": " << text;
        EXPECT_EQ(text.find("(L)", mark + 1), std::string::npos) << "code " << code;
    }
}

struct Family {
    const char* name;
    const char* english; // a regular expression over the lower-cased English description
    std::vector<std::string> germanWords; // one of them must stand in the German text
};

class EventFamilies : public ::testing::TestWithParam<Family> {};

// For each family, every English event whose description matches the regex needs a German text
// that contains one of the words. The match is a case-sensitive substring test, which is why
// families list both capitalised and lower-case forms.
TEST_P(EventFamilies, CarryTheirGermanWord) {
    const std::regex english(GetParam().english);
    // operator[] yields an empty string for a code missing from the German list, so such a code
    // fails the check.
    std::map<int, std::string> german(germanEvents().begin(), germanEvents().end());
    int members = 0;
    for (const auto& [code, description] : englishEvents()) {
        if (!std::regex_search(description, english)) continue;
        ++members;
        const std::string& text = german[code];
        bool found = false;
        for (const auto& word : GetParam().germanWords)
            found = found || text.find(word) != std::string::npos;
        EXPECT_TRUE(found) << "code " << code << " \"" << description << "\": " << text;
    }
    // A regex that matches nothing would otherwise pass without checking anything.
    EXPECT_GT(members, 0) << "the family matches no event";
}

// Shared by the Cleared, Reopened, Lifted and NoLonger families.
const std::vector<std::string> kCancelWords = {"aufgehoben", "besteht nicht mehr", "wieder frei",
                                               "geräumt",    "beseitigt",          "normalisiert"};

INSTANTIATE_TEST_SUITE_P(
    Families, EventFamilies,
    ::testing::Values(
        Family{"Accident", R"(\baccidents?\b)", {"Unfall", "unfall"}},
        Family{"Closed", R"(\bclosed\b)", {"gesperrt", "Sperrung", "geschlossen", "wieder frei"}},
        Family{"StationaryTraffic", R"(stationary traffic)", {"Stau"}},
        Family{"QueuingTraffic", R"(queuing traffic)", {"Stau"}},
        Family{"SlowTraffic", R"(slow traffic)", {"stockender Verkehr", "stockend"}},
        Family{"HeavyTraffic", R"(heavy traffic)", {"dichter Verkehr", "dichte"}},
        Family{"Roadworks", R"(roadworks)", {"Baustelle", "baustelle"}},
        Family{"Cleared", R"(\bcleared\b)", kCancelWords},
        Family{"Reopened", R"(\breopened\b)", kCancelWords},
        Family{"Lifted", R"(\blifted\b)", kCancelWords},
        Family{"NoLonger", R"(no longer)", kCancelWords},
        Family{"Snow", R"(\bsnow\b)", {"Schnee", "schnee"}},
        Family{"Fog", R"(\bfog\b)", {"Nebel", "nebel"}},
        Family{"Ice", R"(\bice\b)", {"Glätte", "glätte", "Glatteis", "Eis"}}),
    [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

} // namespace
