// ortavis-rds as a user runs it: an RDS Spy log and a receiver stream in, JSON lines out.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "tmc/rds_group.h"

namespace {

// The program's standard output, split into lines (no shell: the path is passed as is).
std::vector<std::string> runRds(const std::string& file, const std::string& options = "") {
    std::vector<std::string> lines;
    const std::string command = std::string(RDS_PROGRAM) + " " + options + " '" + file + "'";
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) return lines;
    std::array<char, 4096> buf{};
    while (std::fgets(buf.data(), buf.size(), p) != nullptr) {
        std::string l = buf.data();
        if (!l.empty() && l.back() == '\n') l.pop_back();
        lines.push_back(l);
    }
    ::pclose(p);
    return lines;
}

} // namespace

TEST(RdsTool, SpyLogGivesTheMessageOnceAndEveryGroup) {
    const auto lines =
        runRds(std::string(TEST_DATA_DIR) + "/../../tmc/data/danish-speed-limit.spy");
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], R"({"pi":"9602","group":"3A","ltn":9,"encrypted":false})");
    EXPECT_EQ(lines[5], R"({"pi":"9602","group":"8A","tmc":{"events":[701],"location":1755,)"
                        R"("extent":2,"direction":1,"diversion":false,"ci":6,"duration":0}})");
    EXPECT_EQ(lines[6], R"({"pi":"9602"})"); // block B lost
}

TEST(RdsTool, ReceiverStreamFramesBetweenSentences) {
    ortavis::test::TempDir dir;
    const std::string gga =
        "$GPGGA,120000.00,4709.000,N,00931.000,E,1,5,1.2,450.0,M,47.0,M,,*5C\r\n";
    auto frame = [](std::uint16_t b, std::uint16_t c, std::uint16_t d) {
        ortavis::tmc::RdsGroup g;
        g.pi = 0xD301;
        g.b = b;
        g.c = c;
        g.d = d;
        return ortavis::tmc::frameFromGroup(g);
    };
    // 4A 2015-07-16 12:00 UTC +2 h, then a single-group message whose blocks C and D are the
    // bytes B0 B3 A0 A2 (event 179 at location 41122).
    const std::string stream =
        gga + frame(0x4001, 0xBF06, 0xC004) + gga + frame(0x800B, 0xB0B3, 0xA0A2) + gga + gga;
    dir.write("stream.nmea", stream);
    const auto lines = runRds(dir.file("stream.nmea"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], R"({"pi":"D301","group":"4A","clock":"2015-07-16T14:00:00+02:00"})");
    EXPECT_EQ(lines[1], R"({"pi":"D301","group":"8A","tmc":{"events":[179],"location":41122,)"
                        R"("extent":6,"direction":0,"diversion":true,"duration":3}})");
}

// With the TMC database each complete message also carries its display text, on the stream's
// clock: the demo's German station, decoded as the message list shows it.
TEST(RdsTool, DatabaseAddsTheDisplayTextOfEachMessage) {
    const std::string data = std::string(TEST_DATA_DIR) + "/../../../data";
    const auto lines =
        runRds(data + "/Demo/tmc/1014.spy", "--db '" + data + "/Data/TMC/TMC_DB.res'");
    ASSERT_GT(lines.size(), 1000u);
    bool storm = false, works = false;
    int withoutText = 0;
    for (const std::string& l : lines) {
        if (l.find("\"tmc\"") == std::string::npos) continue;
        if (l.find("\"text\"") == std::string::npos) ++withoutText;
        storm =
            storm || l.find(R"("text":"Liechtenstein: Gewitter erwartet")") != std::string::npos;
        works = works || l.find("Tunnel Gnalp-Steg: 1 km Baustelle bis 19:00 Uhr, "
                                "Geschwindigkeitsbegrenzung auf 40 km/h") != std::string::npos;
    }
    EXPECT_EQ(withoutText, 0);
    EXPECT_TRUE(storm);
    EXPECT_TRUE(works);
}

TEST(RdsTool, AMissingDatabaseIsAnError) {
    ortavis::test::TempDir dir;
    const std::string command =
        std::string(RDS_PROGRAM) + " --db '" + dir.file("none.res") + "' /dev/null 2>/dev/null";
    EXPECT_NE(std::system(command.c_str()), 0);
}
