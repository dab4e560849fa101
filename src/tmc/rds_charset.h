#pragma once

#include <string>
#include <string_view>

namespace ortavis::tmc {

// RDS text (programme service name, radio text) is written in the RDS basic character set
// (IEC 62106, annex E), which places its accented letters differently from Windows-1252.
// Letters that Windows-1252 lacks become their base letter; a sign without an equivalent
// becomes a blank.
std::string rdsToCp1252(std::string_view rds);

} // namespace ortavis::tmc
