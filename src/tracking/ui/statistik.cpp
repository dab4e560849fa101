/*
 * Builds the statistics window from a fixed table of frames and rows, then keeps it filled from
 * the trip record and the monthly day files. The constructor makes one group box per frame, with a
 * caption label and one or two StatValueLabel per row, keyed in maps by their numbers. It wires
 * the view buttons, the check boxes and a one-minute timer to Datenerzeugen. Beschriftung must run
 * before the first Datenerzeugen, because Wertelesen reads the caption of label 6 and the graph
 * reads the templates in m_texts. Datenerzeugen reads the summary, retitles the window, refills
 * the labels and hands a new StatGraph to StatPicture, which renders it on every paint and asks it
 * for tool tips.
 */
#include "tracking/ui/statistik.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "base/app_state.h"
#include "base/clock.h"
#include "base/ini_file.h"
#include "base/qt_text.h"
#include "core/language.h"
#include "core/language_file.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "gps/formats.h"
#include "map/drawing/graphics.h"
#include "tracking/trip_statistics.h"

namespace ortavis::tracking {

namespace {

// Twips to pixels at 15 per pixel: the minimum size of 9750 x 7515 twips becomes 650 x 501 pixels.
constexpr int kTwipsPerPixel = 15;

// One row of a frame: the caption label, the value label and the value label of its "when".
struct Row {
    // Key of m_captions and of the language text; it need not equal value, e.g. the acceleration
    // row with caption 42 shows values 43 and 44.
    int caption;
    // Slot of the record and key of m_values; valueLabelText reads this slot, and a double click
    // on the label clears it.
    int value;
    int when; // -1 none
};
struct Frame {
    // Also the key of m_frames; the position of the frame in the list, not this number, sets its
    // grid cell.
    int number; // texts from key 60 + number
    const char* design;
    std::vector<Row> rows;
};

// Built once, on first call. The order places the frames: the first three fill row 0, the last two
// fill columns 0 and 1 of row 1, and column 2 of row 1 is left for "Aktuell".
const std::vector<Frame>& frames() {
    static const std::vector<Frame> kFrames = {
        {0,
         "Strecke",
         {{5, 5, -1}, {6, 6, -1}, {7, 7, -1}, {8, 8, -1}, {10, 10, 11}, {14, 14, 15}}},
        {1, "Fahrzeit", {{16, 16, -1}, {17, 17, -1}, {18, 18, -1}, {12, 12, 13}, {19, 19, -1}}},
        {2, "Standzeit", {{22, 22, -1}, {23, 23, -1}, {24, 24, -1}, {21, 21, -1}}},
        {3,
         "Geschwindigkeit und H\xF6he",
         {{25, 25, -1}, {26, 26, 27}, {31, 31, -1}, {32, 32, -1}, {33, 33, -1}, {34, 34, -1}}},
        {4,
         "Beschleunigung",
         {{41, 41, 42}, {42, 43, 44}, {43, 45, 46}, {44, 47, 48}, {45, 49, 50}}},
    };
    return kFrames;
}

// The captions of the window as designed (German); the language file's section "Statistic"
// renames them.
const char* designCaption(int i) {
    // Captions 41 to 45 are written with kmh; Beschriftung swaps in mph under the miles setting.
    // An unknown number gives an empty design text, so the label shows only what the language file
    // has.
    switch (i) {
    case 5:
        return "Gesamt";
    case 6:
    case 16:
    case 22:
        return "t\xE4glich";
    case 7:
    case 17:
    case 23:
        return "monatlich";
    case 8:
    case 18:
    case 24:
        return "j\xE4hrlich";
    case 10:
    case 12:
        return "ohne Halt";
    case 14:
        return "bester Tag";
    case 19:
    case 21:
    case 34:
        return "heute";
    case 25:
        return "Durchschnitt";
    case 26:
        // The literal is split because a hex escape takes every following hex digit, so
        // "\xF6chste" would read the c as part of the escape.
        return "h\xF6"
               "chste";
    case 31:
        return "h\xF6"
               "chster Punkt";
    case 32:
        return "Mittel";
    case 33:
        return "tiefster Punkt";
    case 41:
        return "0-50 kmh";
    case 42:
        return "0-100 kmh";
    case 43:
        return "50-100 kmh";
    case 44:
        return "80-120 kmh";
    case 45:
        return "100-130 kmh";
    default:
        return "";
    }
}

} // namespace

// --- StatValueLabel
// -------------------------------------------------------------------------------

StatValueLabel::StatValueLabel(int index, QWidget* parent) : QLabel(parent), m_index(index) {
    // The object name carries the same index as the record slot, e.g. label 26 is "Wert 26".
    setObjectName(QString("Wert %1").arg(index));
}

void StatValueLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    // The index tells Statistik::clearValue which slot to empty; the base class still gets the
    // event.
    emit doubleClicked(m_index);
    QLabel::mouseDoubleClickEvent(event);
}

