/*
 * Tests a file-backed store that behaves like a Windows-style registry. HKEY_CURRENT_USER values
 * live in an INI-like text file, whose path comes from ORTAVIS_REGISTRY or else from the config
 * folder. Values are read back with strict type checks, can be grouped in a batch that writes
 * once, and can be exported in registry editor format. HKEY_LOCAL_MACHINE keys answer from the
 * running system and refuse every write. The fixture points ORTAVIS_REGISTRY at a file in its own
 * temporary folder, so no two tests share the file. The checks compare exact file bytes, the inode
 * (to see whether a write happened), file mode, name matching and how damaged or hand-written
 * files are read.
 */
#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>

#include "base/atomic_file.h"
#include "platform/registry.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

using namespace ortavis::platform;
using ortavis::core::readWholeFile;
using ortavis::test::ScopedEnv;
using ortavis::test::TempDir;
// Short names for the two roots the tests use.
constexpr auto HKCU = RegistryRoot::HKEY_CURRENT_USER;
constexpr auto HKLM = RegistryRoot::HKEY_LOCAL_MACHINE;

namespace {

class Registry : public ::testing::Test {
protected:
    TempDir dir;
    // Members are initialised in declaration order, so dir exists before its path is handed to
    // ScopedEnv; swapping the two lines would read a folder not yet made.
    ScopedEnv env{"ORTAVIS_REGISTRY", dir.file("conf/registry.ini").c_str()};
    // The raw bytes of the file, for checks on its exact format.
    std::string file() const { return dir.read("conf/registry.ini"); }
};

// The texts include an empty one, quotes, backslashes, bytes that are not valid UTF-8, separators
// and CRLF. The default "def" differs from each of them, so an empty value that came back as the
// default would fail.
TEST_F(Registry, TextRoundTripKeepsEveryByte) {
    const std::string texts[] = {
        "",      " blanks ",    "\"quoted\"", "C:\\Programme\\Navi\\navi.exe", "Gr\xfc\xdf \x80",
        "a=b;c", "two\r\nlines"};
    int n = 0;
    for (const std::string& t : texts) {
        const std::string name = "v" + std::to_string(n++);
        ASSERT_TRUE(RegistryWriteText(HKCU, programKey("Programm"), name, t));
        EXPECT_EQ(RegistryReadText(HKCU, programKey("Programm"), name, "def"), t) << name;
    }
}

TEST_F(Registry, WritesOneSectionPerKeyInReadableText) {
    // The expected file has one section per key, CRLF line ends and a blank line between sections.
    // Text is quoted, a number is dword: with eight hex digits (42 becomes 0000002a), and bytes
    // are hex: as a comma list. The empty value name is written as @.
    ASSERT_TRUE(RegistryWriteText(HKCU, "Software\\Ortavis\\Programm", "Directory", "/opt/o"));
    ASSERT_TRUE(RegistryWriteNumber(HKCU, "Software\\Ortavis\\Programm", "Count", 42));
    ASSERT_TRUE(RegistryWriteBinary(HKCU, "Software\\Ortavis\\Werte", "", {1, 255}));
    EXPECT_EQ(file(), "[Software\\Ortavis\\Programm]\r\nDirectory=\"/opt/o\"\r\n"
                      "Count=dword:0000002a\r\n\r\n[Software\\Ortavis\\Werte]\r\n@=hex:01,ff\r\n");
}

TEST_F(Registry, WritingTheStoredValueAgainLeavesTheFileAlone) {
    // Writing a changed value gives the file a new inode (checked below), so an unchanged inode
    // shows that the file was not written at all.
    auto inode = [this] {
        struct stat st {};
        ::stat(dir.file("conf/registry.ini").c_str(), &st);
        return st.st_ino;
    };
    ASSERT_TRUE(RegistryWriteText(HKCU, programKey("Programm"), "XPort", "FALSE"));
    const auto first = inode();
    // The same value again, once directly and once inside a batch, must leave the file untouched.
    ASSERT_TRUE(RegistryWriteText(HKCU, programKey("Programm"), "XPort", "FALSE"));
    {
        RegistryBatch batch;
        RegistryWriteText(HKCU, programKey("Programm"), "XPort", "FALSE");
    }
    EXPECT_EQ(inode(), first);
    ASSERT_TRUE(RegistryWriteText(HKCU, programKey("Programm"), "XPort", "TRUE"));
    EXPECT_NE(inode(), first);
    EXPECT_EQ(RegistryReadText(HKCU, programKey("Programm"), "XPort"), "TRUE");
}

TEST_F(Registry, FileIsReadableByItsUserOnly) {
    ASSERT_TRUE(RegistryWriteText(HKCU, programKey("Programm"), "a", "1"));
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("conf/registry.ini").c_str(), &st), 0);
    // Only the owner's read and write bits may be set.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Types are strict: a number is not read as text, and the text "7" is not parsed as a number; both
