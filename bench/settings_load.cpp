// Time of the settings steps of the start sequence: the defaults, the shipped skin's table part,
// and the registry reads of RegEinlesen for a main window of 80 controls whose appearance is
// stored (14 values each), all on a fresh registry file in a temporary folder.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "core/settings_store.h"
#include "ortavis_paths.h"
#include "platform/registry.h"

namespace {

using namespace ortavis::core;
using Clock = std::chrono::steady_clock;

// Takes the vector by value, so sorting leaves the caller's samples in order. Needs at least one
// element. With kRuns = 21 the element at index 10 is the true middle.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename F> double ms(F&& f) {
    auto t0 = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The 14 values stored for each control; with 80 controls that makes 80 × 14 = 1120 registry reads
// per RegEinlesen call.
const char* kValues[] = {"FontName",      "FontSize",  "FontBold",  "FontItalic", "FontStrikethru",
                         "FontUnderline", "ForeColor", "BackColor", "BackStyle",  "AutoSize",
                         "PosTop",        "PosLeft",   "WinWidth",  "WinHeight"};

// Its geometry is fixed and every apply or show call does nothing, so the time of RegEinlesen is
// its registry reads and its own arithmetic, with no widget work.
class BenchWindow : public AppearanceTarget {
public:
    std::vector<ControlAppearance> list;
    int nonClientHeightTwips() const override { return 450; }
    int frameWidthTwips() const override { return 60; }
    void setWindowState(int) override {}
    void showWindow() override {}
    Appearance windowAppearance() const override { return {}; }
    ScreenRect windowRect() const override { return {0, 0, 9000, 6000}; }
    void applyWindowAppearance(const Appearance&) override {}
    void setWindowRect(const ScreenRect&) override {}
    int displayWidthTwips() const override { return 19200; }
    int displayHeightTwips() const override { return 10800; }
    std::vector<ControlAppearance> controls() const override { return list; }
    void applyControlAppearance(const std::string&, const Appearance&) override {}
};

} // namespace

int main() {
    namespace fs = std::filesystem;
    using namespace ortavis::platform;
    // The folder is removed and recreated on each run, so every run starts on an empty registry
    // file.
    const fs::path dir = fs::temp_directory_path() / "ortavis-bench-settings";
    fs::remove_all(dir);
    fs::create_directories(dir);
    ::setenv("ORTAVIS_REGISTRY", (dir / "registry.ini").c_str(), 1);
    app().appDir = dir.string();

    BenchWindow window;
    {
        // The braces end the batch's lifetime before any timing starts, so these set-up writes are
        // outside the measured runs.
        RegistryBatch batch;
        for (int c = 0; c < 80; ++c) {
            const std::string name = "Label" + std::to_string(c);
            // Controls are named Label0 to Label79, and each matches a program key filled just
            // below.
            window.list.push_back({name, ControlKind::Label, "", {}});
            for (const char* v : kValues)
                RegistryWriteText(RegistryRoot::HKEY_CURRENT_USER, programKey(name), v, "12");
        }
    }
    const std::string skin = std::string(ORTAVIS_SOURCE_DATA_DIR) + "/Design/Ortavis.vmd";

    // An odd count makes the median a single measured run rather than an average.
    constexpr int kRuns = 21;
    std::vector<double> defaults, design, reg, write, same;
    for (int i = 0; i < kRuns; ++i) {
        defaults.push_back(ms([] { INILaden("", 0); }));
        design.push_back(ms([&] { DesignLaden(skin); }));
        reg.push_back(ms([&] { RegEinlesen(&window); }));
        // The value alternates with i, so this write always changes what the previous iteration
        // stored.
        write.push_back(ms([&] {
            RegistryWriteText(RegistryRoot::HKEY_CURRENT_USER, programKey("Programm"), "XPort",
                              i % 2 ? "TRUE" : "FALSE");
        }));
        // Writes the text the lambda above has just stored, so this times writing an unchanged
        // value.
        same.push_back(ms([&] {
            RegistryWriteText(RegistryRoot::HKEY_CURRENT_USER, programKey("Programm"), "XPort",
                              i % 2 ? "TRUE" : "FALSE");
        }));
    }
    std::printf("INILaden defaults:            %.3f ms (median of %d)\n", median(defaults), kRuns);
    std::printf("DesignLaden shipped skin:     %.3f ms\n", median(design));
    std::printf("RegEinlesen, 80 controls:     %.3f ms (%zu registry values)\n", median(reg),
                window.list.size() * std::size(kValues));
    std::printf("one registry write (durable): %.3f ms\n", median(write));
    std::printf("the same value again:         %.3f ms\n", median(same));
    // Deletes the temporary registry so no stored values are left behind.
    fs::remove_all(dir);
    return 0;
}
