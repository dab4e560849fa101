/*
 * Lets the user edit the calibration of one picture map from the MapList: the pixel of each
 * calibration corner and its latitude or longitude. CalibrationPicture shows the picture through a
 * byte-limited cache at a chosen scale, draws the corner marks, and reports a left click as a
 * picture pixel and a wheel notch as a zoom factor. The dialog keeps its own MapCalibration built
 * from the map's record, feeds clicks and typed fields into it, and refreshes every field from it
 * through showPoints. Only save writes it back through MapList::saveCalibration, and closing first
 * asks to save, discard or cancel when the fields differ from the record.
 */
#include "map/ui/calibration_dialog.h"

#include <algorithm>
#include <cmath>

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "base/qt_text.h"
#include "core/prompts.h"

namespace ortavis::map::ui {

namespace {

// The calibration view never holds more than this of the picture, however large the scan.
constexpr std::size_t kPictureCacheBytes = 16u << 20;
// The largest zoom that zoom allows: at 8, one picture pixel covers 8×8 widget pixels.
constexpr double kMaxScale = 8;
// Indexed by the corner's enum value, so the order must follow the CalibrationCorner enumerators.
const char* const kMarks[] = {"NW", "SW", "NE", "BM"};

// Six decimals, and empty text when the corner has no value yet. hasUnsavedEdits compares the
// boxes against this same formatting, so both must stay in step.
QString coordinateText(std::optional<double> v) {
    return v ? QString::number(*v, 'f', 6) : QString();
}

} // namespace

// Draws a cross, a circle and a label for each corner at the position `at` gives for its pixel.
// The corner being picked is drawn in red with a thicker pen, so the mapping lets any caller place
// the marks in its own coordinates.
void drawCalibrationMarks(QPainter& painter, const MapCalibration& points,
                          const std::function<QPointF(PixelPoint)>& at) {
    // Save and restore keep the pen, brush and antialiasing from leaking into the caller's
    // painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    for (CalibrationCorner c : kCalibrationCorners) {
        const QPointF p = at(points.pixel(c));
        const bool chosen = c == points.picking();
        painter.setPen(QPen(chosen ? QColor(220, 0, 0) : QColor(0, 60, 200), chosen ? 2.5 : 1.5));
        painter.drawLine(p - QPointF(9, 0), p + QPointF(9, 0));
        painter.drawLine(p - QPointF(0, 9), p + QPointF(0, 9));
        painter.drawEllipse(p, 5, 5);
        painter.drawText(p + QPointF(7, -7), QString::fromLatin1(kMarks[static_cast<int>(c)]));
    }
    painter.restore();
}

// --- Picture ------------------------------------------------------------------------------------

CalibrationPicture::CalibrationPicture(QWidget* parent)
    : QWidget(parent), m_cache(kPictureCacheBytes) {
    setObjectName("CalibrationPicture");
    setCursor(Qt::CrossCursor);
}

// setScale with the unchanged scale resizes the widget to the newly opened picture. This happens
// even when opening failed, and the cache's result is still returned.
bool CalibrationPicture::open(const std::string& file) {
    const bool ok = m_cache.open(file);
    setScale(m_scale);
    update();
    return ok;
}

void CalibrationPicture::close() {
    m_cache.close();
    // A zero-size widget leaves nothing for the scroll area to scroll.
    resize(0, 0);
}

// The widget size is ceil(picture size × scale), at least 1. For example, a 1001×700 picture at
// 0.5 gives 501×350.
void CalibrationPicture::setScale(double scale) {
    m_scale = scale;
    const QSize s = m_cache.size();
    resize(std::max(1, static_cast<int>(std::ceil(s.width() * scale))),
           std::max(1, static_cast<int>(std::ceil(s.height() * scale))));
    update();
}

void CalibrationPicture::setPoints(const MapCalibration* points) {
    m_points = points;
    update();
}

// The +0.5 centres the mark on its pixel: pixel (10,4) at scale 2 lands at widget point (21,9).
QPointF CalibrationPicture::widgetPoint(PixelPoint p) const {
    return {(p.x + 0.5) * m_scale, (p.y + 0.5) * m_scale};
}

