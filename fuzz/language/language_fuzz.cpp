// Arbitrary bytes as a language file, loaded as at start (version question answered with "go
// on", menu captions, the text columns, buttons) and with every speech style. Fails on a crash, a
// sanitizer report, or a table that lost its shape.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "base/atomic_file.h"
#include "core/language.h"
#include "core/language_file.h"
#include "core/menu_model.h"
#include "core/prompts.h"

using namespace ortavis;
using namespace ortavis::core;

namespace {

// Says "yes" to the version question and keeps nothing (the default prompts record every one).
class GoOn final : public Prompts {
public:
    PromptAnswer show(const std::string&, const std::string&, PromptButtons, PromptIcon) override {
        return PromptAnswer::Yes;
    }
};

std::string folder() {
    const std::filesystem::path base = std::filesystem::exists("/dev/shm")
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    const auto dir = base / ("ortavis-fuzz-language-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir.string();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static GoOn goOn;
    static const std::string dir = folder();
    static unsigned long run = 0;
    setPrompts(&goOn);
    // A new name for every input: the loader keeps a parsed file while name, size and time stay
    // the same, and two inputs of one size can be written within the same clock tick.
    const std::string file = dir + "/Standard" + std::to_string(run++ % 1000) + ".lng";
    if (!core::writeFileAtomic(file, std::string(reinterpret_cast<const char*>(data), size)))
        std::abort();

    LanguageTable table;
    MenuModel menus = builtInMenus();
    const std::size_t arrays = menus.arrays.size();
    const LanguageLoadResult result = OpenLanguage(file, table, menus);
    if (result.endProgram || result.warnings < 0 || menus.arrays.size() != arrays) std::abort();
    for (int style = 0; style <= 5; ++style) reloadSpeechStyle(file, table, style);
    std::filesystem::remove(file);
    return 0;
}
