#include <clocale>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace ortavis {
namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "(unset)";
}

// The build hands every test its environment: windows without a screen and UTF-8 text whatever
// the locale of whoever runs ctest. Run by hand, a test program keeps the caller's environment.
TEST(TestEnvironment, EveryTestRunsOffscreenInTheUtf8Locale) {
    // ctest marks the processes it starts (CTEST_INTERACTIVE_DEBUG_MODE, or in dashboard runs
    // DASHBOARD_TEST_FROM_CTEST).
    if (!std::getenv("CTEST_INTERACTIVE_DEBUG_MODE") && !std::getenv("DASHBOARD_TEST_FROM_CTEST"))
        GTEST_SKIP() << "not started by ctest";
    EXPECT_EQ(variable("QT_QPA_PLATFORM"), "offscreen");
    EXPECT_EQ(variable("LC_ALL"), "C.UTF-8");
    // The application object took the locale up from the environment.
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C.UTF-8");
}

} // namespace
} // namespace ortavis