void CalibrationPicture::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.fillRect(event->rect(), QColor(230, 230, 230));
    if (!m_cache.isOpen()) return;
    // Only the exposed part is read, at the scale it is shown.
    const QRectF exposed = event->rect();
    // The exposed widget rectangle is mapped back to picture pixels, widened to whole pixels and
    // clipped to the picture. For example, at scale 2 the exposed (100,50,40×30) becomes pixels
    // (50,25,20×15).
    const QRect clip = QRectF(exposed.left() / m_scale, exposed.top() / m_scale,
                              exposed.width() / m_scale, exposed.height() / m_scale)
                           .toAlignedRect()
                           .intersected(QRect(QPoint(0, 0), m_cache.size()));
    if (!clip.isEmpty()) {
        // The target is the whole-pixel clip mapped back to widget coordinates, so the part drawn
        // lines up with the pixel grid even when the exposed edge fell inside a pixel.
        const QRectF target(clip.left() * m_scale, clip.top() * m_scale, clip.width() * m_scale,
                            clip.height() * m_scale);
        // The cache is asked for the clip at the size it will cover on screen.
        const QImage part =
            m_cache.region(clip, QSize(static_cast<int>(std::ceil(target.width())),
                                       static_cast<int>(std::ceil(target.height()))));
        // Smoothing is used only when shrinking; enlarged pixels stay sharp blocks, so the one
        // being clicked can be seen.
        p.setRenderHint(QPainter::SmoothPixmapTransform, m_scale < 1);
        if (!part.isNull()) p.drawImage(target, part);
    }
    if (m_points)
        drawCalibrationMarks(p, *m_points, [this](PixelPoint px) { return widgetPoint(px); });
}

// The pixel is found by dividing by the scale, taking the floor and clamping to the picture. For
// example, at scale 2 a click at (21.7,9.2) gives (10.85,4.6), which is pixel (10,4); a click on
// the far edge gives the last pixel.
void CalibrationPicture::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_cache.isOpen()) return;
    // The pixel under the pointer, whatever the scale.
    const QPointF at = event->position() / m_scale;
    const QSize s = m_cache.size();
    emit picked(std::clamp(std::floor(at.x()), 0.0, double(s.width() - 1)),
                std::clamp(std::floor(at.y()), 0.0, double(s.height() - 1)));
}

void CalibrationPicture::wheelEvent(QWheelEvent* event) {
    // A standard wheel notch is 120. Smaller deltas round to 0 steps and ask nothing; each whole
    // step multiplies by 1.25, so two notches ask for 1.5625 and one back for 0.8.
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0) emit zoomAsked(std::pow(1.25, steps));
    // Accepted so that the scroll area does not also scroll on the wheel.
    event->accept();
}

// --- Dialog -------------------------------------------------------------------------------------

