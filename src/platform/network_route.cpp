/*
 * Decides whether the computer has a usable default route by reading the kernel's IPv4 and IPv6
 * routing tables as text. hasDefaultRoute checks the IPv4 file first and reads the IPv6 one only
 * when the first is unreadable or has no such route. Each table check cuts the text into lines
 * with anyLine and each line into fields with words, then tests the fields with its own predicate.
 * setRouteTablePaths swaps the two shared path strings that hasDefaultRoute reads.
 */
#include "platform/network_route.h"

#include <charconv>
#include <vector>

#include "base/atomic_file.h"

namespace ortavis::platform {

using core::readWholeFile;

namespace {

constexpr unsigned long kRouteUp = 0x0001;     // RTF_UP
constexpr unsigned long kRouteReject = 0x0200; // RTF_REJECT: the "unreachable" default of lo

std::string g_ipv4Path = "/proc/net/route";
std::string g_ipv6Path = "/proc/net/ipv6_route";

// Fields are split at runs of spaces, tabs or carriage returns, so "eth0\t00000000  0003" gives
// three fields and a blank line gives none.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// The whole field must be hex digits: "0003" gives 3, while "0x3" fails because parsing stops at
// the x before the end.
bool hex(std::string_view text, unsigned long& value) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return ec == std::errc() && end == text.data() + text.size();
}

bool allZero(std::string_view text) {
    return !text.empty() && text.find_first_not_of('0') == std::string_view::npos;
}

template <typename Decide> bool anyLine(std::string_view table, Decide decide) {
    while (!table.empty()) {
        const std::size_t nl = table.find('\n');
        const std::string_view line = table.substr(0, nl);
        if (decide(words(line))) return true;
        if (nl == std::string_view::npos) break;
        table.remove_prefix(nl + 1);
    }
    return false;
}

} // namespace

bool ipv4TableHasDefaultRoute(std::string_view table) {
    // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT
    return anyLine(table, [](const std::vector<std::string_view>& w) {
        unsigned long flags = 0;
        return w.size() >= 8 && w[0] != "lo" && allZero(w[1]) && allZero(w[7]) &&
               hex(w[3], flags) && (flags & kRouteUp) && !(flags & kRouteReject);
    });
}

bool ipv6TableHasDefaultRoute(std::string_view table) {
    // dest prefix-length src prefix-length next-hop metric refcnt use flags iface
    return anyLine(table, [](const std::vector<std::string_view>& w) {
        unsigned long flags = 0, prefix = 0;
        // The ::/0 route: a 32-digit all-zero destination with prefix length 0.
        return w.size() >= 10 && w[9] != "lo" && w[0].size() == 32 && allZero(w[0]) &&
               hex(w[1], prefix) && prefix == 0 && hex(w[8], flags) && (flags & kRouteUp) &&
               !(flags & kRouteReject);
    });
}

bool hasDefaultRoute() {
    std::string text;
    if (readWholeFile(g_ipv4Path, text) && ipv4TableHasDefaultRoute(text)) return true;
    return readWholeFile(g_ipv6Path, text) && ipv6TableHasDefaultRoute(text);
}

void setRouteTablePaths(const std::string& ipv4, const std::string& ipv6) {
    g_ipv4Path = ipv4.empty() ? "/proc/net/route" : ipv4;
    g_ipv6Path = ipv6.empty() ? "/proc/net/ipv6_route" : ipv6;
}

} // namespace ortavis::platform
