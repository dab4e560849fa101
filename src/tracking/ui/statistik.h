#pragma once

#include <map>
#include <memory>
#include <string>

#include <QLabel>
#include <QTimer>
#include <QWidget>

#include "tracking/statistics_summary.h"
#include "tracking/statistics_view.h"

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace ortavis::tracking {

class TripStatistics;

// A value label: a double click clears what it shows.
class StatValueLabel : public QLabel {
    Q_OBJECT
public:
    explicit StatValueLabel(int index, QWidget* parent);
    int index() const { return m_index; }
signals:
    void doubleClicked(int index);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int m_index;
};

// The picture of the graph (`StatPic`), drawn through the drawing surface, with its tool tip.
class StatPicture : public QWidget {
    Q_OBJECT
public:
    explicit StatPicture(QWidget* parent);
    void setGraph(std::shared_ptr<const StatGraph> graph);
    const StatGraph* graph() const { return m_graph.get(); }
    // The picture as it is drawn now.
    QImage render() const;
    QString toolTipAt(QPoint p) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::shared_ptr<const StatGraph> m_graph;
};

// The statistics window: the figures of the record and the day files, and the graph of the
// last days or months. Refreshes itself every minute (`Timer1`).
class Statistik : public QWidget {
    Q_OBJECT
public:
    Statistik(TripStatistics& statistics, QWidget* parent = nullptr);

    // `Datenerzeugen`: read the day files, fill the labels, draw the graph.
    void Datenerzeugen();
    // The "Reset" button.
    void resetCommand();

    QString valueText(int index) const;   // the caption of value label `Wert` index
    QString captionText(int index) const; // the caption of label index
    QString graphCaption() const;
    StatPicture* picture() const { return m_picture; }
    const StatSummary& summary() const { return m_summary; }
    void setView(StatView view);
    void setBars(bool bars);
    void setWholePeriod(bool whole);
    StatValueLabel* valueLabel(int index) const;

private:
    void Beschriftung();
    void Wertelesen();
    void StatGrafik();
    void clearValue(int index);
    QString statisticText(int key, const QString& design) const;
    StatView view() const;

    TripStatistics& m_statistics;
    StatSummary m_summary;
    StatTexts m_texts;
    QString m_baseCaption;
    std::map<int, QLabel*> m_captions;
    std::map<int, StatValueLabel*> m_values;
    QLabel* m_nonStopDistance = nullptr;
    QLabel* m_nonStopTime = nullptr;
    QLabel* m_dayDistance = nullptr;
    QLabel* m_labNow = nullptr;
    std::map<int, QGroupBox*> m_frames;
    QGroupBox* m_graphFrame = nullptr;
    StatPicture* m_picture = nullptr;
    QRadioButton* m_days7 = nullptr;
    QRadioButton* m_days14 = nullptr;
    QRadioButton* m_days30 = nullptr;
    QRadioButton* m_months12 = nullptr;
    QCheckBox* m_bars = nullptr;
    QCheckBox* m_wholePeriod = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_reset = nullptr;
    QTimer m_timer1;
};

} // namespace ortavis::tracking