CalibrationDialog::CalibrationDialog(MapList& maps, QWidget* parent)
    : QDialog(parent), m_maps(maps) {
    setObjectName("CalibrationDialog");
    setWindowTitle(QStringLiteral("Calibration"));
    resize(1100, 700);
    auto* outer = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    outer->addWidget(tabs);
    auto* page = new QWidget(tabs);
    tabs->addTab(page, QStringLiteral("Calibration "));
    auto* row = new QHBoxLayout(page);

    // With widgetResizable off, the picture keeps the size setScale gives it and the scroll area
    // scrolls over it.
    m_scroll = new QScrollArea(page);
    m_picture = new CalibrationPicture;
    m_scroll->setWidget(m_picture);
    m_scroll->setWidgetResizable(false);
    m_scroll->setMinimumSize(300, 300);
    row->addWidget(m_scroll, 1);
    // A click goes through takePixel, which checks the bounds again before the calibration takes
    // it.
    connect(m_picture, &CalibrationPicture::picked, this, [this](double x, double y) {
        takePixel({x, y});
    });
    connect(m_picture, &CalibrationPicture::zoomAsked, this, &CalibrationDialog::zoom);

    // The points keep a narrow column; the picture takes the rest of the dialog.
    auto* sidePanel = new QWidget(page);
    sidePanel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* side = new QVBoxLayout(sidePanel);
    side->setContentsMargins(0, 0, 0, 0);
    row->addWidget(sidePanel);
    m_mapLabel = new QLabel(page);
    m_mapLabel->setObjectName("CalibrationMap");
    m_mapLabel->setWordWrap(true);
    side->addWidget(m_mapLabel);
    auto* grid = new QGridLayout;
    side->addLayout(grid);
    const char* headers[] = {"Point", "X", "Y", "Latitude", "Longitude"};
    for (int i = 0; i < 5; ++i) grid->addWidget(new QLabel(QString::fromLatin1(headers[i])), 0, i);
    int line = 1;
    for (CalibrationCorner c : kCalibrationCorners) {
        // One row of widgets per corner, at the corner's index.
        Row& r = m_rows[index(c)];
        r.pick = new QRadioButton(QString::fromLatin1(cornerCaption(c)), page);
        grid->addWidget(r.pick, line, 0);
        // toggled also fires for the button being turned off; only the one turned on changes the
        // corner being picked.
        connect(r.pick, &QRadioButton::toggled, this, [this, c](bool on) {
            if (!on || !m_calibration) return;
            m_calibration->setPicking(c);
            m_picture->update();
        });
        // Pointers to the row's members let one loop create and store both r.x and r.y.
        QDoubleSpinBox** boxes[] = {&r.x, &r.y};
        for (int k = 0; k < 2; ++k) {
            auto* box = new QDoubleSpinBox(page);
            // With keyboard tracking off, valueChanged fires when a value is confirmed rather than
            // on each keystroke.
            box->setRange(-1e6, 1e6);
            box->setDecimals(1);
            box->setKeyboardTracking(false);
            box->setMaximumWidth(95);
            grid->addWidget(box, line, 1 + k);
            connect(box, &QDoubleSpinBox::valueChanged, this, [this, c] { pixelEdited(c); });
            *boxes[k] = box;
        }
        // A corner gets a latitude box, a longitude box, both or neither, as cornerHasLatitude and
        // cornerHasLongitude say. Missing boxes stay null, which is why every use checks r.lat and
        // r.lon.
        for (bool latitude : {true, false}) {
            if (!(latitude ? cornerHasLatitude(c) : cornerHasLongitude(c))) continue;
            auto* edit = new QLineEdit(page);
            edit->setMinimumWidth(105);
            edit->setPlaceholderText(latitude ? QStringLiteral("47 08.44 N")
                                              : QStringLiteral("9 30.49 E"));
            grid->addWidget(edit, line, latitude ? 3 : 4);
            connect(edit, &QLineEdit::editingFinished, this,
                    [this, c, latitude] { coordinateEdited(c, latitude); });
            (latitude ? r.lat : r.lon) = edit;
        }
        ++line;
    }
    auto* hint = new QLabel(
        QStringLiteral("Click the picture, here or on the map, to take the pixel of the chosen "
                       "point; the next point is chosen then. Type the coordinates in degrees "
                       "(47.1408, 47 08.45 N or 47 8 27 N). On a turned scan, bottom middle may "
                       "lie anywhere on the south line."),
        page);
    hint->setWordWrap(true);
    side->addWidget(hint);
    m_problem = new QLabel(page);
    m_problem->setObjectName("CalibrationProblem");
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #b00000"));
    side->addWidget(m_problem);
    side->addStretch(1);
    auto* zoomRow = new QHBoxLayout;
    auto* fit = new QPushButton(QStringLiteral("Fit"), page);
    auto* actual = new QPushButton(QStringLiteral("1:1"), page);
    zoomRow->addWidget(fit);
    zoomRow->addWidget(actual);
    side->addLayout(zoomRow);
    connect(fit, &QPushButton::clicked, this, &CalibrationDialog::fitPicture);
    // A factor of 1/scale lands on scale 1, for example 4 from 0.25. zoom's lower bound min(fit,1)
    // never excludes 1, so this always reaches 1:1.
    connect(actual, &QPushButton::clicked, this, [this] { zoom(1 / m_picture->scale()); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setObjectName("CalibrationSave");
    auto* closeButton = new QPushButton(QStringLiteral("Close"), this);
    buttons->addWidget(m_save);
    buttons->addWidget(closeButton);
    outer->addLayout(buttons);
    connect(m_save, &QPushButton::clicked, this, &CalibrationDialog::save);
    connect(closeButton, &QPushButton::clicked, this, &CalibrationDialog::reject);
    showMap(m_maps.current());
}

CalibrationDialog::~CalibrationDialog() = default;

// The picture is detached before the calibration is reset, so it can never paint through a pointer
// to a freed calibration.
void CalibrationDialog::showMap(int index) {
    m_picture->setPoints(nullptr);
    m_calibration.reset();
    m_index = index;
    // Entry 1 is the world map, which has no calibration here, so only entries 2..count can be
    // edited; all fields and Save are disabled otherwise.
    const bool picture = index > MapList::kWorldMap && index <= m_maps.count();
    for (Row& r : m_rows)
        for (QWidget* w : std::initializer_list<QWidget*>{r.pick, r.x, r.y, r.lat, r.lon})
            if (w) w->setEnabled(picture);
    m_save->setEnabled(picture);
    if (!picture) {
        m_picture->close();
        m_mapLabel->setText(QStringLiteral("Choose a picture map in the list of the Maps tab."));
        m_problem->clear();
        return;
    }
    const MapRecord& map = m_maps.record(index);
    // Edits stay in this copy until save writes it into the list.
    m_calibration = std::make_unique<MapCalibration>(map);
    m_mapLabel->setText(core::toQt(map.alias));
    // When the picture cannot be opened, the label adds the cache's error, but the fields are
    // still shown for editing.
    if (!m_picture->open(map.file))
        m_mapLabel->setText(core::toQt(map.alias) + QStringLiteral("\n") +
                            QString::fromStdString(m_picture->lastError()));
    m_picture->setPoints(m_calibration.get());
    fitPicture();
    showPoints();
}

// The fields from the calibration being edited (without echoing into it).
void CalibrationDialog::showPoints() {
    if (!m_calibration) return;
    for (CalibrationCorner c : kCalibrationCorners) {
        Row& r = m_rows[index(c)];
        // Setting the values would otherwise fire toggled and valueChanged and call back into
        // pixelEdited. The line edits need no blocker because setText does not emit
        // editingFinished.
        const QSignalBlocker blockPick(r.pick), blockX(r.x), blockY(r.y);
        r.pick->setChecked(c == m_calibration->picking());
        const PixelPoint p = m_calibration->pixel(c);
        r.x->setValue(p.x);
        r.y->setValue(p.y);
        if (r.lat) {
            r.lat->setText(coordinateText(m_calibration->latitude(c)));
            // Clears the red marking that takeCoordinate puts on a rejected box.
            r.lat->setStyleSheet({});
        }
        if (r.lon) {
            r.lon->setText(coordinateText(m_calibration->longitude(c)));
            r.lon->setStyleSheet({});
        }
    }
    const std::string problem = m_calibration->problem();
    m_problem->setText(problem.empty() ? QString()
                                       : QStringLiteral("Not placed on the map yet: ") +
                                             QString::fromStdString(problem) + '.');
    m_picture->update();
    // Lets other views of the calibration redraw.
    emit pointsChanged();
}

void CalibrationDialog::pixelEdited(CalibrationCorner c) {
    if (!m_calibration) return;
    const Row& r = m_rows[index(c)];
    // Both boxes are read, so a change to either one sets the whole pixel.
    m_calibration->setPixel(c, {r.x->value(), r.y->value()});
    showPoints();
}

// Callers must make sure m_calibration is set. On false, the calibration keeps its earlier value
// and the box keeps the rejected text.
bool CalibrationDialog::takeCoordinate(CalibrationCorner c, bool latitude) {
    QLineEdit* edit = latitude ? m_rows[index(c)].lat : m_rows[index(c)].lon;
    const std::string text = core::fromQt(edit->text());
    if (latitude ? m_calibration->setLatitude(c, text) : m_calibration->setLongitude(c, text))
        return true;
    // The value stays as it was; the box keeps what was typed, marked.
    edit->setStyleSheet(QStringLiteral("background: #ffd0d0"));
    m_problem->setText(QStringLiteral("Not a ") +
                       (latitude ? QStringLiteral("latitude: ") : QStringLiteral("longitude: ")) +
                       edit->text());
    return false;
}

void CalibrationDialog::coordinateEdited(CalibrationCorner c, bool latitude) {
    if (m_calibration && takeCoordinate(c, latitude)) showPoints();
}

bool CalibrationDialog::takePixel(PixelPoint pixel) {
    const QSize s = m_picture->pictureSize();
    // Floored and checked against the picture, so a pixel outside it is refused; for a 500×300
    // picture, x = 500 is already outside.
    const double x = std::floor(pixel.x), y = std::floor(pixel.y);
    if (!m_calibration || !(x >= 0 && y >= 0 && x < s.width() && y < s.height())) return false;
    m_calibration->pick({x, y});
    showPoints();
    return true;
}

// The list may have been read anew since showMap and shifted the indexes, so the map is found
// again by name when its old entry no longer matches. Returns 0 when the map is no longer listed.
int CalibrationDialog::listedIndex() const {
    if (!m_calibration) return 0;
    if (m_maps.record(m_index).name == m_calibration->mapName()) return m_index;
    return m_maps.indexOf(m_calibration->mapName());
}

bool CalibrationDialog::hasUnsavedEdits() const {
    const int index = listedIndex();
    // Nothing to save for the world map or for a map no longer listed.
    if (!m_calibration || index <= MapList::kWorldMap) return false;
    if (!m_calibration->sameAs(m_maps.record(index))) return true;
    // Typed, not yet confirmed.
    for (CalibrationCorner c : kCalibrationCorners) {
        const Row& r = m_rows[CalibrationDialog::index(c)];
        if (r.lat && r.lat->text() != coordinateText(m_calibration->latitude(c))) return true;
        if (r.lon && r.lon->text() != coordinateText(m_calibration->longitude(c))) return true;
    }
    return false;
}

bool CalibrationDialog::settleEdits() {
    if (!hasUnsavedEdits()) return true;
    const int index = listedIndex();
    const std::string question =
        "The calibration of \"" + m_maps.record(index).alias + "\" has changes that are not saved.";
    // Save writes the edits, discard rebuilds the calibration from the saved record, and cancel
    // returns false so the dialog stays open.
    switch (core::prompts().show(question, "Calibration", core::PromptButtons::SaveDiscardCancel,
                                 core::PromptIcon::Question)) {
    case core::PromptAnswer::Yes:
        return save();
    case core::PromptAnswer::No:
        showMap(index);
        return true;
    default:
        return false;
    }
}

// Covers the Close button and Escape: the dialog closes only once the edits are settled.
void CalibrationDialog::reject() {
    if (settleEdits()) QDialog::reject();
}

bool CalibrationDialog::save() {
    if (!m_calibration) return false;
    // Typed text that was not yet confirmed counts; a box that holds no coordinate stops the
    // save, so that nothing is written other than what the boxes show.
    for (CalibrationCorner c : kCalibrationCorners) {
        const Row& r = m_rows[index(c)];
        // Each box is taken even if it was not edited. The first box that fails is marked and
        // stops the save.
        if ((r.lat && !takeCoordinate(c, true)) || (r.lon && !takeCoordinate(c, false)))
            return false;
    }
    // Found again by name, so the write goes to the entry now holding this map.
    m_index = listedIndex();
    if (!m_maps.saveCalibration(m_index, *m_calibration)) {
        m_problem->setText(QStringLiteral("Cannot write ") +
                           QString::fromStdString(m_maps.listFile()));
        return false;
    }
    showPoints();
    emit saved(m_index);
    return true;
}

void CalibrationDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The viewport has its final size only once the dialog is shown, so the picture is fitted
    // again here.
    fitPicture();
}

void CalibrationDialog::fitPicture() {
    const QSize s = m_picture->pictureSize();
    if (s.isEmpty()) return;
    // The smaller ratio makes the whole picture visible. For example, an 800×600 viewport and a
    // 4000×2000 picture give min(0.2, 0.3) = 0.2.
    const QSize area = m_scroll->viewport()->size();
    m_picture->setScale(
        std::min(double(area.width()) / s.width(), double(area.height()) / s.height()));
}

// Zooms about the middle of the visible part.
void CalibrationDialog::zoom(double factor) {
    const QSize s = m_picture->pictureSize();
    if (s.isEmpty()) return;
    const QSize area = m_scroll->viewport()->size();
    const double fit =
        std::min(double(area.width()) / s.width(), double(area.height()) / s.height());
    const double old = m_picture->scale();
    // The scale stays between min(fit,1) and 8. A picture smaller than the viewport can thus not
    // be shrunk below 1:1.
    const double scale = std::clamp(old * factor, std::min(fit, 1.0), kMaxScale);
    QScrollBar* h = m_scroll->horizontalScrollBar();
    QScrollBar* v = m_scroll->verticalScrollBar();
    // The picture point at the middle of the viewport is found before rescaling and scrolled back
    // to the middle afterwards. For example, at old scale 1 with h at 200 and width 800, cx is
    // 600; at scale 2, h becomes 1200 − 400 = 800.
    const double cx = (h->value() + area.width() / 2.0) / old;
    const double cy = (v->value() + area.height() / 2.0) / old;
    m_picture->setScale(scale);
    h->setValue(static_cast<int>(cx * scale - area.width() / 2.0));
    v->setValue(static_cast<int>(cy * scale - area.height() / 2.0));
}

} // namespace ortavis::map::ui
