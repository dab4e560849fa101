#pragma once

#include <QWidget>

namespace ortavis::gps {

// The dashboard: the labels and instruments of the main window, laid out by the skin.
class Dashboard : public QWidget {
    Q_OBJECT
public:
    explicit Dashboard(QWidget* parent = nullptr);
    // Shows the labels' current texts and repaints the instruments.
    void refresh();
};

} // namespace ortavis::gps
