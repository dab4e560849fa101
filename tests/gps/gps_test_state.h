#pragma once

#include <clocale>
#include <string>

namespace ortavis::test {

// Switches the number format (LC_NUMERIC) for one test and back to "C" afterwards.
class NumericLocale {
public:
    explicit NumericLocale(const char* name) { m_ok = std::setlocale(LC_NUMERIC, name) != nullptr; }
    ~NumericLocale() { std::setlocale(LC_NUMERIC, "C"); }
    NumericLocale(const NumericLocale&) = delete;
    NumericLocale& operator=(const NumericLocale&) = delete;
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
};

// The number locales every format test runs under: a point and a comma system.
inline const char* const kNumericLocales[] = {"C", "de_DE.UTF-8"};

// "12.5" as the given locale writes a formatted number.
inline std::string withSeparator(std::string text, const char* locale) {
    if (std::string(locale).rfind("de_", 0) == 0)
        for (char& c : text)
            if (c == '.') c = ',';
    return text;
}

} // namespace ortavis::test