// give the caller's default.
TEST_F(Registry, MissingValuesAndWrongTypesGiveTheDefault) {
    RegistryWriteNumber(HKCU, programKey("Programm"), "Number", -5);
    RegistryWriteText(HKCU, programKey("Programm"), "Text", "7");
    RegistryWriteBinary(HKCU, programKey("Programm"), "Bin", {7});
    EXPECT_EQ(RegistryReadText(HKCU, programKey("Programm"), "Number", "def"), "def");
    EXPECT_EQ(RegistryReadText(HKCU, programKey("Programm"), "Bin", "def"), "def");
    EXPECT_EQ(RegistryReadNumber(HKCU, programKey("Programm"), "Text", 9), 9);
    EXPECT_EQ(RegistryReadNumber(HKCU, programKey("Programm"), "Number", 9), -5);
    EXPECT_EQ(RegistryReadBinary(HKCU, programKey("Programm"), "Bin"),
              std::vector<std::uint8_t>{7});
    // A missing value with an empty default gives an empty string.
    EXPECT_EQ(RegistryReadText(HKCU, programKey("Programm"), "Missing", ""), "");
    EXPECT_EQ(RegistryReadText(HKCU, programKey("NoKey"), "Text", "def"), "def");
}

// Key paths match without regard to case and ignore leading, trailing and doubled backslashes;
// value names also ignore case.
TEST_F(Registry, NamesIgnoreCaseAndStrayBackslashes) {
    RegistryWriteText(HKCU, "Software\\Ortavis\\Programm", "Gamma", "1");
    EXPECT_EQ(RegistryReadText(HKCU, "\\software\\ORTAVIS\\\\programm\\", "GAMMA"), "1");
    RegistryWriteText(HKCU, "SOFTWARE\\ortavis\\PROGRAMM", "gamma", "0");
    // The second write hits the same value, keeps the spelling of the first write and adds no new
    // name. This also shows that programKey("Programm") names the same key as
    // Software\\Ortavis\\Programm.
    EXPECT_EQ(RegistryListValues(HKCU, programKey("Programm")), std::vector<std::string>{"Gamma"});
    EXPECT_EQ(RegistryReadText(HKCU, programKey("Programm"), "Gamma"), "0");
}

TEST_F(Registry, TextEndsAtTheFirstZero) {
    // The length 5 keeps the zero inside the std::string; the stored text ends before it.
    RegistryWriteText(HKCU, programKey("P"), "z", std::string("ab\0cd", 5));
    EXPECT_EQ(RegistryReadText(HKCU, programKey("P"), "z"), "ab");
}