// --- StatPicture
// ----------------------------------------------------------------------------------

StatPicture::StatPicture(QWidget* parent) : QWidget(parent) {
    setObjectName("StatPic");
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void StatPicture::setGraph(std::shared_ptr<const StatGraph> graph) {
    m_graph = std::move(graph);
    update();
}

QImage StatPicture::render() const {
    // A fresh image at the widget's current size on each call. Without a graph, or when the
    // drawing surface cannot be made from the image, it stays plain white.
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    if (m_graph) {
        map::cGraphics g;
        if (g.CreateFromDevice(&image) == map::kOk) {
            g.SetQuality(core::app().graphicsMode);
            m_graph->draw(g, width(), height());
        }
    }
    return image;
}

void StatPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The whole graph is drawn again on every paint, whatever region needs it.
    painter.drawImage(0, 0, render());
}

QString StatPicture::toolTipAt(QPoint p) const {
    // The graph finds the entry under x and y using the picture width; an empty text means there
    // is nothing to show there.
    return m_graph ? core::toQt(m_graph->toolTip(p.x(), p.y(), width())) : QString();
}

bool StatPicture::event(QEvent* event) {
    // Tool tips are answered here. Returning true keeps the base class from showing its own, and
    // an empty text hides a tip that is still open.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = toolTipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

// --- Statistik
// ------------------------------------------------------------------------------------

Statistik::Statistik(TripStatistics& statistics, QWidget* parent)
    : QWidget(parent, Qt::Window), m_statistics(statistics) {
    setObjectName("Statistik");
    // Qt deletes the window once it is closed, so a pointer kept to it is stale after Close.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(9750 / kTwipsPerPixel, 7515 / kTwipsPerPixel);

    auto* top = new QVBoxLayout(this);
    m_graphFrame = new QGroupBox(this);
    auto* graphLayout = new QVBoxLayout(m_graphFrame);
    m_picture = new StatPicture(m_graphFrame);
    m_picture->setMinimumHeight(120);
    graphLayout->addWidget(m_picture, 1);
    auto* options = new QHBoxLayout;
    m_days7 = new QRadioButton(m_graphFrame);
    m_days14 = new QRadioButton(m_graphFrame);
    m_days30 = new QRadioButton(m_graphFrame);
    m_months12 = new QRadioButton(m_graphFrame);
    m_bars = new QCheckBox(m_graphFrame);
    m_wholePeriod = new QCheckBox(m_graphFrame);
    // The defaults match the fallbacks: view() returns Days14 when no other button is checked.
    m_days14->setChecked(true);
    m_bars->setChecked(true);
    for (QWidget* w : std::initializer_list<QWidget*>{m_days7, m_days14, m_days30, m_months12,
                                                      m_bars, m_wholePeriod})
        options->addWidget(w);
    options->addStretch();
    graphLayout->addLayout(options);
    top->addWidget(m_graphFrame, 1);

    auto* grid = new QGridLayout;
    int column = 0;
    for (const Frame& f : frames()) {
        auto* box = new QGroupBox(this);
        m_frames[f.number] = box;
        auto* rows = new QGridLayout(box);
        int r = 0;
        for (const Row& row : f.rows) {
            auto* caption = new QLabel(box);
            caption->setObjectName(QString("Label %1").arg(row.caption));
            m_captions[row.caption] = caption;
            rows->addWidget(caption, r, 0);
            // Each row gets a value label in column 1 and, unless when is -1, a second one in
            // column 2. Both report their own index to clearValue.
            for (int index : {row.value, row.when}) {
                if (index < 0) continue;
                auto* value = new StatValueLabel(index, box);
                connect(value, &StatValueLabel::doubleClicked, this, &Statistik::clearValue);
                m_values[index] = value;
                rows->addWidget(value, r, index == row.value ? 1 : 2);
            }
            ++r;
        }
        // The empty row after the last one takes the spare height, which keeps the rows at the
        // top.
        rows->setRowStretch(r, 1);
        // Frames 0 to 2 fill row 0. Frames 3 and 4 go to row 1, columns 0 and 1; e.g. the speed
        // frame, fourth in the list, lands in row 1, column 0.
        grid->addWidget(box, column < 3 ? 0 : 1, column < 3 ? column : column - 3);
        ++column;
    }
    // "Aktuell": the current non-stop run and the day.
    auto* now = new QGroupBox(this);
    auto* nowRows = new QVBoxLayout(now);
    m_labNow = new QLabel(now);
    m_labNow->setObjectName("LabNow");
    m_nonStopDistance = new QLabel(now);
    m_nonStopDistance->setObjectName("Stkm");
    m_nonStopTime = new QLabel(now);
    m_nonStopTime->setObjectName("StZeit");
    m_dayDistance = new QLabel(now);
    m_dayDistance->setObjectName("StTag");
    for (QLabel* l : {m_labNow, m_nonStopDistance, m_nonStopTime, m_dayDistance})
        nowRows->addWidget(l);
    nowRows->addStretch();
    // The one cell the five frames leave free.
    grid->addWidget(now, 1, 2);
    top->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    m_reset = new QPushButton(this);
    m_close = new QPushButton(this);
    buttons->addWidget(m_reset);
    buttons->addStretch();
    buttons->addWidget(m_close);
    top->addLayout(buttons);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_reset, &QPushButton::clicked, this, &Statistik::resetCommand);
    // Switching buttons fires toggled twice, off for the old one and on for the new one. Only the
    // "on" refreshes, so a switch redraws once. The check boxes refresh on both changes.
    for (QRadioButton* b : {m_days7, m_days14, m_days30, m_months12})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on) Datenerzeugen();
        });
    for (QCheckBox* b : {m_bars, m_wholePeriod})
        connect(b, &QCheckBox::toggled, this, &Statistik::Datenerzeugen);

    // Must run before Datenerzeugen: Wertelesen takes the daily caption from label 6, and the
    // templates in m_texts are set here.
    Beschriftung();
    // 60000 ms, so the figures and the "Aktuell" labels are read again once a minute.
    m_timer1.setInterval(60000);
    connect(&m_timer1, &QTimer::timeout, this, &Statistik::Datenerzeugen);
    m_timer1.start();
    resize(minimumSize());
    Datenerzeugen();
}

