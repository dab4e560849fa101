#include <clocale>

#include <QApplication>
#include <gtest/gtest.h>

#include "platform/secret_store.h"

// Every test program gets a QApplication (offscreen under ctest), so window and painter tests
// need no set-up of their own.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // tests that need another locale set it themselves
    // No test reads or writes the passwords in the desktop's keyring of whoever runs them.
    ortavis::platform::setSecretServiceEnabled(false);
    return RUN_ALL_TESTS();
}
