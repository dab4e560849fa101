#pragma once

#include <QMainWindow>
#include <QStringList>

namespace ortavis::core {

// The main window: start sequence, timers, menus and the exit sequence.
class GPSWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit GPSWindow(const QStringList& arguments, QWidget* parent = nullptr);
    ~GPSWindow() override;

    // Runs the start sequence. False when the program must end at once (exit code in exitCode()).
    bool start();
    int exitCode() const { return m_exitCode; }

private:
    QStringList m_arguments;
    int m_exitCode = 0;
};

} // namespace ortavis::core
