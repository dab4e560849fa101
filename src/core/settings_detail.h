#pragma once

#include <exception>
#include <optional>
#include <string>

#include "base/ini_file.h"

// What the settings store's source files share; not for use outside the settings store.
namespace ortavis::core::detail {

// A settings file that is damaged is worth a line in the log whatever the debug mode: the
// program carries on with defaults, and support needs to know why.
void noteDamage(const std::string& file, const IniDamage& damage);
// A value that was refused, shortened, to the debug log.
void noteBadValue(const std::string& where, const std::string& value);
// A whole number written as text with either decimal separator; none for anything else.
std::optional<long long> wholeNumber(const std::string& text);

// Runs one step of a procedure whose failing steps are skipped; remembers the failure.
template <typename F> void step(std::string& error, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "unknown error";
    }
}

} // namespace ortavis::core::detail