QString Statistik::statisticText(int key, const QString& design) const {
    // Section "Statistic" of the standard language file; when the key is missing, the German
    // design text is used.
    const std::string text = core::IniRead(core::standardLanguageFile(), "Statistic",
                                           std::to_string(key), core::fromQt(design));
    return core::toQt(text);
}

void Statistik::Beschriftung() {
    const bool miles = core::settings().checkOn(check::kMiles);
    for (auto& [i, label] : m_captions) {
        // In miles the acceleration captions read keys 51 to 55; e.g. caption 43 reads key 53 with
        // the design "50-100 mph".
        const int key = miles && i >= 41 && i <= 45 ? i + 10 : i;
        QString design = core::toQt(designCaption(i));
        if (miles && i >= 41 && i <= 45) design.replace("kmh", "mph");
        label->setText(statisticText(key, design));
    }
    for (const Frame& f : frames())
        m_frames[f.number]->setTitle(statisticText(60 + f.number, core::toQt(f.design)));
    m_days7->setText(statisticText(70, "7 Tage"));
    m_days14->setText(statisticText(71, "14 Tage"));
    m_days30->setText(statisticText(72, "30 Tage"));
    m_months12->setText(statisticText(73, "12 Monate"));
    m_bars->setText(statisticText(75, "Balkengrafik"));
    m_wholePeriod->setText(statisticText(2, "Statistik auf die Gesamtzeit berechnen"));
    m_labNow->setText(statisticText(3, "Aktuell"));
    m_baseCaption = statisticText(1, "Statistik");
    setWindowTitle(m_baseCaption);
    // Kept in m_texts, which every StatGraph receives; the # markers are left unfilled here.
    m_texts.monthsTemplate = core::fromQt(statisticText(80, "#1 - #2 / #3 Monate - #4"));
    m_texts.daysTemplate = core::fromQt(statisticText(81, "#1 - #2 / #4 Tage"));
    const core::LanguageTable& lang = core::language();
    // The shared button texts of the language table, or the German ones when those are empty; &
    // marks the access key.
    m_close->setText(core::toQt(lang.button(4).empty() ? "&Schliessen" : lang.button(4)));
    m_reset->setText(core::toQt(lang.button(13).empty() ? "&Reset" : lang.button(13)));
}

StatView Statistik::view() const {
    if (m_days7->isChecked()) return StatView::Days7;
    if (m_days30->isChecked()) return StatView::Days30;
    if (m_months12->isChecked()) return StatView::Months12;
    return StatView::Days14;
}

// If the button is already checked, setChecked emits no toggled signal, so refresh directly.
// Otherwise the toggled signal does it, and either way there is one refresh. setBars and
// setWholePeriod follow the same rule.
void Statistik::setView(StatView v) {
    QRadioButton* b = v == StatView::Days7      ? m_days7
                      : v == StatView::Days30   ? m_days30
                      : v == StatView::Months12 ? m_months12
                                                : m_days14;
    if (b->isChecked())
        Datenerzeugen();
    else
        b->setChecked(true);
}

