/*
 * Checks how a default route is found in the kernel's route table text, both through the parsers
 * of IPv4 and IPv6 table text and through hasDefaultRoute, which reads the tables from files whose
 * paths setRouteTablePaths redirects. Each case gives both tables and the expected verdict. The
 * two parsers are joined with OR, so one usable route in either family means online. The path
 * override is shared state, so each test sets it back to empty paths when it ends.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/network_route.h"
#include "support/temp_dir.h"

using namespace ortavis::platform;
using ortavis::test::TempDir;

namespace {

// The IPv6 cases use this header with no rows below it as their IPv4 table, so a header alone must
// count as no way out, or those cases would read as online.
const std::string kV4Header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\t"
                              "MTU\tWindow\tIRTT\n";

// One pair of tables and the verdict expected from them; name becomes the test's suffix through
// the lambda given to the instantiation.
struct RouteCase {
    const char* name;
    std::string ipv4;
    std::string ipv6;
    bool online;
};

// Tables as the kernel writes them on machines with and without a way out.
const RouteCase kRouteCases[] = {
    {"Ipv4DefaultViaGateway",
     kV4Header + "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", "", true},
    {"Ipv4DefaultOnWlanBehindSubnetRoute",
     kV4Header + "wlan0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
                 "wlan0\t00000000\t010200C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n",
     "", true},
    {"Ipv4SubnetOnlyIsNoWayOut",
     kV4Header + "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", "", false},
    {"Ipv4DefaultThatIsDown",
     kV4Header + "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", "", false},
    {"Ipv4DefaultOnLoopback",
     kV4Header + "lo\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", "", false},
    {"Ipv6DefaultOnly", kV4Header,
     "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
     "fd000000000000000000000000000001 00000400 00000002 00000000 00000003     eth0\n",
     true},
    {"Ipv6UnreachableDefaultOfLoopback", kV4Header,
     "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
     "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n",
     false},
    {"Ipv6LinkLocalOnly", kV4Header,
     "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
     "00000000000000000000000000000000 00000100 00000002 00000000 00000001     eth0\n",
     false},
    {"EmptyTables", "", "", false},
    {"GarbledTables", "eth0 00000000 zz\n\x01\x02", "00 00 00\n", false},
};

class DefaultRoute : public ::testing::TestWithParam<RouteCase> {};

// Each case is checked twice, once on the strings and once through files, so the file reading and
// the parsers must give the same answer.
TEST_P(DefaultRoute, OnlineOnlyWithAnUpDefaultRouteOffTheLoopback) {
    const RouteCase& c = GetParam();
    EXPECT_EQ(ipv4TableHasDefaultRoute(c.ipv4) || ipv6TableHasDefaultRoute(c.ipv6), c.online);

    TempDir dir;
    dir.write("route", c.ipv4);
    dir.write("ipv6_route", c.ipv6);
    // The override stays in force for every later call until it is set again, which is why the
    // test clears it below.
    setRouteTablePaths(dir.file("route"), dir.file("ipv6_route"));
    EXPECT_EQ(hasDefaultRoute(), c.online);
    setRouteTablePaths("", "");
}

INSTANTIATE_TEST_SUITE_P(Tables, DefaultRoute, ::testing::ValuesIn(kRouteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Paths that do not exist give offline rather than an error.
TEST(DefaultRouteFiles, MissingTablesMeanOffline) {
    TempDir dir;
    setRouteTablePaths(dir.file("none"), dir.file("none6"));
    EXPECT_FALSE(hasDefaultRoute());
    setRouteTablePaths("", "");
}

} // namespace