// Keys are listed as direct children in the order they came into being, not sorted. TMCWindow
// exists only through its subkey.
TEST_F(Registry, KeysAreListedCreatedAndDeleted) {
    RegistryWriteText(HKCU, programKey("Programm"), "a", "1");
    RegistryWriteText(HKCU, programKey("TMCWindow\\Sub"), "b", "2");
    ASSERT_TRUE(RegistryCreateKey(HKCU, programKey("Empty")));
    EXPECT_EQ(RegistryListKeys(HKCU, kProgramKey),
              (std::vector<std::string>{"Programm", "TMCWindow", "Empty"}));
    EXPECT_TRUE(RegistryKeyExists(HKCU, programKey("TMCWindow")));
    EXPECT_TRUE(RegistryKeyExists(HKCU, programKey("Empty")));
    EXPECT_FALSE(RegistryKeyExists(HKCU, programKey("Nothing")));

    // A key with a subkey is not deleted. Once its only subkey is gone, TMCWindow, which has no
    // values of its own, is gone too, so deleting it again fails.
    EXPECT_FALSE(RegistryDeleteKey(HKCU, programKey("TMCWindow"))) << "has a subkey";
    EXPECT_TRUE(RegistryDeleteKey(HKCU, programKey("TMCWindow\\Sub")));
    EXPECT_FALSE(RegistryKeyExists(HKCU, programKey("TMCWindow")));
    EXPECT_FALSE(RegistryDeleteKey(HKCU, programKey("TMCWindow")));

    // The value name matches without regard to case, and a second delete of the same value fails.
    EXPECT_TRUE(RegistryDeleteValue(HKCU, programKey("Programm"), "A"));
    EXPECT_FALSE(RegistryDeleteValue(HKCU, programKey("Programm"), "a"));
    EXPECT_TRUE(RegistryDeleteTree(HKCU, kProgramKey));
    EXPECT_FALSE(RegistryKeyExists(HKCU, kProgramKey));
}

// Deleting the program tree leaves keys of other programs in the same file as they were.
TEST_F(Registry, OtherProgramsKeysShareTheFile) {
    RegistryWriteText(HKCU, "Control Panel\\Desktop", "ScreenSaveActive", "1");
    RegistryWriteText(HKCU, programKey("Programm"), "a", "1");
    EXPECT_TRUE(RegistryDeleteTree(HKCU, kProgramKey));
    EXPECT_EQ(RegistryReadText(HKCU, "Control Panel\\Desktop", "ScreenSaveActive", "-2"), "1");
}

// Inside the batch, writes are held back and reads still see them; the file is written only when
// the batch ends. The value 1, set to "old" before the batch, ends as "v1".
TEST_F(Registry, BatchWritesTheFileOnceAndReadsSeeItsChanges) {
    RegistryWriteText(HKCU, programKey("Werte"), "1", "old");
    {
        RegistryBatch batch;
        for (int i = 0; i < 300; ++i)
            RegistryWriteText(HKCU, programKey("Werte"), std::to_string(i),
                              "v" + std::to_string(i));
        EXPECT_EQ(RegistryReadText(HKCU, programKey("Werte"), "299"), "v299");
        EXPECT_EQ(file().find("v299"), std::string::npos) << "not written before the batch ends";
    }
    EXPECT_EQ(RegistryReadText(HKCU, programKey("Werte"), "1"), "v1");
    EXPECT_NE(file().find("299=\"v299\""), std::string::npos);
}

// A damaged file is reported by registryFileDamage, its values read as defaults, and a later write
// keeps the damaged bytes at the start of the file.
TEST_F(Registry, DamagedFileGivesDefaultsAndLosesNothingOnWrite) {
    // The start of a program file with its zero bytes, then a section header cut short; the
    // length comes from the literal itself, zero bytes included.
    static constexpr char kJunk[] = "\x7f\x45\x4c\x46\x02\x01\x01\0\0\0[Software\\Ortavis\\Pro";
    // sizeof counts the terminating zero of the literal, hence the minus one.
    const std::string junk(kJunk, sizeof kJunk - 1);
    dir.write("conf/registry.ini", junk);
    EXPECT_FALSE(registryFileDamage().empty());
    EXPECT_EQ(RegistryReadText(HKCU, programKey("Programm"), "Directory", "NO"), "NO");
    ASSERT_TRUE(RegistryWriteText(HKCU, programKey("Programm"), "Directory", "/opt/o"));
    EXPECT_EQ(RegistryReadText(HKCU, programKey("Programm"), "Directory", "NO"), "/opt/o");
    EXPECT_EQ(file().substr(0, junk.size()), junk);
}

