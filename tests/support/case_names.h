#pragma once

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <tuple>

#include <gtest/gtest.h>

namespace ortavis::test {

// A test name from a case's description, so that ctest says which case failed: letters and
// digits stay, every run of other characters becomes one underscore ("neo-m8n.log" ->
// "neo_m8n_log", "/dev/ttyS0" -> "dev_ttyS0").
inline std::string caseName(std::string_view text) {
    std::string out;
    bool gap = false;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            if (gap && !out.empty()) out += '_';
            out += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return out.empty() ? "empty" : out;
}

// A name from a text whose punctuation is the point of the case ("12,5" and "12.5" are
// different cases): point, comma, minus, dollar and blanks are spelled out ("12_comma_5").
inline std::string textName(std::string_view text) {
    std::string spelled;
    for (char c : text) {
        const char* word = c == '.'   ? " point "
                           : c == ',' ? " comma "
                           : c == '-' ? " minus "
                           : c == '$' ? " dollar "
                           : c == ' ' ? " blank "
                                      : nullptr;
        if (word)
            spelled += word;
        else
            spelled += c;
    }
    return caseName(spelled);
}

// A number as part of a test name: "1.5" -> "1_5", "-2" -> "minus2" (and -0 "minus0"), at most
// six decimals.
inline std::string numberName(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6g", std::abs(v));
    std::string digits = buf;
    for (char& c : digits)
        if (c == '.' || c == '+' || c == '-') c = '_';
    return (std::signbit(v) ? "minus" : "") + digits;
}

// The name generator of a table whose cases carry a `name` member.
struct NameMember {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return caseName(info.param.name);
    }
};

// The name generator of a table combined with a list of texts (the number locales, the skins):
// the case's name as `name` gives it, then the text ("trip_counter_de_DE_UTF_8").
template <typename CaseName> auto withText(CaseName name) {
    return [name](const auto& info) {
        return name(std::get<0>(info.param)) + "_" + caseName(std::get<1>(info.param));
    };
}

// The case's own `name` member, for withText.
inline constexpr auto byName = [](const auto& c) { return caseName(c.name); };

} // namespace ortavis::test
