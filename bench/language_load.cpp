// Time to load the shipped German language file: every section of the table (about 800 keys)
// and the menu captions. A fresh copy per run measures the first load with its parse; the
// second figure is a reload of an unchanged file.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/language_file.h"
#include "core/prompts.h"
#include "ortavis_paths.h"

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    using namespace ortavis::core;
    const fs::path shipped =
        argc > 1 ? fs::path(argv[1])
                 : fs::path(ORTAVIS_SOURCE_DATA_DIR) / "Data" / "Language" / "Standard.lng";
    const fs::path dir = fs::temp_directory_path() / "ortavis-bench-language";
    fs::create_directories(dir);
    ScriptedPrompts quiet;
    setPrompts(&quiet);

    constexpr int kRuns = 21;
    std::vector<double> first, again;
    for (int i = 0; i < kRuns; ++i) {
        const fs::path copy = dir / ("Standard" + std::to_string(i) + ".lng");
        fs::copy_file(shipped, copy, fs::copy_options::overwrite_existing);
        for (std::vector<double>* out : {&first, &again}) {
            LanguageTable table;
            MenuModel menus = builtInMenus();
            const auto t0 = std::chrono::steady_clock::now();
            OpenLanguage(copy.string(), table, menus);
            const auto t1 = std::chrono::steady_clock::now();
            out->push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
    }
    setPrompts(nullptr);
    fs::remove_all(dir);
    std::printf("language file %s (%ju bytes)\n", shipped.c_str(),
                static_cast<std::uintmax_t>(fs::file_size(shipped)));
    std::printf("first load (parse included): median %.3f ms over %d runs\n", median(first), kRuns);
    std::printf("reload of the unchanged file: median %.3f ms\n", median(again));
    return 0;
}
