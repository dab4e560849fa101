/*
 * Tests the trail file helpers. trackLine writes one position as quoted, semicolon-separated
 * fields ending in CR LF, the same in every locale. usableUserName decides which names may serve
 * as a file name. countLines and LineCounter count the trail's lines, the counter adding its own
 * appends and recounting after changes made elsewhere. dropAcceptedPrefix, noteAcceptedCopy and
 * finishInterruptedDrop remove the uploaded part of a trail but keep lines appended meanwhile, and
 * finish a removal that stopped between noting the copy and rewriting the trail.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "base/atomic_file.h"
#include "support/temp_dir.h"
#include "tracking/track_file.h"
#include "tracking_test_support.h"

using namespace ortavis::tracking;
using ortavis::test::ScopedLocale;
using ortavis::test::ScopedTimeZone;
using ortavis::test::TempDir;

namespace {

struct LineCase {
    const char* name;
    double lat, lon;
    int speed, altitude;
    std::string fields; // what follows date and time
};

// Longitude precedes latitude, signs stay and the decimal mark is a point; 47.123456789012345
// keeps 15 significant digits as 47.1234567890123, and 48.0 becomes "48".
const LineCase kLineCases[] = {
    {"LongitudeComesFirst", 47.1412, 9.5213, 50, 455, R"("9.5213";"47.1412";"50";"455")"},
    {"SouthAndWestAreNegativeWithAPoint", -33.5, -70.25, 0, -3, R"("-70.25";"-33.5";"0";"-3")"},
    {"FifteenSignificantDigitsAtMost", 47.123456789012345, 9.1, 130, 1200,
     R"("9.1";"47.1234567890123";"130";"1200")"},
    {"WholeDegreesHaveNoPoint", 48.0, 11.0, 5, 520, R"("11";"48";"5";"520")"},
};

// Each line case runs under "C" and under German, and both expect the same text, so the output
// must not take the locale's decimal comma.
class TrackFileLine : public ::testing::TestWithParam<std::tuple<LineCase, const char*>> {};

TEST_P(TrackFileLine, QuotedFieldsSemicolonsAndCrLfInEveryLocale) {
    const auto& [c, locale] = GetParam();
    ScopedLocale loc(locale);
    if (!loc.ok()) GTEST_SKIP() << locale << " missing (scripts/install-deps makes it)";
    // A fixed zone makes localTime(2026, 12, 11, 18, 0, 1) come out as "18:00:01" on any machine.
    ScopedTimeZone berlin("Europe/Berlin");
    const auto when = ortavis::test::localTime(2026, 12, 11, 18, 0, 1);
    EXPECT_EQ(trackLine(when, c.lat, c.lon, c.speed, c.altitude),
              std::string(R"("2026-12-11";"18:00:01";)") + c.fields + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Positions, TrackFileLine,
                         ::testing::Combine(::testing::ValuesIn(kLineCases),
                                            ::testing::Values("C", "de_DE.UTF-8")),
                         [](const auto& info) {
                             // The locale suffix keeps the names of the two runs of one case
                             // apart.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::string(std::get<1>(info.param)) == "C" ? "_C"
                                                                                 : "_German");
                         });

struct UserCase {
    const char* name;
    std::string user;
    bool usable;
};

// Inner dots, blanks and a Latin-1 umlaut pass; "." and "..", slashes, backslashes, tabs and line
// breaks do not.
const UserCase kUserCases[] = {
    {"PlainName", "demo", true},
    {"NameWithBlankAndUmlaut", "J\xFCrgen M", true},
    {"NameWithDots", "a.b", true},
    {"Empty", "", false},
    {"ParentFolderEscape", "../x", false},
    {"Slash", "a/b", false},
    {"Backslash", "a\\b", false},
    {"Dot", ".", false},
    {"DotDot", "..", false},
    {"Tab", "a\tb", false},
    {"LineBreak", "a\r\n", false},
};

class UserName : public ::testing::TestWithParam<UserCase> {};

TEST_P(UserName, OnlyNamesOfAPlainFileInLogAreUsable) {
    EXPECT_EQ(usableUserName(GetParam().user), GetParam().usable);
}

INSTANTIATE_TEST_SUITE_P(Names, UserName, ::testing::ValuesIn(kUserCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A bare LF also ends a line, and a text after the last line end counts as one more line.
TEST(CountLines, ALastLineWithoutItsEndCounts) {
    EXPECT_EQ(countLines(""), 0u);
    EXPECT_EQ(countLines("a\r\n"), 1u);
    EXPECT_EQ(countLines("a\r\nb"), 2u);
    EXPECT_EQ(countLines("a\nb\n"), 2u);
}

// A path with no file counts 0 lines.
TEST(LineCounter, FollowsOwnAppendsAndRecountsForeignChanges) {
    TempDir dir;
    const std::string path = dir.file("t.csv");
    LineCounter counter;
    EXPECT_EQ(counter.lines(path), 0u);
    dir.write("t.csv", "1\r\n2\r\n");
    EXPECT_EQ(counter.lines(path), 2u);
    ASSERT_TRUE(ortavis::core::appendRecordDurable(path, "3\r\n"));
    // appended reports the counter's own one-line append, and the count grows from 2 to 3.
    counter.appended(path);
    EXPECT_EQ(counter.lines(path), 3u);
    // Someone else replaced the file.
    ortavis::core::writeFileAtomic(path, "x\r\n");
    EXPECT_EQ(counter.lines(path), 1u);
    // A line cut short gets its end with the next append: still one line more.
    ortavis::core::writeFileAtomic(path, "x\r\ny");
    EXPECT_EQ(counter.lines(path), 2u);
    // As the final content shows, the append first ends the cut line, so the file holds 3 lines.
    ASSERT_TRUE(ortavis::core::appendRecordDurable(path, "z\r\n"));
    counter.appended(path);
    EXPECT_EQ(counter.lines(path), 3u);
    EXPECT_EQ(dir.read("t.csv"), "x\r\ny\r\nz\r\n");
}

// --- removing what the server accepted ----------------------------------------------------------

TEST(AcceptedUpload, LinesAppendedDuringTheUploadStay) {
    // The copy holds what was uploaded; "3" comes after it and has to stay.
    TempDir dir;
    dir.write("t.csv", "1\r\n2\r\n");
    const std::string copy = dir.read("t.csv");
    ortavis::core::appendRecordDurable(dir.file("t.csv"), "3\r\n");
    ASSERT_TRUE(dropAcceptedPrefix(dir.file("t.csv"), dir.file("t.sent"), copy));
    EXPECT_EQ(dir.read("t.csv"), "3\r\n");
    // No note file is left once the removal is done.
    EXPECT_NE(::access(dir.file("t.sent").c_str(), F_OK), 0);
}

TEST(AcceptedUpload, EverythingAcceptedRemovesTheTrail) {
    TempDir dir;
    dir.write("t.csv", "1\r\n2\r\n");
    ASSERT_TRUE(dropAcceptedPrefix(dir.file("t.csv"), dir.file("t.sent"), "1\r\n2\r\n"));
    // When the trail is exactly the copy, the whole file goes.
    EXPECT_NE(::access(dir.file("t.csv").c_str(), F_OK), 0);
}

TEST(AcceptedUpload, ATrailThatNoLongerBeginsWithTheCopyKeepsEveryLine) {
    TempDir dir;
    dir.write("t.csv", "7\r\n8\r\n");
    // The trail does not begin with the copy, so nothing is removed, yet the call still succeeds.
    ASSERT_TRUE(dropAcceptedPrefix(dir.file("t.csv"), dir.file("t.sent"), "1\r\n"));
    EXPECT_EQ(dir.read("t.csv"), "7\r\n8\r\n");
}

TEST(AcceptedUpload, ACopyEndingInACutLineLeavesNoEmptyLine) {
    TempDir dir;
    dir.write("t.csv", "1\r\n2");
    const std::string copy = dir.read("t.csv");
    ortavis::core::appendRecordDurable(dir.file("t.csv"), "3\r\n");
    // The copy ends in the cut "2", and the append puts a line end after it; that line end goes
    // with the copy, so no empty line is left before "3".
    ASSERT_TRUE(dropAcceptedPrefix(dir.file("t.csv"), dir.file("t.sent"), copy));
    EXPECT_EQ(dir.read("t.csv"), "3\r\n");
}

// The program stopped after noting the accepted copy but before rewriting the trail; the next
// start finishes the removal, and a second start changes nothing.
TEST(AcceptedUpload, InterruptedRemovalIsFinishedOnceAndOnlyOnce) {
    TempDir dir;
    const std::string copy = "1\r\n2\r\n";
    dir.write("t.csv", copy);
    ASSERT_TRUE(noteAcceptedCopy(dir.file("t.sent"), copy));
    ortavis::core::appendRecordDurable(dir.file("t.csv"), "3\r\n");
    EXPECT_TRUE(finishInterruptedDrop(dir.file("t.csv"), dir.file("t.sent")));
    EXPECT_EQ(dir.read("t.csv"), "3\r\n");
    EXPECT_NE(::access(dir.file("t.sent").c_str(), F_OK), 0);
    // With the note gone, a second call succeeds and changes nothing.
    EXPECT_TRUE(finishInterruptedDrop(dir.file("t.csv"), dir.file("t.sent")));
    EXPECT_EQ(dir.read("t.csv"), "3\r\n");
}

// The program stopped after rewriting the trail but before removing its note.
TEST(AcceptedUpload, NoteLeftAfterTheRewriteRemovesNothingMore) {
    TempDir dir;
    ASSERT_TRUE(noteAcceptedCopy(dir.file("t.sent"), "1\r\n2\r\n"));
    dir.write("t.csv", "3\r\n4\r\n");
    // The rewritten trail no longer begins with the noted copy, so the note removes nothing.
    EXPECT_TRUE(finishInterruptedDrop(dir.file("t.csv"), dir.file("t.sent")));
    EXPECT_EQ(dir.read("t.csv"), "3\r\n4\r\n");
}

} // namespace
