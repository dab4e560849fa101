/*
 * Sets QT_IM_MODULE to Qt's virtual keyboard at start-up when the stored keyboard check is on and
 * nothing has set the variable yet.
 */
#include "touch/input_method.h"

#include <cstdlib>

#include "base/text.h"
#include "platform/registry.h"
#include "core/settings_index.h"

namespace ortavis::touch {

bool chooseInputMethod() {
    // An empty value counts as unset and is replaced.
    if (const char* set = std::getenv("QT_IM_MODULE"); set && *set) return false;
    const std::string stored = core::trim(platform::RegistryReadText(
        platform::RegistryRoot::HKEY_CURRENT_USER, platform::programKey("Check"),
        std::to_string(check::kQwertzKeyboard), "0"));
    // Only "1" or "-1" mean on; the "0" default and any other text leave Qt's own choice.
    if (stored != "1" && stored != "-1") return false;
    return ::setenv("QT_IM_MODULE", kVirtualKeyboardModule, 0) == 0;
}

} // namespace ortavis::touch
