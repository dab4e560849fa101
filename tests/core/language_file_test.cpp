/*
 * Exercises the language-file loader. OpenLanguage reads a sectioned text file into a
 * LanguageTable and renames elements of a MenuModel. It asks through the installed prompts when
 * the file's version is not newer than the program's threshold, and it warns when a menu element
 * lies outside its caption range. Most tests write a small file into a TempDir or read the sample,
 * load it into the fixture's fresh table and built-in menus, and then check cells, captions and
 * the prompts that the scripted answers recorded. reloadSpeechStyle refills the spoken messages
 * from one of four styles, while checkLanguageFile and the argument-free OpenLanguage work on
 * Data/Language/Standard.lng under app().appDir and fill the process-wide tables. The last group
 * checks the shipped German and English files against each other, and against the literal text
 * numbers found by scanning the program's sources with regular expressions.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

#include "base/app_state.h"
#include "base/text.h"
#include "core/language.h"
#include "core/language_file.h"
#include "core/prompts.h"
#include "support/case_names.h"
#include "support/process_records.h"
#include "support/temp_dir.h"

using namespace ortavis::core;
using ortavis::test::readFile;
using ortavis::test::TempDir;

namespace {

const std::string kSample = TEST_DATA_DIR "/language_sample.lng";
// Both paths climb from the test data directory to the repository, so the last tests read the real
// shipped files and the real sources and fail when the two drift apart.
const std::string kShippedDir = TEST_DATA_DIR "/../../../data/Data/Language";
const std::string kSourceDir = TEST_DATA_DIR "/../../../src";

// Installs scripted prompts for one test and puts the process-wide ones back afterwards.
class LanguageFileTest : public ::testing::Test {
protected:
    // Prompts are installed here and cleared in TearDown, so prompts raised by the loader land in
    // prompts_ and no pointer to this member outlives the test.
    void SetUp() override { setPrompts(&prompts_); }
    void TearDown() override { setPrompts(nullptr); }

    ScriptedPrompts prompts_;
    // Each test gets a fresh table and its own copy of the built-in menus, so captions renamed by
    // one load do not carry over into the next test.
    LanguageTable table_;
    MenuModel menus_ = builtInMenus();
};

} // namespace

// --- version check -------------------------------------------------------------------------

struct VersionCase {
    const char* general; // the lines of section "General"
    // asks says whether the old-file question must appear, answer is what the script replies to
    // it, and ends says whether the load then reports endProgram.
    bool asks;
    PromptAnswer answer;
    bool ends;
};

class LanguageVersion : public LanguageFileTest,
                        public ::testing::WithParamInterface<VersionCase> {};

TEST_P(LanguageVersion, AsksOnlyForFilesNotNewerThanTheProgram) {
    TempDir dir;
    // The version line comes before Language= and a Text key, so a load that ends can be told
    // apart from one that reads the rest of the file.
    dir.write("Standard.lng", std::string("[General]\n") + GetParam().general +
                                  "\nLanguage=German\n[Text]\n34=geladen\n");
    prompts_.answer(GetParam().answer);

    LanguageLoadResult r = OpenLanguage(dir.file("Standard.lng"), table_, menus_);

    // ASSERT rather than EXPECT, because the lines below index shown()[0].
    ASSERT_EQ(prompts_.shown().size(), GetParam().asks ? 1u : 0u);
    if (GetParam().asks) {
        const auto& p = prompts_.shown()[0];
        EXPECT_EQ(p.title, "Language old");
        EXPECT_EQ(p.text, "Your language-file is very old. Please re-install Ortavis.\r\n"
                          "Will you resume?");
        EXPECT_EQ(p.buttons, PromptButtons::YesNo);
    }
    EXPECT_EQ(r.endProgram, GetParam().ends);
    // Ending means at once: nothing of the file is taken.
    EXPECT_EQ(table_.text(34), GetParam().ends ? "" : "geladen");
}

// Version=NULL behaves like a missing line and so counts as 2.45. A number too long for any
// integer does not ask either.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageVersion,
    ::testing::Values(VersionCase{"", false, PromptAnswer::No, false}, // missing: 2.45
                      VersionCase{"Version=2.45", false, PromptAnswer::No, false},
                      VersionCase{"Version=1.11", false, PromptAnswer::No, false},
                      VersionCase{"Version=2,45", false, PromptAnswer::No, false}, // reads 2
                      VersionCase{"Version=1.1", true, PromptAnswer::No, true},
                      VersionCase{"Version=1.10", true, PromptAnswer::Cancel, true},
                      VersionCase{"Version=1.05", true, PromptAnswer::Yes, false},
                      VersionCase{"Version=1,9", true, PromptAnswer::Yes, false}, // reads 1
                      VersionCase{"Version=abc", true, PromptAnswer::No, true},
                      VersionCase{"Version=NULL", false, PromptAnswer::No, false},
                      VersionCase{"Version=99999999999999999999999", false, PromptAnswer::No,
                                  false}),
    [](const auto& info) {
        const char* general = info.param.general;
        // Test names come from the General text. The empty case would give no usable name, so it
        // gets a fixed one.
        return *general ? ortavis::test::textName(general) : std::string("NoVersionLine");
    });

// For example, 1,1,5 joins to 1.10 and 2,3,7 joins to 2.32. The program's own kVersion yields
// 1.10, which is the threshold the version cases above depend on.
TEST(LanguageVersionThreshold, JoinsMajorMinorAndRevision) {
    EXPECT_NEAR(languageVersionThreshold(1, 1, 5), 1.10, 1e-12);
    EXPECT_NEAR(languageVersionThreshold(2, 3, 7), 2.32, 1e-12);
    EXPECT_NEAR(languageVersionThreshold(kVersion.major, kVersion.minor, kVersion.revision), 1.10,
                1e-12);
}

// --- loading the sections ------------------------------------------------------------------

TEST_F(LanguageFileTest, ReadsNamesWithoutRegardToCaseAndLowerCasesTheLanguage) {
    // Section and key names are matched regardless of case, and the Language value is stored
    // lower-cased. No prompt appears because the sample passes the version check.
    OpenLanguage(kSample, table_, menus_);
    EXPECT_EQ(table_.languageName, "deutsch-test");
    EXPECT_EQ(table_.text(0), "Null");
    EXPECT_EQ(table_.messages(5), "Zeile 1\r\nZeile 2\r\nZeile 3");
    EXPECT_TRUE(prompts_.shown().empty());
}

TEST_F(LanguageFileTest, MicroSignBecomesLineBreakInTextsButNotInMenuCaptions) {
    // In Text and Buttons the micro sign becomes CR LF. Menu captions keep the byte, both in the
    // table and in the menu model.
    OpenLanguage(kSample, table_, menus_);
    EXPECT_EQ(table_.text(1), "eins \r\nzwei");
    EXPECT_EQ(table_.button(50), "f\xfcnfzig \r\n");
    EXPECT_EQ(table_.menuCaption(52), "Eins \xb5Zwei");
    EXPECT_EQ(menus_.caption("MLog", 2), "Eins \xb5Zwei");
}

TEST_F(LanguageFileTest, NullValueBehavesLikeAMissingKey) {
    // A value of NULL leaves a text cell empty. For a menu key, the element keeps its built-in
    // caption, and the table records that caption.
    OpenLanguage(kSample, table_, menus_);
    EXPECT_EQ(table_.text(2), "");
    EXPECT_EQ(table_.menuCaption(23), "&Trennen"); // the element's built-in caption
}

TEST_F(LanguageFileTest, FirstOfTwoEqualKeysWinsAndQuotesKeepBlanks) {
    // When a key occurs twice, the first value is kept. Surrounding quotes are removed, but the
    // blanks inside them stay.
    OpenLanguage(kSample, table_, menus_);
    EXPECT_EQ(table_.text(7), "erster");
    EXPECT_EQ(table_.menuCaption(186), "  Info  ");
}

TEST_F(LanguageFileTest, ReadsNumbersUpTo200AndButtonsUpTo50Only) {
    // Text rows end at 200 and buttons at 50, so text(201) and button(51) read empty.
    OpenLanguage(kSample, table_, menus_);
    EXPECT_EQ(table_.text(200), "letzter");
    EXPECT_EQ(table_.text(201), "");
    EXPECT_EQ(table_.button(4), "&Schlie\xdf"
                                "en");
    EXPECT_EQ(table_.button(51), "");
}

TEST_F(LanguageFileTest, MenuCaptionsRenameExistingElementsOnly) {
    // A Menu_Caption number is the element's index plus its array's base: MGPS 2 is 20 + 2 = 22,
    // and top-level Menu 2 is 2. A row is written only for an element that exists, which is why 24
    // and 192 show built-in captions.
    OpenLanguage(kSample, table_, menus_);
    EXPECT_EQ(table_.menuCaption(22), "&Anschalten");
    EXPECT_EQ(menus_.caption("MGPS", 2), "&Anschalten");
    EXPECT_EQ(table_.menuCaption(2), "G&PS-Test");
    EXPECT_EQ(menus_.caption("Menu", 2), "G&PS-Test");
    // MGPS 1 does not exist: its key is ignored and the row stays empty.
    EXPECT_EQ(table_.menuCaption(21), "");
    // Elements the file does not name keep their built-in caption, which the table records.
    EXPECT_EQ(table_.menuCaption(24), "&Pause");
    EXPECT_EQ(table_.menuCaption(192), "Schriftart...");
    EXPECT_EQ(table_.menuCaption(20), ""); // a gap
}

TEST_F(LanguageFileTest, ElementBeyondItsRangeWarnsAndStillSpillsIntoTheNextNumber) {
    // MGPS 12 is pushed past the array's range of 20 to 30. Its number 20 + 12 = 32 still reads
    // key 32, one warning with a critical prompt is counted, and the load carries on without
    // ending.
    menus_.array("MGPS")->elements.push_back({12, "Zu weit"});
    TempDir dir;
    dir.write("Standard.lng", "[Menu_Caption]\n32=Verschoben\n");

    LanguageLoadResult r = OpenLanguage(dir.file("Standard.lng"), table_, menus_);

    EXPECT_EQ(r.warnings, 1);
    ASSERT_EQ(prompts_.shown().size(), 1u);
    EXPECT_EQ(prompts_.shown()[0].text, "Zuviele Sprachbezeichner Untermen\xfc 20-30!!");
    EXPECT_EQ(prompts_.shown()[0].title, "Fehler");
    EXPECT_EQ(prompts_.shown()[0].icon, PromptIcon::Critical);
    EXPECT_EQ(menus_.caption("MGPS", 12), "Verschoben");
    // The next array is still loaded; MPOI 2 reads the same number afterwards.
    EXPECT_EQ(menus_.caption("MPOI", 2), "Verschoben");
    EXPECT_FALSE(r.endProgram);
}

TEST_F(LanguageFileTest, PictureMenuCountsFromElement35) {
    // MBilder numbers its elements as 75 + index and reads from element 35 on, so 35 takes key 110
    // and 55 takes 130. Element 34 would map to 109 but keeps its own caption, and no warning is
    // counted.
    MenuArray* pictures = menus_.array("MBilder");
    pictures->elements.push_back({34, "nicht gelesen"});
    pictures->elements.push_back({35, "erstes Bild"});
    pictures->elements.push_back({55, "letztes Bild"});
    TempDir dir;
    dir.write("Standard.lng", "[Menu_Caption]\n109=falsch\n110=Bild A\n130=Bild Z\n");

    LanguageLoadResult r = OpenLanguage(dir.file("Standard.lng"), table_, menus_);

    EXPECT_EQ(r.warnings, 0);
    EXPECT_EQ(menus_.caption("MBilder", 34), "nicht gelesen");
    EXPECT_EQ(menus_.caption("MBilder", 35), "Bild A");
    EXPECT_EQ(menus_.caption("MBilder", 55), "Bild Z");
}

TEST_F(LanguageFileTest, MissingFileLeavesBuiltInCaptionsAndEmptyTexts) {
    // Without a file nothing is asked and the language name keeps the default german. The table
    // still holds the built-in captions, while text cells stay empty.
    LanguageLoadResult r = OpenLanguage("/nonexistent/Standard.lng", table_, menus_);
    EXPECT_FALSE(r.endProgram);
    EXPECT_TRUE(prompts_.shown().empty());
    EXPECT_EQ(table_.languageName, "german");
    EXPECT_EQ(table_.menuCaption(22), "&Verbinden");
    EXPECT_EQ(table_.menuCaption(52), "Start");
    EXPECT_EQ(table_.menuCaption(186), "Info");
    EXPECT_EQ(table_.text(34), "");
}

TEST_F(LanguageFileTest, BrokenFileLoadsWhatItCanRead) {
    TempDir dir;
    // A NUL byte, a header without its bracket, a line without "=" and a 5000-byte value.
    static const char head[] = "\x00\xff[Text\n1=ohne Abschnitt\n[Text]\n2=gut\r\n"
                               "kein Gleichheitszeichen\n3=";
    // The explicit length keeps the embedded NUL byte. Building the string from the pointer alone
    // would stop at the NUL and drop the rest of the file.
    dir.write("Standard.lng", std::string(head, sizeof head - 1) + std::string(5000, 'x') + "\n");
    OpenLanguage(dir.file("Standard.lng"), table_, menus_);
    // Key 1 sits under a header with no closing bracket and is not loaded. The CR after gut is
    // stripped, the line without = is skipped, and the 5000-character value is cut to 1023
    // characters.
    EXPECT_EQ(table_.text(1), "");
    EXPECT_EQ(table_.text(2), "gut");
    EXPECT_EQ(table_.text(3).size(), 1023u);
}

// --- speech styles -------------------------------------------------------------------------

TEST_F(LanguageFileTest, SpeechStyleReloadKeepsTextsItsSectionLacks) {
    OpenLanguage(kSample, table_, menus_);
    // Precondition: the first load filled key 12 from the default style, so the reload can be seen
    // leaving it alone.
    ASSERT_EQ(table_.speakMessages(12), "zw\xf6lf");

    // Style 3 overwrites only the keys its section sets to a real value. Reloading style 1
    // afterwards restores that style's text.
    reloadSpeechStyle(kSample, table_, 3);

    EXPECT_EQ(table_.speakMessages(11), "elf (drei)");
    EXPECT_EQ(table_.speakMessages(12), "zw\xf6lf"); // key 12 missing in style 3
    EXPECT_EQ(table_.speakMessages(13), "dreizehn"); // NULL keeps the current text

    reloadSpeechStyle(kSample, table_, 1);
    EXPECT_EQ(table_.speakMessages(11), "elf");
}

TEST_F(LanguageFileTest, SpeechStylesOutsideOneToFourChangeNothing) {
    OpenLanguage(kSample, table_, menus_);
    for (int style : {0, 5, -1}) {
        // Each out-of-range style is checked in turn against the text that the first load gave key
        // 11.
        reloadSpeechStyle(kSample, table_, style);
        EXPECT_EQ(table_.speakMessages(11), "elf");
    }
}

// --- the active file and the start check ---------------------------------------------------

class ActiveLanguageFile : public LanguageFileTest {
protected:
    void SetUp() override {
        // The base SetUp runs first so the prompts are in place. appDir then points at the temp
        // dir, so checkLanguageFile and the argument-free calls look for
        // Data/Language/Standard.lng beneath it.
        LanguageFileTest::SetUp();
        app().appDir = dir_.path();
    }

    ortavis::test::ProcessRecords records_;
    TempDir dir_;
};

TEST_F(ActiveLanguageFile, MissingOrEmptyFileIsReportedAndNotUsable) {
    // A missing file and an empty file each fail and each raise the same critical prompt, giving
    // two prompts. A file holding only a General header already passes and adds no prompt.
    EXPECT_FALSE(checkLanguageFile());
    dir_.write("Data/Language/Standard.lng", "");
    EXPECT_FALSE(checkLanguageFile());
    ASSERT_EQ(prompts_.shown().size(), 2u);
    EXPECT_EQ(prompts_.shown()[0].title, "Language file failed");
    EXPECT_EQ(prompts_.shown()[0].text, "Please make sure that exist a Standard.lng file.\r\n"
                                        "Rename your Languagefile to Standard.lng\r\n"
                                        "or you can reinstall Ortavis over Setup.");
    EXPECT_EQ(prompts_.shown()[0].icon, PromptIcon::Critical);

    dir_.write("Data/Language/Standard.lng", "[General]\n");
    EXPECT_TRUE(checkLanguageFile());
    EXPECT_EQ(prompts_.shown().size(), 2u);
}

TEST_F(ActiveLanguageFile, LoadsIntoTheProcessTablesAndTellsTheTrafficWindow) {
    dir_.write("Data/Language/Standard.lng", "[Menu_Caption]\n22=&Los\n[Text]\n34=Warte\n");
    int told = 0;
    setLanguageLoadedHook([&] {
        ++told;
        EXPECT_EQ(language().text(34), "Warte"); // the table is filled before the hook runs
    });

    // The argument-free call loads the active file into language() and menuModel() and runs the
    // hook exactly once.
    OpenLanguage();

    EXPECT_EQ(told, 1);
    EXPECT_EQ(language().menuCaption(22), "&Los");
    EXPECT_EQ(menuModel().caption("MGPS", 2), "&Los");
}

TEST_F(ActiveLanguageFile, EndingAtTheVersionQuestionDoesNotTellTheTrafficWindow) {
    // Version 1.0 is below the 1.10 threshold. Answering No ends the load before the hook runs, so
    // the traffic window is not told.
    dir_.write("Data/Language/Standard.lng", "[General]\nVersion=1.0\n");
    prompts_.answer(PromptAnswer::No);
    int told = 0;
    setLanguageLoadedHook([&] { ++told; });
    EXPECT_TRUE(OpenLanguage().endProgram);
    EXPECT_EQ(told, 0);
}

TEST_F(ActiveLanguageFile, SpeechStyleReloadReadsTheActiveFile) {
    dir_.write("Data/Language/Standard.lng",
               "[Speak_Messages_1]\n15=#1 Stunden\n[Speak_Messages_2]\n15=#1 h\n");
    OpenLanguage();
    // Style 2 of the file under appDir replaces the key-15 text that the first load took from
    // style 1.
    reloadSpeechStyle(2);
    EXPECT_EQ(language().speakMessages(15), "#1 h");
}

// --- the shipped files ---------------------------------------------------------------------

namespace {

// Section (lower case) -> keys, read straight from the bytes so that this check does not
// depend on the loader it checks.
std::map<std::string, std::set<std::string>> keysBySection(const std::string& bytes) {
    // Lines are trimmed, and blank lines and lines starting with ; are skipped. A header takes the
    // text up to its first ]; without one, find gives npos and the substring runs to the end of
    // the line. Keys are trimmed and lower-cased and values are dropped, so a repeated key counts
    // once. Keys before any header land under the empty section name.
    std::map<std::string, std::set<std::string>> out;
    std::istringstream in(bytes);
    std::string line, section;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            section = toLower(line.substr(1, line.find(']') - 1));
            continue;
        }
        auto eq = line.find('=');
        if (eq != std::string::npos) out[section].insert(toLower(trim(line.substr(0, eq))));
    }
    return out;
}

// Ordered, and so deduplicated, by section and number alone. A set of Use therefore keeps one
// entry per key, the first one inserted, and where only tells the failure message which call that
// was.
struct Use {
    std::string section;
    int number;
    std::string where;
    bool operator<(const Use& o) const {
        return std::tie(section, number) < std::tie(o.section, o.number);
    }
};

// The ways code asks for a text with a literal number: through language() or a variable named
// like it, by the column accessors whose names are unique, by column and number, or through a
// module's own helper of the same name.
std::set<Use> languageUses(const std::string& code, const std::string& file) {
    // The first pattern accepts any accessor after language() or after a name containing lang or
    // Lang. The second accepts any object, but only for the three accessors the comment above
    // calls unique, which keeps item->text(0) and group.button(7) out. The third matches the
    // column-and-number form. The fourth matches a bare call whose preceding character is not a
    // word character, dot, > or colon, which rejects obj->text(1) and QString::text(2). A number
    // given as a variable never matches \d+.
    static const std::regex patterns[] = {
        std::regex(R"((?:language\(\)|\b\w*[Ll]ang\w*)\s*(?:\.|->)\s*)"
                   R"((text|messages|menuCaption|speakMessages|button)\s*\(\s*(\d+)\s*\))"),
        std::regex(R"([.>]\s*(messages|menuCaption|speakMessages)\s*\(\s*(\d+)\s*\))"),
        std::regex(R"(LanguageTable::(MenuCaption|Text|Messages|SpeakMessages)\s*,\s*(\d+))"),
        // A module's own short-hand helper: text(43) with no object in front.
        std::regex(R"((?:^|[^\w.>:])(text|messages|menuCaption|speakMessages|button)\()"
                   R"(\s*(\d+)\s*\))")};
    // Maps each captured accessor or column name to the lower-case section name that keysBySection
    // produces. Spoken messages are checked against style 1's section.
    static const std::map<std::string, std::string> sectionOf = {
        {"text", "text"},
        {"Text", "text"},
        {"messages", "messages"},
        {"Messages", "messages"},
        {"menuCaption", "menu_caption"},
        {"MenuCaption", "menu_caption"},
        {"speakMessages", "speak_messages_1"},
        {"SpeakMessages", "speak_messages_1"},
        {"button", "buttons"}};

    std::set<Use> uses;
    // One call can match two patterns, as lang.messages(39) does. Both matches give the same
    // section and number, so the set keeps just one.
    for (const std::regex& re : patterns)
        for (std::sregex_iterator m(code.begin(), code.end(), re), end; m != end; ++m)
            uses.insert({sectionOf.at((*m)[1]), std::stoi((*m)[2]), file + ": " + m->str()});
    return uses;
}

std::set<Use> languageUsesInSources() {
    std::set<Use> uses;
    // Walks the whole source tree but reads only regular .cpp and .h files. where names the file
    // alone, without its path.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kSourceDir)) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        // merge moves in only Uses whose key is new, so for a number used in several files the
        // first file scanned keeps its where.
        uses.merge(
            languageUses(readFile(entry.path().string()), entry.path().filename().string()));
    }
    return uses;
}

} // namespace

class ShippedLanguageFile : public LanguageFileTest,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(ShippedLanguageFile, IsWindows1252AndLoadsWithoutQuestionsOrWarnings) {
    const std::string file = kShippedDir + "/" + GetParam();
    const std::string bytes = readFile(file);
    // The file must exist and hold bytes before the byte scan means anything.
    ASSERT_FALSE(bytes.empty()) << file;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // Holes of the code page, and the lead bytes of UTF-8 umlauts and quotes written by an
        // editor that forgot the encoding.
        EXPECT_TRUE(b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D)
            << "undefined byte at " << i;
        // The i + 1 bound keeps the look-ahead inside the string. A lead byte followed by a byte
        // in 0x80..0xBF is the two-byte pattern that such an editor leaves.
        if (i + 1 < bytes.size() && (b == 0xC3 || b == 0xC2 || b == 0xE2)) {
            const auto next = static_cast<unsigned char>(bytes[i + 1]);
            EXPECT_FALSE(next >= 0x80 && next <= 0xBF) << "UTF-8 sequence at " << i;
        }
    }

    // The load must then pass the version check silently, raise no range warning and fill text 34.
    LanguageLoadResult r = OpenLanguage(file, table_, menus_);

    EXPECT_FALSE(r.endProgram);
    EXPECT_EQ(r.warnings, 0);
    EXPECT_TRUE(prompts_.shown().empty());
    EXPECT_FALSE(table_.text(34).empty());
}

INSTANTIATE_TEST_SUITE_P(Files, ShippedLanguageFile,
                         ::testing::Values("Standard.lng", "English.lng"),
                         [](const auto& info) { return ortavis::test::caseName(info.param); });

TEST(ShippedLanguageFiles, GermanIsStandardAndEnglishIsEnglish) {
    // This test has no fixture, so it installs its own scripted prompts and removes them before
    // any check runs.
    ScriptedPrompts quiet;
    setPrompts(&quiet);
    LanguageTable german, english;
    MenuModel menus = builtInMenus();
    OpenLanguage(kShippedDir + "/Standard.lng", german, menus);
    // Both loads share one menu model, so the English captions overwrite the German ones there and
    // only the two tables are compared.
    OpenLanguage(kShippedDir + "/English.lng", english, menus);
    setPrompts(nullptr);
    EXPECT_EQ(german.languageName, "german");
    EXPECT_EQ(english.languageName, "english");
    EXPECT_EQ(german.speakMessages(15), "#1 Stunden #2 Minuten");
    EXPECT_EQ(german.text(93), "Start #1 - Ende #2\r\nDauer: #3\r\nStandzeit: #4\r\nStrecke: #5");
}

TEST(ShippedLanguageFiles, EnglishHoldsTheSameNumbersAsGerman) {
    const auto german = keysBySection(readFile(kShippedDir + "/Standard.lng"));
    const auto english = keysBySection(readFile(kShippedDir + "/English.lng"));
    // Key sets are compared section by section. General is exempt from the key comparison, but the
    // second loop still requires each English section, General included, to exist in Standard.lng.
    for (const auto& [section, keys] : german) {
        if (section == "general") continue;
        auto it = english.find(section);
        ASSERT_NE(it, english.end()) << "English.lng lacks section " << section;
        EXPECT_EQ(it->second, keys) << "section " << section;
    }
    for (const auto& [section, keys] : english)
        EXPECT_TRUE(german.count(section)) << "Standard.lng lacks section " << section;
}

TEST(ShippedLanguageFiles, GermanHoldsEveryNumberTheProgramUses) {
    const auto german = keysBySection(readFile(kShippedDir + "/Standard.lng"));
    const auto has = [&](const std::string& section, int n) {
        auto it = german.find(section);
        return it != german.end() && it->second.count(std::to_string(n)) > 0;
    };

    for (const Use& use : languageUsesInSources()) {
        // The bounds mirror the loader: buttons run up to kButtons - 1 and the other sections up
        // to 200.
        const int highest = use.section == "buttons" ? LanguageTable::kButtons - 1 : 200;
        EXPECT_TRUE(use.number >= 0 && use.number <= highest) << use.where;
        EXPECT_TRUE(has(use.section, use.number)) << "Standard.lng lacks [" << use.section << "] "
                                                  << use.number << " (" << use.where << ")";
    }
    // Every menu element has its caption number in the file, so that a translation can rename it.
    for (const MenuArray& menu : builtInMenus().arrays)
        for (const MenuElement& e : menu.elements)
            EXPECT_TRUE(has("menu_caption", menu.captionNumber(e.index)))
                << menu.name << " " << e.index;
}

TEST(ShippedLanguageFiles, SourceScanSeesTheUsualWaysOfAskingForAText) {
    // The sample mixes calls that must be found with calls that must not be. The cell call with
    // variable n, item->text(0), group.button(7), QString::text(2) and obj->text(1) stay out,
    // which leaves seven uses.
    const std::string code = "language().text(34); lang.messages(39); t->menuCaption(22);\n"
                             "language().speakMessages(15); language().button(4);\n"
                             "language().cell(LanguageTable::Messages, 49); item->text(0);\n"
                             "group.button(7); language().cell(LanguageTable::Text, n);\n"
                             "label = text(43) + word; QString::text(2); obj->text(1);";
    std::set<std::pair<std::string, int>> found;
    for (const Use& use : languageUses(code, "sample")) found.insert({use.section, use.number});
    const std::set<std::pair<std::string, int>> expected = {
        {"text", 34},   {"messages", 39}, {"menu_caption", 22}, {"speak_messages_1", 15},
        {"buttons", 4}, {"messages", 49}, {"text", 43}};
    EXPECT_EQ(found, expected);
}