// A value of 3 MB, as large as the size limit of settings files lets a value be.
TEST_F(Registry, HugeValueReadsWithoutTrouble) {
    // 3 << 20 is 3,145,728 characters, and the lines end with a bare LF rather than CRLF.
    dir.write("conf/registry.ini", "[Software\\Ortavis\\Programm]\nBig=\"" +
                                       std::string(3 << 20, 'x') + "\"\nA=\"1\"\n");
    EXPECT_EQ(RegistryReadText(HKCU, programKey("Programm"), "Big").size(), 3u << 20);
    // The value after the huge one is still found.
    EXPECT_EQ(RegistryReadText(HKCU, programKey("Programm"), "A"), "1");
}

TEST_F(Registry, MalformedTypedValuesGiveDefaults) {
    // dword:zz has no hex digits, dword:123456789 has nine and so exceeds 32 bits, hex:0g has a
    // bad digit, and t is text without quotes.
    dir.write("conf/registry.ini",
              "[K]\nn1=dword:zz\nn2=dword:123456789\nb=hex:0g\nt=plain text\n");
    EXPECT_EQ(RegistryReadNumber(HKCU, "K", "n1", 3), 3);
    EXPECT_EQ(RegistryReadNumber(HKCU, "K", "n2", 3), 3);
    // Bad binary gives an empty optional, not a partial list of bytes.
    EXPECT_FALSE(RegistryReadBinary(HKCU, "K", "b").has_value());
    EXPECT_EQ(RegistryReadText(HKCU, "K", "t"), "plain text") << "written by hand without quotes";
}

// The export covers only the program tree, with the full root name on each key, and includes the
// parent section even though it has no values. Value names are quoted, and backslashes and quotes
// in text are escaped. Programm2, though written first, comes after Programm and its subkey. The
// key under Control Panel is left out.
TEST_F(Registry, ExportWritesTheProgramTreeInRegistryEditorFormat) {
    RegistryWriteText(HKCU, programKey("Programm2"), "x", "y");
    RegistryWriteText(HKCU, programKey("Programm\\Sub"), "Pfad", "C:\\a \"b\"");
    RegistryWriteText(HKCU, programKey("Programm"), "Directory", "/opt/o");
    RegistryWriteNumber(HKCU, programKey("Programm"), "N", 255);
    RegistryWriteText(HKCU, "Control Panel\\Desktop", "ScreenSaveActive", "1");
    ASSERT_TRUE(exportRegistryTree(dir.file("Settings.reg")));
    EXPECT_EQ(dir.read("Settings.reg"),
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\Ortavis]\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\Ortavis\\Programm]\r\n"
              "\"Directory\"=\"/opt/o\"\r\n\"N\"=dword:000000ff\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\Ortavis\\Programm\\Sub]\r\n"
              "\"Pfad\"=\"C:\\\\a \\\"b\\\"\"\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\Ortavis\\Programm2]\r\n\"x\"=\"y\"\r\n\r\n");
}

// Every write to the machine root fails, whether on a value, a new key or a delete.
TEST_F(Registry, MachineKeysAreReadOnly) {
    EXPECT_FALSE(RegistryWriteText(HKLM, "Software\\Ortavis", "x", "1"));
    EXPECT_FALSE(RegistryCreateKey(HKLM, "Software\\Ortavis"));
    EXPECT_FALSE(RegistryDeleteKey(HKLM, "Software\\WOW6432Node"));
}

