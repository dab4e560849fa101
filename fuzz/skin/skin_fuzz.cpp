// Arbitrary bytes as a skin file: its settings tables over the defaults, the appearance of every
// dashboard control, and their places in windows of a few sizes. Fails on a crash, a sanitizer
// report, a colour outside 24 bits, or a control placed outside its window.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "base/ini_file.h"
#include "core/settings_store.h"
#include "gps/skin_layout.h"

using namespace ortavis;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto skin = std::make_shared<const core::IniFile>(
        std::string_view(reinterpret_cast<const char*>(data), size));

    core::SettingsTables tables;
    core::loadSettingsDefaults(tables);
    core::applySkinTables(*skin, tables);
    for (int i = 0; i < static_cast<int>(tables.farben.size()); ++i) (void)tables.farbe(i);
    for (int i = 0; i < static_cast<int>(tables.werte.size()); ++i) (void)tables.wertNumber(i);

    const gps::SkinLayout layout = gps::readSkinLayout(gps::skinValues(skin));
    check(layout.windowBackColor <= 0xFFFFFF && layout.windowForeColor <= 0xFFFFFF);
    for (const auto& [width, height] :
         {std::pair{800, 480}, std::pair{1280, 800}, std::pair{1, 1}}) {
        const gps::ProportionalLayout place(layout, width, height);
        for (const auto& [name, control] : layout.controls) {
            check(control.foreColor <= 0xFFFFFF && control.backColor <= 0xFFFFFF);
            const gps::PixelRect r = place.place(control);
            check(r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0);
            check(r.x + r.width <= width && r.y + r.height <= height);
            check(std::isfinite(place.fontPoints(control)));
        }
    }
    return 0;
}
