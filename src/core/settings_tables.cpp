/*
 * Keeps the program's settings in growable, index-addressed tables held by one shared
 * SettingsTables instance, which settings() creates on first use. Each value index has two text
 * slots: wert reads one, wertRuntime the other. Colours, check marks and options each have their
 * own table. Every getter accepts any index and answers an out-of-range one with an empty text,
 * zero or false. Every setter ignores a negative index and grows its table until the index fits.
 * Numbers and colours are parsed from the stored text on each read.
 */
#include "core/settings.h"

#include <cmath>
#include <cstdlib>

#include "base/text.h"

namespace ortavis::core {

namespace {
// Getters return a reference to this static string for out-of-range indexes, so the reference they
// hand out stays valid after the call.
const std::string kEmpty;

// Resizes to i + 1 entries only when i lies past the end, so a vector never shrinks. Example: size
// 3 and i 5 give size 6, with entries 3 to 5 value-initialised.
template <typename T> void growTo(std::vector<T>& v, int i) {
    if (i >= 0 && static_cast<std::size_t>(i) >= v.size())
        v.resize(static_cast<std::size_t>(i) + 1);
}
// The sign test comes before the cast, so a negative index never wraps to a huge unsigned value.
template <typename T> bool inRange(const std::vector<T>& v, int i) {
    return i >= 0 && static_cast<std::size_t>(i) < v.size();
}
} // namespace

// Slot 1 of the entry; setWert leaves slot 0 untouched, so the two slots of one index are
// independent.
const std::string& SettingsTables::wert(int i) const {
    return inRange(werte, i) ? werte[i][1] : kEmpty;
}
void SettingsTables::setWert(int i, const std::string& text) {
    if (i < 0) return;
    growTo(werte, i);
    werte[i][1] = text;
}
// Slot 0 of the same entry whose slot 1 wert reads.
const std::string& SettingsTables::wertRuntime(int i) const {
    return inRange(werte, i) ? werte[i][0] : kEmpty;
}
void SettingsTables::setWertRuntime(int i, const std::string& text) {
    if (i < 0) return;
    growTo(werte, i);
    werte[i][0] = text;
}
// Parses the slot that wert reads; fallback is returned both for an out-of-range index and for a
// text that parseDecimal does not accept.
double SettingsTables::wertNumber(int i, double fallback) const {
    auto v = parseDecimal(wert(i));
    return v ? *v : fallback;
}

const std::string& SettingsTables::farbeText(int i) const {
    return inRange(farben, i) ? farben[i] : kEmpty;
}
// Parses the stored decimal text and reduces it to 32 bits; text that does not parse, infinity and
// NaN all give 0.
std::uint32_t SettingsTables::farbe(int i) const {
    // A colour beyond 32 bits is no colour.
    auto v = parseDecimal(farbeText(i));
    if (!v || !std::isfinite(*v) || std::fabs(*v) > 4294967295.0) return 0u;
    // Going through int64 first keeps negative values defined: -1 becomes 4294967295, and a
    // fraction is cut toward zero, so 255.9 becomes 255.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(*v));
}
void SettingsTables::setFarbe(int i, const std::string& text) {
    if (i < 0) return;
    growTo(farben, i);
    farben[i] = text;
}

// A check counts as on for any non-zero entry, while setCheck itself writes -1 for on and 0 for
// off.
bool SettingsTables::checkOn(int i) const {
    return inRange(check, i) && check[i] != 0;
}
void SettingsTables::setCheck(int i, bool on) {
    if (i < 0) return;
    growTo(check, i);
    check[i] = on ? -1 : 0;
}
bool SettingsTables::option(int i) const {
    return inRange(options, i) && options[i] != 0;
}
void SettingsTables::setOption(int i, bool on) {
    if (i < 0) return;
    growTo(options, i);
    options[i] = on ? -1 : 0;
}
// Turns on only option i within first..last and all the others there off, like a radio group. An i
// outside the range clears the whole range, and first > last changes nothing.
void SettingsTables::selectOption(int i, int first, int last) {
    for (int k = first; k <= last; ++k) setOption(k, k == i);
}

// A function-local static: the language runs its construction exactly once, on the first call,
// even when first calls are concurrent, and every caller shares this one instance.
SettingsTables& settings() {
    static SettingsTables tables;
    return tables;
}

} // namespace ortavis::core