// The machine root mirrors the system: WOW6432Node exists exactly on a 64-bit system, and
// CentralProcessor has one subkey per processor.
TEST(RegistryMachine, AnswersFromTheSystem) {
    EXPECT_EQ(RegistryKeyExists(HKLM, "Software\\WOW6432Node"), is64BitSystem());
    EXPECT_EQ(is64BitSystem(), sizeof(void*) == 8); // this test machine runs a native build
    const char* cpu0 = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
    EXPECT_TRUE(RegistryKeyExists(HKLM, cpu0));
    EXPECT_EQ(RegistryListKeys(HKLM, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor").size(),
              static_cast<std::size_t>(processorCount()));
    EXPECT_GE(processorCount(), 1);
    // ~MHz is present only when the system knows the clock; otherwise the default -1 comes back.
    if (auto mhz = processorMhz()) {
        EXPECT_EQ(RegistryReadNumber(HKLM, cpu0, "~MHz", -1), *mhz);
        EXPECT_GT(*mhz, 0);
    } else {
        EXPECT_EQ(RegistryReadNumber(HKLM, cpu0, "~MHz", -1), -1);
    }
    // ~MHz is a number, so reading it as text gives the default.
    EXPECT_EQ(RegistryReadText(HKLM, cpu0, "~MHz", "text?"), "text?") << "a number value";
    EXPECT_FALSE(RegistryKeyExists(HKLM, "Software\\Nothing"));
}

// Text of a file in TEST_DATA_DIR.
std::string fixture(const char* name) {
    std::string text;
    readWholeFile(std::string(TEST_DATA_DIR) + "/" + name, text);
    return text;
}

// The x86 sample yields its clock in MHz and model name. The ARM sample has no clock line, so the
// result is nullopt, yet it still has a name. A clock line that is not a number also gives
// nullopt.
TEST(CpuInfo, ReadsClockAndNameOfTheFirstProcessor) {
    EXPECT_EQ(cpuMhzFromCpuinfo(fixture("cpuinfo_x86.txt")), 1600);
    EXPECT_EQ(cpuNameFromCpuinfo(fixture("cpuinfo_x86.txt")),
              "Intel(R) Celeron(R) CPU N3160 @ 1.60GHz");
    EXPECT_EQ(cpuMhzFromCpuinfo(fixture("cpuinfo_arm.txt")), std::nullopt);
    EXPECT_EQ(cpuNameFromCpuinfo(fixture("cpuinfo_arm.txt")), "BCM2835");
    EXPECT_EQ(cpuMhzFromCpuinfo("cpu MHz : junk\n"), std::nullopt);
}

// With ORTAVIS_REGISTRY unset, the file lies in XDG_CONFIG_HOME/Ortavis. A relative
// XDG_CONFIG_HOME is ignored in favour of HOME/.config.
TEST(RegistryFile, FollowsTheConfigFolder) {
    TempDir dir;
    // nullptr removes the variable for the scope, so the fixture-free path rules apply.
    ScopedEnv noOverride("ORTAVIS_REGISTRY", nullptr);
    ScopedEnv config("XDG_CONFIG_HOME", dir.path().c_str());
    EXPECT_EQ(registryFilePath(), dir.path() + "/Ortavis/registry.ini");
    ASSERT_TRUE(RegistryWriteText(HKCU, programKey("Programm"), "XPort", "FALSE"));
    EXPECT_NE(dir.read("Ortavis/registry.ini").find("XPort=\"FALSE\""), std::string::npos);
    // Later ScopedEnv objects override earlier ones and are undone in reverse order when the test
    // ends.
    ScopedEnv relative("XDG_CONFIG_HOME", "relative");
    ScopedEnv home("HOME", dir.path().c_str());
    EXPECT_EQ(registryFilePath(), dir.path() + "/.config/Ortavis/registry.ini");
}

} // namespace
