/*
 * Builds a fixed-size main window with a placeholder label as its central widget; start() only
 * shows it and always reports success.
 */
#include "core/gps_window.h"

#include <QLabel>

namespace ortavis::core {

GPSWindow::GPSWindow(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), m_arguments(arguments) {
    setWindowTitle("Ortavis");
    setCentralWidget(new QLabel("Ortavis", this));
    resize(800, 480);
}

GPSWindow::~GPSWindow() = default;

bool GPSWindow::start() {
    show();
    return true;
}

} // namespace ortavis::core
