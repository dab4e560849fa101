#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QDialog>
#include <QWidget>

#include "map/map_calibration.h"
#include "map/map_picture_cache.h"
#include "map/raster_maps.h"

class QDoubleSpinBox;
class QPainter;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;

namespace ortavis::map::ui {

// Marks the four calibration points (the chosen one in red) where `at` puts a picture pixel:
// the dialog's picture and the map window draw them alike.
void drawCalibrationMarks(QPainter& painter, const MapCalibration& points,
                          const std::function<QPointF(PixelPoint)>& at);

// The picture of the map being calibrated at a scale of its own (read part by part through the
// bounded picture cache), with the four calibration points marked; a click gives the picture
// pixel under the pointer, the wheel zooms.
class CalibrationPicture : public QWidget {
    Q_OBJECT
public:
    explicit CalibrationPicture(QWidget* parent = nullptr);

    // False when the picture cannot be read (lastError() says why).
    bool open(const std::string& file);
    void close();
    const std::string& lastError() const { return m_cache.lastError(); }
    QSize pictureSize() const { return m_cache.size(); }
    // Window pixels per picture pixel.
    void setScale(double scale);
    double scale() const { return m_scale; }
    // The points to mark (null: none).
    void setPoints(const MapCalibration* points);
    // The widget point of a picture pixel (the middle of it).
    QPointF widgetPoint(PixelPoint p) const;

signals:
    void picked(double x, double y);
    void zoomAsked(double factor);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    MapPictureCache m_cache;
    double m_scale = 1;
    const MapCalibration* m_points = nullptr;
};

// The calibration behind "Kalib / not show": the tab "Calibration " shows the current map's
// picture and its four points (north-west, south-west, north-east, bottom middle) with the pixel
// and the coordinates the list file holds for each. Clicking the picture (here or on the map
// window) takes the pixel of the chosen point and chooses the next one; coordinates are typed;
// "Save" writes the map with MapSave. A map whose spans are still zero is saved too, and the text
// below the points says what keeps it from being placed. Edits that are not saved are never
// dropped unasked: leaving them (another map, "Close") asks "Save", "Discard" or "Cancel".
class CalibrationDialog : public QDialog {
    Q_OBJECT
public:
    explicit CalibrationDialog(MapList& maps, QWidget* parent = nullptr);
    ~CalibrationDialog() override;

    // Shows a map of the list; the world map has nothing to calibrate.
    void showMap(int index);
    int mapIndex() const { return m_index; }
    const MapCalibration* calibration() const { return m_calibration.get(); }

    CalibrationPicture* picture() const { return m_picture; }
    QRadioButton* pickButton(CalibrationCorner c) const { return m_rows[index(c)].pick; }
    QDoubleSpinBox* xBox(CalibrationCorner c) const { return m_rows[index(c)].x; }
    QDoubleSpinBox* yBox(CalibrationCorner c) const { return m_rows[index(c)].y; }
    // Null for a point whose keys hold no latitude (longitude).
    QLineEdit* latitudeBox(CalibrationCorner c) const { return m_rows[index(c)].lat; }
    QLineEdit* longitudeBox(CalibrationCorner c) const { return m_rows[index(c)].lon; }
    QLabel* mapLabel() const { return m_mapLabel; }
    QLabel* problemLabel() const { return m_problem; }
    QPushButton* saveButton() const { return m_save; }

    // "Save": the points into the map's record and the list file. False, with nothing written,
    // while a box holds no coordinate or the file cannot be written.
    bool save();
    // Fits the whole picture into the visible part of the picture box.
    void fitPicture();

    // A pixel of the picture clicked (in the dialog or on the map window): taken for the chosen
    // point, and the next point is chosen. False for a pixel outside the picture.
    bool takePixel(PixelPoint pixel);
    // The points or a coordinate box differ from what the list file holds.
    bool hasUnsavedEdits() const;
    // Before the edits are left: with unsaved edits asks "Save", "Discard" or "Cancel" through
    // the prompts. True when they may be left (saved, discarded or none); false to stay.
    bool settleEdits();
    // "Close", Escape and the window's close button: the edits are settled first.
    void reject() override;

signals:
    // A map's calibration was saved (its index in the list).
    void saved(int index);
    // A point or coordinate changed (the map window marks the points anew).
    void pointsChanged();

protected:
    // Shown, the picture box has its size: the whole picture is fitted into it.
    void showEvent(QShowEvent* event) override;

private:
    struct Row {
        QRadioButton* pick = nullptr;
        QDoubleSpinBox* x = nullptr;
        QDoubleSpinBox* y = nullptr;
        QLineEdit* lat = nullptr;
        QLineEdit* lon = nullptr;
    };
    static std::size_t index(CalibrationCorner c) { return static_cast<std::size_t>(c); }
    void showPoints();
    void pixelEdited(CalibrationCorner c);
    // Takes a typed coordinate; false (the box marked, the value kept) when it is none.
    bool takeCoordinate(CalibrationCorner c, bool latitude);
    void coordinateEdited(CalibrationCorner c, bool latitude);
    void zoom(double factor);
    // The list entry of the map being calibrated (its index moves when the list is read anew).
    int listedIndex() const;

    MapList& m_maps;
    int m_index = 0;
    std::unique_ptr<MapCalibration> m_calibration;
    CalibrationPicture* m_picture = nullptr;
    QScrollArea* m_scroll = nullptr;
    Row m_rows[4];
    QLabel* m_mapLabel = nullptr;
    QLabel* m_problem = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace ortavis::map::ui
