// The same streams through Debian's libv4l2rds, an independent RDS decoder: PI, programme
// service name, radio text, clock and location table number must agree.
#include <chrono>
#include <string>

#include <gtest/gtest.h>
#include <libv4l2rds.h>

#include "base/text.h"
#include "rds_log_generator.h"
#include "tmc/rds_charset.h"
#include "tmc/rds_stream.h"

using namespace ortavis;
using namespace std::chrono;

namespace {

struct V4l2Rds {
    V4l2Rds() : handle(v4l2_rds_create(false)) {}
    ~V4l2Rds() { v4l2_rds_destroy(handle); }
    void add(const tmc::RdsGroup& g, bool hasPi) {
        block(g.pi, V4L2_RDS_BLOCK_A, hasPi);
        block(g.b, V4L2_RDS_BLOCK_B, g.hasB);
        block(g.c, g.versionB() ? V4L2_RDS_BLOCK_C_ALT : V4L2_RDS_BLOCK_C, g.hasC);
        block(g.d, V4L2_RDS_BLOCK_D, g.hasD);
    }
    void block(std::uint16_t v, int id, bool ok) {
        v4l2_rds_data d{};
        d.lsb = static_cast<std::uint8_t>(v & 0xFF);
        d.msb = static_cast<std::uint8_t>(v >> 8);
        d.block = static_cast<std::uint8_t>(id | (ok ? 0 : V4L2_RDS_BLOCK_ERROR));
        v4l2_rds_add(handle, &d);
    }
    v4l2_rds* handle;
};

struct OpinionCase {
    const char* name;
    test::StationScript station;
    test::Reception reception;
};

class SecondOpinion : public ::testing::TestWithParam<OpinionCase> {};

TEST_P(SecondOpinion, AgreesOnPiNameTextClockAndTable) {
    const auto groups = test::stationGroups(GetParam().station, 120);
    const std::string log = test::spyLog(groups, GetParam().reception);

    V4l2Rds other;
    std::string ps, rt;
    std::optional<tmc::RdsClock> clock;
    std::optional<int> ltn;
    std::uint16_t pi = 0;
    tmc::RdsStreamDecoder ours([&](const tmc::DecodedGroup& d) {
        other.add(d.group, d.hasPi);
        if (d.hasPi) pi = d.group.pi;
        if (d.ps) ps = *d.ps;
        if (d.rt) rt = *d.rt;
        if (d.clock) clock = d.clock;
        if (d.ltn) ltn = d.ltn;
    });
    std::size_t at = 0;
    for (std::size_t nl; (nl = log.find('\n', at)) != std::string::npos; at = nl + 1)
        ours.spyLine(std::string_view(log).substr(at, nl - at));

    const v4l2_rds& v = *other.handle;
    ASSERT_TRUE(v.valid_fields & V4L2_RDS_PI);
    EXPECT_EQ(pi, v.pi);
    ASSERT_TRUE(v.valid_fields & V4L2_RDS_PS);
    EXPECT_EQ(core::cp1252ToUtf8(ps), reinterpret_cast<const char*>(v.ps));
    const auto& s = GetParam().station;
    if (!s.rt.empty()) {
        ASSERT_TRUE(v.valid_fields & V4L2_RDS_RT);
        // libv4l2rds hands the radio text on in the RDS character set, up to the return.
        std::string theirs = reinterpret_cast<const char*>(v.rt);
        while (!theirs.empty() && (theirs.back() == ' ' || theirs.back() == '\r'))
            theirs.pop_back();
        EXPECT_EQ(rt, tmc::rdsToCp1252(theirs));
    }
    if (s.clockUtc) {
        ASSERT_TRUE(clock);
        ASSERT_TRUE(v.valid_fields & V4L2_RDS_TIME);
        // libv4l2rds counts the station's local time of the last 4A group from 1970. It hands
        // mktime a struct tm whose tm_isdst it leaves as it found it on the stack, so its count
        // is an hour early whenever that stack word happens to be positive (a sanitizer build
        // lays the stack out differently and shows it). The minute and the day still agree.
        const long ours = clock->local().time_since_epoch().count();
        const long theirs = static_cast<long>(v.time);
        EXPECT_TRUE(theirs == ours || theirs + 3600 == ours)
            << "ours " << ours << ", libv4l2rds " << theirs;
    }
    if (s.ltn) {
        ASSERT_TRUE(ltn);
        EXPECT_EQ(*ltn, *s.ltn);
        if (v.valid_fields & V4L2_RDS_TMC_SYS) {
            EXPECT_EQ(*ltn, v.tmc.ltn);
        }
    }
}

test::StationScript german() {
    test::StationScript s;
    s.pi = 0xD301;
    s.ps = "ANTENNE ";
    // "Stau auf der A8 - Fahrt über Lörrach" in the RDS character set (ü 0x99, ö 0x97).
    s.rt = "Stau auf der A8 - Fahrt \x99"
           "ber L\x97rrach";
    s.ltn = 1;
    s.clockUtc = sys_days(2015y / July / 16) + hours(12);
    return s;
}

test::StationScript danish() {
    test::StationScript s;
    s.pi = 0x9602;
    s.ps = "DR P4   ";
    s.rt = "P4 K\xF7"
           "benhavn"; // ø
    s.ltn = 9;
    s.clockUtc = sys_days(2019y / May / 4) + hours(13) + minutes(12);
    s.offsetHalfHours = 4;
    return s;
}

test::StationScript encrypted() {
    test::StationScript s;
    s.pi = 0xD3A7;
    s.ps = "VERKEHR ";
    s.ltn = 0;
    s.tuningGroups = true;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, SecondOpinion,
    ::testing::Values(OpinionCase{"GermanClean", german(), {}},
                      OpinionCase{"GermanRepeatedGroups", german(), {7, 0, 0.1, 0}},
                      OpinionCase{"DanishWithLostBlocks", danish(), {3, 0.05, 0, 0}},
                      OpinionCase{"EncryptedWithTuningGroups", encrypted(), {5, 0.02, 0.05, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
