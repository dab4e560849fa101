#include "base/app_dir.h"

#include <cstdlib>
#include <filesystem>

#include "ortavis_paths.h"
#include "base/atomic_file.h"

namespace ortavis::core {

namespace fs = std::filesystem;

std::string defaultAppDir() {
    if (const char* dir = std::getenv("ORTAVIS_APPDIR"); dir && *dir) return dir;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/Ortavis";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/Ortavis";
}

std::string shippedDataDir() {
    std::error_code ec;
    if (fs::is_directory(ORTAVIS_INSTALLED_DATA_DIR, ec)) return ORTAVIS_INSTALLED_DATA_DIR;
    return ORTAVIS_SOURCE_DATA_DIR;
}

bool fillAppDir(const std::string& appDir, const std::string& shippedDir) {
    std::error_code ec;
    // Tracks, positions and settings are the user's own.
    if (!core::makePrivateFolder(appDir)) return false;
    fs::recursive_directory_iterator it(shippedDir, fs::directory_options::skip_permission_denied,
                                        ec);
    if (ec) return true; // nothing shipped: the start goes on and reports what is missing
    for (const auto& entry : it) {
        const fs::path target = fs::path(appDir) / fs::relative(entry.path(), shippedDir, ec);
        if (ec) continue;
        if (entry.is_directory(ec)) {
            fs::create_directories(target, ec);
        } else if (!fs::exists(target, ec)) {
            // Copy under a temporary name first, so an interrupted start leaves no half file.
            const fs::path part = target.string() + ".part";
            if (fs::copy_file(entry.path(), part, fs::copy_options::overwrite_existing, ec))
                fs::rename(part, target, ec);
            if (ec) fs::remove(part, ec);
        }
    }
    return true;
}

} // namespace ortavis::core
