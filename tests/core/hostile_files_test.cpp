// Files made to hurt the program: deep nesting, giant tags, giant settings files, numbers beyond
// every range. Each is read the way the program reads it; it must refuse or tame the file, lose
// nothing the user has and go on. The big files are generated here, not kept in the tree.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include <QImage>

#include "base/app_state.h"
#include "base/ini_file.h"
#include "core/gpx.h"
#include "core/language.h"
#include "core/language_file.h"
#include "core/menu_model.h"
#include "core/prompts.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "gps/instruments.h"
#include "gps/skin_layout.h"
#include "platform/registry.h"
#include "support/process_records.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace ortavis {
namespace {

using test::TempDir;

// Comment lines after the real content until the file is `bytes` long: every value a reader
// would find sits at the top, so a read that returns the default shows the file was refused.
std::string padded(std::string content, std::size_t bytes) {
    // Each filler line is 80 bytes. Whole lines are added while they fit, then ';' pads the rest,
    // so the result is exactly bytes long; for example, 40 bytes of content and bytes 200 get two
    // fillers (120, then 200) and no padding. The content must not already be longer than bytes.
    const std::string filler = "; " + std::string(76, 'x') + "\r\n";
    while (content.size() + filler.size() <= bytes) content += filler;
    content += std::string(bytes - content.size(), ';');
    return content;
}

std::string justAboveTheLimit(const std::string& content) {
    // One byte over the limit, so the refusal edge is tested; ProgramIniAtTheLimitIsRead covers
    // the other side.
    return padded(content, core::kIniFileMaxBytes + 1);
}

std::string gpxAround(const std::string& track) {
    // Wraps a track in a minimal GPX 1.1 document.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"test\">\n" +
           track + "\n</gpx>\n";
}

std::string repeated(const std::string& piece, int times) {
    std::string out;
    // The space is reserved once, since a piece is repeated up to 100000 times.
    out.reserve(piece.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

bool debugLogSays(const TempDir& dir, const std::string& text) {
    // Without a log file this is false, so a refusal that was never logged fails the check.
    return std::filesystem::exists(dir.file("DebugLog.Txt")) &&
           dir.read("DebugLog.Txt").find(text) != std::string::npos;
}

// One generated file and the reading that must survive it.
struct HostileCase {
    const char* name;
    const char* file; // its name in the folder
    // Built only when its case runs, so the big files exist for that case alone.
    std::function<std::string()> content;
    // Reads the file as the program does and says what must hold afterwards.
    std::function<void(const TempDir& dir, const std::string& path)> check;
};

class HostileFiles : public ::testing::TestWithParam<HostileCase> {
protected:
    // debugMode is on so refusals reach DebugLog.Txt, which the checks read. Settings defaults,
    // scripted prompts and fresh instruments keep one case's state out of the next.
    void SetUp() override {
        core::app().appDir = dir.path();
        core::app().debugMode = true;
        core::loadSettingsDefaults(core::settings());
        core::setPrompts(&prompts);
        gps::instruments() = gps::Instruments{};
    }

    TempDir dir;
    core::ScriptedPrompts prompts;
    // Declared after dir, so dir.file is usable here; the registry then lives in registry.ini, the
    // file the registry case writes.
    test::ScopedEnv registry{"ORTAVIS_REGISTRY", dir.file("registry.ini").c_str()};

private:
    test::ProcessRecords m_records;
};

TEST_P(HostileFiles, AreRefusedOrTamedAndTheProgramGoesOn) {
    const HostileCase& c = GetParam();
    // The case's bytes are written under its own name, then read back the way the program reads
    // them.
    dir.write(c.file, c.content());
    c.check(dir, dir.file(c.file));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileFiles,
    ::testing::Values(
        // The XML reader's own text reading recursed once per element and ran out of stack.
        HostileCase{"GpxWith100000ElementsNestedInAName", "deep.gpx",
                    [] {
                        // 100000 nested <b> elements inside a track name.
                        return gpxAround("<trk><name>" + repeated("<b>", 100000) + "x" +
                                         repeated("</b>", 100000) +
                                         "</name><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg>"
                                         "</trk>");
                    },
                    [](const TempDir&, const std::string& path) {
                        const core::GpxReadResult r = core::readGpx(path);
                        EXPECT_FALSE(r.file);
                        EXPECT_NE(r.error.find("nested too deeply"), std::string::npos) << r.error;
                    }},
        // The XML reader compares each attribute with all before it: minutes for one tag.
        HostileCase{"GpxStartTagWith200000Attributes", "wide.gpx",
                    [] {
                        std::string tag = "<trk";
                        // 200000 attributes make one start tag far longer than 64 KB.
                        for (int i = 0; i < 200000; ++i) tag += " a" + std::to_string(i) + "=\"1\"";
                        return gpxAround(tag + "><trkseg/></trk>");
                    },
                    [](const TempDir&, const std::string& path) {
                        const core::GpxReadResult r = core::readGpx(path);
                        EXPECT_FALSE(r.file);
                        EXPECT_NE(r.error.find("tag longer than 64 KB"), std::string::npos)
                            << r.error;
                    }},
        // Long comments and sections with quotes and "<" in them are no long tags.
        HostileCase{"GpxWithLongCommentAndCdataIsStillRead", "long.gpx",
                    [] {
                        // Each piece is 19 bytes, so each of the three copies is 152000 bytes full
                        // of quotes, '<' and '>'; only real tags count toward the 64 KB limit.
                        const std::string text = repeated("it's \"<b>\" > a < b ", 8000);
                        return gpxAround("<!-- " + text + " -->\n<?note " + text +
                                         " ?>\n<trk><name><![CDATA[" + text +
                                         "]]></name><trkseg><trkpt lat=\"1\" lon=\"2\"/>"
                                         "</trkseg></trk>");
                    },
                    [](const TempDir&, const std::string& path) {
                        const core::GpxReadResult r = core::readGpx(path);
                        // The file is still read, with one run holding one point.
                        ASSERT_TRUE(r.file) << r.error;
                        ASSERT_EQ(r.file->runs.size(), 1u);
                        EXPECT_EQ(r.file->runs[0].points.size(), 1u);
                    }},
        HostileCase{"GpxTrackNumberBeyondInt", "number.gpx",
                    [] {
                        // 1e300 does not fit an int; the number reads as 0 and the rest of the
                        // file is kept.
                        return gpxAround("<trk><number>1e300</number><trkseg><trkpt lat=\"1\" "
                                         "lon=\"2\"/></trkseg></trk>");
                    },
                    [](const TempDir&, const std::string& path) {
                        const core::GpxReadResult r = core::readGpx(path);
                        ASSERT_TRUE(r.file) << r.error;
                        ASSERT_EQ(r.file->runs.size(), 1u);
                        EXPECT_EQ(r.file->runs[0].number, 0);
                    }},
        // A registry file of many MB cost gigabytes and minutes at every start.
        HostileCase{"RegistryAboveTheLimit", "registry.ini",
                    [] {
                        return justAboveTheLimit(
                            "[Software\\Ortavis\\Programm]\r\nDirectory=\"/old\"\r\n");
                    },
                    [](const TempDir& dir, const std::string& path) {
                        using namespace platform;
                        // The read gives the default, the write is refused and the file keeps its
                        // size, so the user's file is not lost.
                        EXPECT_EQ(RegistryReadText(RegistryRoot::HKEY_CURRENT_USER,
                                                   programKey("Programm"), "Directory", "NO"),
                                  "NO");
                        EXPECT_FALSE(RegistryWriteText(RegistryRoot::HKEY_CURRENT_USER,
                                                       programKey("Programm"), "XPort", "FALSE"));
                        EXPECT_EQ(std::filesystem::file_size(path), core::kIniFileMaxBytes + 1);
                        EXPECT_TRUE(debugLogSays(dir, "INI file refused"));
                    }},
        HostileCase{"LanguageFileAboveTheLimit", "Standard.lng",
                    [] {
                        return justAboveTheLimit(
                            "[General]\r\nVersion=2.45\r\n[Text]\r\n34=Warte auf GPS\r\n");
                    },
                    [](const TempDir& dir, const std::string& path) {
                        core::LanguageTable table;
                        core::MenuModel menus = core::builtInMenus();
                        // The program goes on; text 34 stays empty because the file was refused,
                        // while the built-in menu caption remains.
                        EXPECT_FALSE(core::OpenLanguage(path, table, menus).endProgram);
                        EXPECT_EQ(table.text(34), "");
                        EXPECT_EQ(table.menuCaption(22), "&Verbinden");
                        EXPECT_TRUE(debugLogSays(dir, "INI file refused"));
                    }},
        HostileCase{"SkinAboveTheLimit", "Big.vmd",
                    [] {
                        return justAboveTheLimit("[Programm]\r\nVersion=2.7\r\n[Werte]\r\n"
                                                 "10=321\r\n[GPSWindow]\r\nWinWidth=9000\r\n");
                    },
                    [](const TempDir& dir, const std::string& path) {
                        core::DesignLaden(path);
                        // Value 10 keeps its default "200" instead of the file's 321, and the
                        // width stays 12000 instead of 9000.
                        EXPECT_EQ(core::settings().wert(10), "200");
                        const gps::SkinLayout skin = gps::readSkinLayout(
                            gps::skinValues(core::cachedIniFile(path)), gps::SkinLayout{});
                        EXPECT_EQ(skin.designWidthTw, 12000);
                        EXPECT_TRUE(debugLogSays(dir, "INI file refused"));
                    }},
        HostileCase{"ProgramIniAboveTheLimit", "Ortavis.ini",
                    [] { return justAboveTheLimit("[gpsd]\r\nHost=10.0.0.1\r\n"); },
                    [](const TempDir&, const std::string& path) {
                        EXPECT_EQ(core::IniRead(path, "gpsd", "Host", "127.0.0.1"), "127.0.0.1");
                        // Writing to the refused file fails as well, and its size stays the same.
                        EXPECT_FALSE(core::IniWrite(path, "gpsd", "Port", "2947"));
                        EXPECT_EQ(std::filesystem::file_size(path), core::kIniFileMaxBytes + 1);
                    }},
        HostileCase{"ProgramIniAtTheLimitIsRead", "Ortavis.ini",
                    [] { return padded("[gpsd]\r\nHost=10.0.0.1\r\n", core::kIniFileMaxBytes); },
                    [](const TempDir&, const std::string& path) {
                        // A file of exactly kIniFileMaxBytes is still read, so the limit is
                        // inclusive.
                        EXPECT_EQ(core::IniRead(path, "gpsd", "Host", "127.0.0.1"), "10.0.0.1");
                    }},
        // A size of 330999999999999999999 twips cannot become an int.
        HostileCase{"SkinWithSizesBeyondInt", "Huge.vmd",
                    [] {
                        return std::string(
                            "[GPSWindow]\r\nWinHeight=330999999999999999999\r\nWinWidth=-1e300\r\n"
                            "[GPS_Status]\r\nPosTop=1e300\r\nPosLeft=10\r\nWinWidth=100\r\n"
                            "WinHeight=100\r\nAlignment=99999999999999\r\nBackStyle=1e20\r\n");
                    },
                    [](const TempDir&, const std::string& path) {
                        gps::SkinLayout skin = gps::readSkinLayout(
                            gps::skinValues(core::cachedIniFile(path)), gps::SkinLayout{});
                        // Sizes beyond int give 7200 and 12000 instead of the file's values; a
                        // control whose top is beyond int is not placed, and an oversized
                        // alignment reads as 0.
                        EXPECT_EQ(skin.designHeightTw, 7200);
                        EXPECT_EQ(skin.designWidthTw, 12000);
                        const gps::ControlAppearance& status = skin.controls["GPS_Status"];
                        EXPECT_FALSE(status.placed);
                        EXPECT_EQ(status.alignment, 0);
                    }},
        // A scale beyond any dial drew marks without end.
        HostileCase{"SkinWithASpeedometerScaleBeyondAnyDial", "Scale.vmd",
                    [] {
                        return std::string("[Programm]\r\nVersion=2.7\r\n[Werte]\r\n10=1e300\r\n"
                                           "13=1e-300\r\n14=1e300\r\n15=-1e300\r\n16=1e300\r\n");
                    },
                    [](const TempDir&, const std::string& path) {
                        core::DesignLaden(path);
                        gps::applySpeedometerScale();
                        const gps::SpeedometerScale& sc = gps::instruments().tacho.scale;
                        // The extreme scale values give way to 135, 110 and 100.
                        EXPECT_EQ(sc.s, 135);
                        EXPECT_EQ(sc.L, 110);
                        EXPECT_EQ(sc.M, 100);
                        // Drawing the dial is itself the check: it must return.
                        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
                        gps::instruments().render(
                            gps::InstrumentKind::Anzeige_Tacho, image,
                            gps::defaultInstrumentLook(gps::InstrumentKind::Anzeige_Tacho));
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ortavis
