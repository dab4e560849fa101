// Arbitrary bytes as an INI file (program INI, registry, language file, skin): every section and
// key read back, then the edits a settings write makes. Fails on a crash, a sanitizer report, a
// file that does not come back byte for byte, a value longer than a profile read returns, or an
// edit that does not read back from the written file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/ini_file.h"

using namespace ortavis::core;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Writes a value and reads it back, from the edited file and from its bytes parsed again.
void checkSet(IniFile ini, const std::string& section, const std::string& key) {
    const std::string text = "\"new value\" = 1";
    if (!ini.set(section, key, text)) return; // a name that a line cannot carry
    check(ini.rawValue(section, key) == text);
    check(ini.value(section, key) == text);
    const IniFile written(ini.bytes());
    check(written.rawValue(section, key) == text);
    check(written.bytes() == ini.bytes());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const IniFile ini(bytes);
    check(ini.bytes() == bytes);
    (void)ini.damage().describe();

    std::string firstSection, firstKey;
    for (const std::string& section : ini.sections()) {
        check(ini.hasSection(section));
        if (firstSection.empty()) firstSection = section;
        for (const std::string& key : ini.keys(section)) {
            if (firstKey.empty() && section == firstSection) firstKey = key;
            const auto value = ini.value(section, key);
            check(value.has_value() && value->size() <= kIniValueMax);
            check(ini.rawValue(section, key).has_value());
        }
    }

    // A changed key, a new key in a section the file has, a new section.
    if (!firstKey.empty()) checkSet(ini, firstSection, firstKey);
    if (!firstSection.empty()) checkSet(ini, firstSection, "NewKey");
    checkSet(ini, "Neuer Abschnitt", "10");

    IniFile edited = ini;
    if (!firstKey.empty()) edited.removeKey(firstSection, firstKey);
    if (!firstSection.empty()) {
        edited.removeSection(firstSection);
        check(!edited.hasSection(firstSection));
        check(!IniFile(edited.bytes()).hasSection(firstSection));
        if (edited.addSection(firstSection))
            check(IniFile(edited.bytes()).hasSection(firstSection));
    }
    return 0;
}
