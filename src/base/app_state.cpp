/*
 * Keeps one process-wide AppState and builds data-folder paths, turning backslashes into slashes
 * and dropping leading slashes first.
 */
#include "base/app_state.h"

#include <algorithm>

namespace ortavis::core {

AppState& app() {
    static AppState state;
    return state;
}

std::string appPath(const std::string& relative) {
    std::string rel = relative;
    std::replace(rel.begin(), rel.end(), '\\', '/');
    while (!rel.empty() && rel.front() == '/') rel.erase(rel.begin());
    return app().appDir + "/" + rel;
}

} // namespace ortavis::core
