/*
 * Tests for reading and writing settings files. IniRead and IniWrite run on real files in a
 * temporary folder and are checked byte for byte, while IniFile is also built straight from bytes
 * to check parsing, damage reports, listing and removal. cachedIniFile hands out one shared parse
 * per file version, and a write replaces that shared parse with the written one.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/ini_file.h"
#include "support/case_names.h"
#include "support/temp_dir.h"

using namespace ortavis::core;
using ortavis::test::TempDir;

namespace {

// file holds raw bytes written unchanged, and it is a std::string so the zero-byte case keeps its
// embedded zero; def is what a failed lookup must return.
struct ReadCase {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    const char* def;
    std::string expected;
};

// Failure messages name the case instead of dumping the struct's bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class IniReadCases : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniReadCases, ReadsLikeTheProfileFunctions) {
    TempDir dir;
    dir.write("t.ini", GetParam().file);
    EXPECT_EQ(IniRead(dir.file("t.ini"), GetParam().section, GetParam().key, GetParam().def),
              GetParam().expected);
}

// 2000 characters, well past the 1023 a read returns, so the cut is visible.
const std::string kLong(2000, 'x');

// The umlaut case names differ only in the case of single high bytes, so case folding must reach
// beyond ASCII; the zero-byte file passes its length, 12, because the literal would otherwise stop
// at the zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniReadCases,
    ::testing::Values(
        ReadCase{"plain", "[Werte]\r\n10=200\r\n", "Werte", "10", "d", "200"},
        ReadCase{"names ignore case", "[WERTE]\r\nAbc=1\r\n", "werte", "aBC", "d", "1"},
        ReadCase{"umlaut names ignore case", "[\xc4nderung]\r\n\xdc=1\r\n", "\xe4nderung", "\xfc",
                 "d", "1"},
        ReadCase{"first section wins", "[A]\nk=1\n[a]\nk=2\nonly=3\n", "A", "k", "d", "1"},
        ReadCase{"later section of the same name is not read", "[A]\nk=1\n[a]\nonly=3\n", "A",
                 "only", "d", "d"},
        ReadCase{"first key wins", "[A]\nk=1\nK=2\n", "A", "k", "d", "1"},
        ReadCase{"blanks around names and values", "  [ A ]  \n\t k \t=  v w  \n", "A", "k", "d",
                 "v w"},
        ReadCase{"one pair of double quotes removed", "[A]\nk=\" v \"\n", "A", "k", "d", " v "},
        ReadCase{"only one pair removed", "[A]\nk=\"\"v\"\"\n", "A", "k", "d", "\"v\""},
        ReadCase{"single quotes removed", "[A]\nk='v'\n", "A", "k", "d", "v"},
        ReadCase{"unpaired quotes kept", "[A]\nk=\"v'\n", "A", "k", "d", "\"v'"},
        ReadCase{"a value NULL reads as missing", "[A]\nk=NULL\n", "A", "k", "d", "d"},
        ReadCase{"null in lower case is a value", "[A]\nk=null\n", "A", "k", "d", "null"},
        ReadCase{"empty value is not the default", "[A]\nk=\n", "A", "k", "d", ""},
        ReadCase{"missing key", "[A]\nk=1\n", "A", "x", "d", "d"},
        ReadCase{"missing section", "[A]\nk=1\n", "B", "k", "d", "d"},
        ReadCase{"blank section name", "[A]\nk=1\n", " ", "k", "d", "d"},
        ReadCase{"blank key name", "[A]\nk=1\n", "A", "", "d", "d"},
        ReadCase{"value with equals sign", "[A]\nurl=a?b=1&c=2\n", "A", "url", "d", "a?b=1&c=2"},
        ReadCase{"comment is no key", "[A]\n;k=1\n", "A", ";k", "d", "d"},
        ReadCase{"keys before the first section are not read", "k=1\n[A]\n", "A", "k", "d", "d"},
        ReadCase{"cut-off header does not extend the section before it", "[A]\nk=1\n[B\nj=2\n", "A",
                 "j", "d", "d"},
        ReadCase{"line without equals sign is skipped", "[A]\njunk\nk=1\n", "A", "k", "d", "1"},
        ReadCase{"bytes kept", "[A]\nk=Gr\xfc\xdf \x80 \xb5\r\n", "A", "k", "d",
                 "Gr\xfc\xdf \x80 \xb5"},
        ReadCase{"at most 1023 characters", "[A]\nk=" + kLong + "\n", "A", "k", "d",
                 std::string(1023, 'x')},
        ReadCase{"value ends at a zero byte", std::string("[A]\nk=ab\0cd\n", 12), "A", "k", "d",
                 "ab"},
        ReadCase{"last line without line end", "[A]\nk=1", "A", "k", "d", "1"},
        ReadCase{"UTF-8 mark before the first section", "\xEF\xBB\xBF[A]\nk=1\n", "A", "k", "d",
                 "1"}),
    ortavis::test::NameMember());

// Three unreadable paths: a missing file, an empty path and a folder.
TEST(IniRead, MissingFileGivesTheDefault) {
    TempDir dir;
    EXPECT_EQ(IniRead(dir.file("none.ini"), "A", "k", "def"), "def");
    EXPECT_EQ(IniRead("", "A", "k", "def"), "def");
    EXPECT_EQ(IniRead(dir.path(), "A", "k", "def"), "def"); // a folder
}

// Rewriting the file between reads must show the new value, both after a plain rewrite and after
// IniWrite.
TEST(IniRead, SeesAChangeOfTheFile) {
    TempDir dir;
    dir.write("t.ini", "[A]\nk=1\n");
    EXPECT_EQ(IniRead(dir.file("t.ini"), "A", "k", ""), "1");
    dir.write("t.ini", "[A]\nk=22\n");
    EXPECT_EQ(IniRead(dir.file("t.ini"), "A", "k", ""), "22");
    ASSERT_TRUE(IniWrite(dir.file("t.ini"), "A", "k", "3"));
    EXPECT_EQ(IniRead(dir.file("t.ini"), "A", "k", ""), "3");
}

// A file is parsed once per version: reads share one parse, and a write hands its result to
// the reads after it instead of having the file parsed again.
TEST(IniRead, ParsesAFileOncePerVersion) {
    TempDir dir;
    dir.write("t.ini", "[A]\nk=1\n");
    // The handles are compared by identity: the same handle twice means the second call did not
    // parse again.
    const auto first = cachedIniFile(dir.file("t.ini"));
    ASSERT_TRUE(first);
    EXPECT_EQ(cachedIniFile(dir.file("t.ini")), first);
    ASSERT_TRUE(IniWrite(dir.file("t.ini"), "A", "k", "2"));
    const auto written = cachedIniFile(dir.file("t.ini"));
    ASSERT_TRUE(written);
    // The write produced a new parse, which already holds the written value and is what later
    // reads get.
    EXPECT_NE(written, first);
    EXPECT_EQ(written->value("A", "k"), "2");
    EXPECT_EQ(cachedIniFile(dir.file("t.ini")), written);
    EXPECT_EQ(dir.read("t.ini"), "[A]\nk=2\n");
}

TEST(IniFileDamage, BinaryJunkIsReportedAndReadsGiveDefaults) {
    std::string junk;
    // The pattern gives byte 0 at i = 0 and at every 256th step, so zeroBytes must be reported.
    for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919) % 256);
    IniFile f(junk);
    EXPECT_TRUE(f.damage().any());
    EXPECT_TRUE(f.damage().zeroBytes);
    EXPECT_FALSE(f.damage().describe().empty());
    // A damaged file yields no value, so IniRead falls back to its default.
    EXPECT_FALSE(f.value("Werte", "10").has_value());
}

TEST(IniFileDamage, TenMegabyteValueIsCutAndTheRestStillReads) {
    // About 10 MiB of value: it is cut to kIniValueMax, and the key after it must still be found.
    std::string big = "[A]\r\nbig=" + std::string(10 * 1024 * 1024, 'v') + "\r\nk=1\r\n";
    IniFile f(big);
    EXPECT_TRUE(f.damage().overlongValue);
    EXPECT_EQ(f.value("A", "big")->size(), kIniValueMax);
    EXPECT_EQ(f.value("A", "k"), "1");
}

TEST(IniFileDamage, CleanFileHasNoDamage) {
    // Comments, blank lines and an empty section are not damage.
    IniFile f("; comment\r\n[A]\r\nk=1\r\n\r\n[B]\r\n");
    EXPECT_FALSE(f.damage().any());
    EXPECT_EQ(f.damage().describe(), "");
}

TEST(IniFile, ListsSectionsAndKeysInFileOrder) {
    // [b] matches [B] regardless of case, so it adds no section and its q is not listed; Z repeats
    // z and is dropped; the empty [A] still counts.
    IniFile f("[B]\nz=1\na=2\nZ=3\n[A]\n[b]\nq=1\n");
    EXPECT_EQ(f.sections(), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(f.keys("b"), (std::vector<std::string>{"z", "a"}));
}

// ---- writing ------------------------------------------------------------------------------

TEST(IniWrite, ChangesOneLineAndKeepsEveryOtherByte) {
    TempDir dir;
    // Only the matched line is rebuilt as key=value with its own CRLF, losing its blanks and ";
    // Rest"; the LF after 11=720, the high byte in the comment and the last line without line end
    // stay as they are.
    const std::string before = "; Kopf \xfc\r\n[Werte]\r\n  10 = 200 ; Rest\r\n11=720\n"
                               "\r\n[Farben]\r\n0=32768";
    dir.write("s.vmd", before);
    ASSERT_TRUE(IniWrite(dir.file("s.vmd"), "werte", "10", "180"));
    EXPECT_EQ(dir.read("s.vmd"), "; Kopf \xfc\r\n[Werte]\r\n10=180\r\n11=720\n"
                                 "\r\n[Farben]\r\n0=32768");
}

TEST(IniWrite, NewKeyGoesAfterTheLastKeyOfItsSection) {
    TempDir dir;
    // n=3 goes right after k=1, not after the blank line. j=2 had no line end, so CRLF, the file's
    // style, is added before m=4.
    dir.write("t.ini", "[A]\r\nk=1\r\n\r\n[B]\r\nj=2");
    ASSERT_TRUE(IniWrite(dir.file("t.ini"), "A", "n", "3"));
    ASSERT_TRUE(IniWrite(dir.file("t.ini"), "B", "m", "4"));
    EXPECT_EQ(dir.read("t.ini"), "[A]\r\nk=1\r\nn=3\r\n\r\n[B]\r\nj=2\r\nm=4\r\n");
}

TEST(IniWrite, NewSectionAndNewFile) {
    TempDir dir;
    // A new file uses CRLF, and a new section is put after one blank line.
    ASSERT_TRUE(IniWrite(dir.file("n.ini"), "A", "k", "v"));
    ASSERT_TRUE(IniWrite(dir.file("n.ini"), "B", "k", "w"));
    EXPECT_EQ(dir.read("n.ini"), "[A]\r\nk=v\r\n\r\n[B]\r\nk=w\r\n");

    // In an LF file the new blank line and section use LF.
    dir.write("lf.ini", "[A]\nk=1\n");
    ASSERT_TRUE(IniWrite(dir.file("lf.ini"), "C", "x", "y"));
    EXPECT_EQ(dir.read("lf.ini"), "[A]\nk=1\n\n[C]\nx=y\n");
}

TEST(IniWrite, KeepsTheKeySpellingOfTheFile) {
    TempDir dir;
    dir.write("t.ini", "[A]\nFontName=Arial\n");
    // The file's spelling of the key stays, even though the call spells it differently.
    ASSERT_TRUE(IniWrite(dir.file("t.ini"), "a", "FONTNAME", "Tahoma"));
    EXPECT_EQ(dir.read("t.ini"), "[A]\nFontName=Tahoma\n");
}

TEST(IniWrite, LineBreaksInTheTextCannotStartLinesOfTheirOwn) {
    TempDir dir;
    // Each line break, CRLF counted as one, becomes one blank, so "[B]" stays part of the value
    // and no section B exists.
    ASSERT_TRUE(IniWrite(dir.file("t.ini"), "A", "k", "a\r\n[B]\nx=1"));
    EXPECT_EQ(IniRead(dir.file("t.ini"), "A", "k", ""), "a [B] x=1");
    EXPECT_EQ(IniRead(dir.file("t.ini"), "B", "x", "none"), "none");
}

TEST(IniWrite, RefusesNamesALineCannotCarry) {
    TempDir dir;
    // A ']' in a section name, a '=' in a key, a blank-only key or an empty path each make the
    // write fail.
    EXPECT_FALSE(IniWrite(dir.file("t.ini"), "A]", "k", "1"));
    EXPECT_FALSE(IniWrite(dir.file("t.ini"), "A", "k=2", "1"));
    EXPECT_FALSE(IniWrite(dir.file("t.ini"), "A", " ", "1"));
    EXPECT_FALSE(IniWrite("", "A", "k", "1"));
}

TEST(IniWrite, NeverOverwritesAFileItCannotRead) {
    TempDir dir;
    // Writing sub/x makes sub a folder.
    dir.write("sub/x", "");
    EXPECT_FALSE(IniWrite(dir.file("sub"), "A", "k", "1")); // a folder
    // A missing parent folder is not created.
    EXPECT_FALSE(IniWrite(dir.file("missing/t.ini"), "A", "k", "1"));
}

TEST(IniWrite, KeepsBinaryJunkLinesOfADamagedFile) {
    TempDir dir;
    // The length, 20, is given because of the zero byte; the junk line before the first section
    // must survive the write unchanged.
    const std::string junk("\x01\x02\0\xff garbage\n[A]\nk=1\n", 20);
    dir.write("t.ini", junk);
    ASSERT_TRUE(IniWrite(dir.file("t.ini"), "A", "k", "2"));
    EXPECT_EQ(dir.read("t.ini"), std::string("\x01\x02\0\xff garbage\n[A]\nk=2\n", 20));
}

TEST(IniFile, RemovesKeysAndSections) {
    // Removal ignores case: the second removeKey finds nothing, and removing "a" removes both [A]
    // and [a]; addSection appends a blank line and the header in CRLF.
    IniFile f("[A]\r\nk=1\r\nj=2\r\n[B]\r\nx=1\r\n[a]\r\ny=1\r\n");
    EXPECT_TRUE(f.removeKey("A", "K"));
    EXPECT_FALSE(f.removeKey("A", "k"));
    EXPECT_TRUE(f.removeSection("a"));
    EXPECT_EQ(f.bytes(), "[B]\r\nx=1\r\n");
    EXPECT_TRUE(f.addSection("C"));
    EXPECT_EQ(f.bytes(), "[B]\r\nx=1\r\n\r\n[C]\r\n");
}

} // namespace
