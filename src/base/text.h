#pragma once

#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace ortavis::core {

// Domain text is Windows-1252 bytes. These convert at the edges (widgets, file names, JSON).
std::string cp1252ToUtf8(std::string_view cp1252);
// Characters that Windows-1252 cannot hold become "?".
std::string utf8ToCp1252(std::string_view utf8);

// A whole text as a number, blanks around it allowed, with a point or a comma as the decimal
// separator. Empty or anything else: no value.
std::optional<double> parseDecimal(std::string_view text);

// A number as a whole number (cut toward zero) when that lies within lo..hi; no value otherwise,
// also for infinity and NaN. Files and receivers can write any number, and a double beyond the
// range of int cannot be converted to one.
std::optional<int> wholeInRange(double value, int lo = std::numeric_limits<int>::min(),
                                int hi = std::numeric_limits<int>::max());

std::string toLower(std::string_view text); // ASCII letters only, like the lower-casing of switches
std::string trim(std::string_view text);

} // namespace ortavis::core