void Statistik::setBars(bool bars) {
    if (m_bars->isChecked() == bars)
        Datenerzeugen();
    else
        m_bars->setChecked(bars);
}

void Statistik::setWholePeriod(bool whole) {
    if (m_wholePeriod->isChecked() == whole)
        Datenerzeugen();
    else
        m_wholePeriod->setChecked(whole);
}

void Statistik::Datenerzeugen() {
    // Today as the local calendar day of the clock's date value; StatLesen reads the day files up
    // to it together with the current record.
    const DayNumber today = dayOf(gps::localDateTimeDays(core::clock().now()));
    m_summary = StatLesen(TripStatistics::folder(), today, m_statistics.werte(),
                          m_wholePeriod->isChecked());
    // The caption names the period and its days.
    if (core::app().embedded) {
        setWindowTitle(core::toQt(core::app().programName));
    } else if (m_summary.dayCount > 0) {
        setWindowTitle(m_baseCaption + " " +
                       core::toQt(shortDateOf(m_summary.days.front().date) + " - " +
                                  shortDateOf(m_summary.days.back().date) + " / " +
                                  gps::FillTemplate(core::language().speakMessages(16),
                                                    std::to_string(m_summary.dayCount))));
    }
    // Wertelesen runs first because it sets the units and the daily caption in m_texts, which
    // StatGraph then copies.
    Wertelesen();
    StatGrafik();
}

void Statistik::Wertelesen() {
    const bool miles = core::settings().checkOn(check::kMiles);
    const core::LanguageTable& lang = core::language();
    m_texts.distanceUnit = lang.text(miles ? 38 : 39);
    m_texts.speedUnit = lang.text(miles ? 8 : 9);
    m_texts.dailyCaption = core::fromQt(m_captions[6]->text());
    const std::string file = core::standardLanguageFile();
    // Each value label's format is key 100 plus its index, e.g. key 126 for value 26, with an
    // empty default.
    auto format = [&](int key) {
        return core::IniRead(file, "Statistic", std::to_string(key), "");
    };
    std::string n;
    for (auto& [i, label] : m_values)
        label->setText(
            core::toQt(valueLabelText(i, m_statistics.werte(), format(100 + i), m_texts, n)));
    // The three "Aktuell" labels use keys 102 to 104. Only the non-stop time is formatted as a
    // duration in days, and the units are filled into the template afterwards.
    auto current = [&](QLabel* label, int key, double value, bool isTime) {
        label->setText(core::toQt(gps::FillTemplate(formatStatValue(value, isTime, format(key)),
                                                    m_texts.distanceUnit, m_texts.speedUnit)));
    };
    current(m_nonStopDistance, 102, m_statistics.nonStopDistance(), false);
    current(m_nonStopTime, 103, m_statistics.nonStopDays(), true);
    current(m_dayDistance, 104, m_statistics.dayDistance(), false);
}

void Statistik::StatGrafik() {
    auto graph = std::make_shared<StatGraph>(m_summary, view(), m_bars->isChecked(), m_texts);
    m_graphFrame->setTitle(core::toQt(graph->caption()));
    m_picture->setGraph(std::move(graph));
}

// Empties the slot in the record and the label text at once; the next refresh writes the label
// again from the record.
void Statistik::clearValue(int index) {
    auto clear = [this](int i) {
        m_statistics.werte().clear(i);
        if (auto it = m_values.find(i); it != m_values.end()) it->second->clear();
    };
    clear(index);
    // Some values have a partner slot that is cleared with them: e.g. clearing 41 also clears 42,
    // clearing 26 also clears 27, and clearing 10 also clears 11.
    if (index > 40 || index == 26 || (index >= 10 && index <= 14)) clear(index + 1);
}

void Statistik::resetCommand() {
    // Reset empties the record and archives the day files; the refresh then shows the empty state
    // without waiting for the timer.
    m_statistics.Reset();
    Datenerzeugen();
}

QString Statistik::valueText(int index) const {
    // find, not operator[], so an unknown index gives an empty text and adds no entry to the map.
    auto it = m_values.find(index);
    return it != m_values.end() ? it->second->text() : QString();
}

QString Statistik::captionText(int index) const {
    auto it = m_captions.find(index);
    return it != m_captions.end() ? it->second->text() : QString();
}

QString Statistik::graphCaption() const {
    return m_graphFrame->title();
}

StatValueLabel* Statistik::valueLabel(int index) const {
    auto it = m_values.find(index);
    // nullptr for an index with no label.
    return it != m_values.end() ? it->second : nullptr;
}

} // namespace ortavis::tracking
