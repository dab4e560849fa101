#pragma once

#include <string>
#include <string_view>

namespace ortavis::platform {

// Whether the computer reports an Internet connection: a default route that is up, on an
// interface other than the loopback, in the kernel's IPv4 or IPv6 routing table.
bool hasDefaultRoute();

// The same decisions on the tables' text (/proc/net/route and /proc/net/ipv6_route).
bool ipv4TableHasDefaultRoute(std::string_view procNetRoute);
bool ipv6TableHasDefaultRoute(std::string_view procNetIpv6Route);

// The files read by hasDefaultRoute(); tests point them elsewhere ("" restores the defaults).
void setRouteTablePaths(const std::string& ipv4, const std::string& ipv6);

} // namespace ortavis::platform
