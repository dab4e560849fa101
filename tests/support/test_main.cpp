#include <clocale>

#ifdef ORTAVIS_TEST_WINDOWS
#include <QApplication>
#else
#include <QGuiApplication>
#endif
#include <gtest/gtest.h>

#include "platform/secret_store.h"

// Every test program gets its application object (offscreen under ctest), so painter and window
// tests need no set-up of their own: a QApplication for the window tests, a QGuiApplication
// (fonts, painters, no widgets) for the others.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef ORTAVIS_TEST_WINDOWS
    QApplication app(argc, argv);
#else
    QGuiApplication app(argc, argv);
#endif
    std::setlocale(LC_NUMERIC, "C"); // tests that need another locale set it themselves
    // No test reads or writes the passwords in the desktop's keyring of whoever runs them.
    ortavis::platform::setSecretServiceEnabled(false);
    return RUN_ALL_TESTS();
}
