/*
 * Builds and runs the settings dialog as a view over SettingsDialogModel. The constructor loads
 * the model, creates tab pages of framed controls from the frame and layout tables, then calls
 * refresh(). Each user edit writes into the model and calls refresh() again, which copies values,
 * visibility and enabled state from the model back into every control. The control maps, filled by
 * build(), are what refresh(), the event filter and the save path use to find controls by index.
 * OK and apply check the model, save the values and apply them, while also entering and leaving
 * the main window's embedded view around those steps.
 */
#include "dialogs/ui/feinst.h"

#include <filesystem>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "base/app_state.h"
#include "base/debug_log.h"
#include "base/qt_text.h"
#include "core/language.h"
#include "core/language_file.h"
#include "core/prompts.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "core/settings_store.h"
#include "gps/formats.h"
#include "gps/gps_state.h"
#include "touch/ui/finger_sizing.h"

namespace ortavis::dialogs {

using core::fromQt;
using core::toQt;

namespace {

// Holds the last tab shown across dialog instances; it is updated on each tab change and on close,
// and used when the next dialog opens.
int g_lastTab = 0;
constexpr int kDimmingTestMs = 3000;

// Unpacks a colour stored with red in the low byte, e.g. 0x00FF0000 becomes blue (0, 0, 255).
QColor fromBgr(std::uint32_t bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// A path as the settings store it: relative names below AppDir count from there.
bool fileExists(const std::string& name) {
    // An empty name counts as missing, so an unset file box is never reported as found.
    if (name.empty()) return false;
    // The error_code overload of exists() reports failures as false instead of throwing.
    std::error_code ec;
    // Relative names are looked up below the application's Design folder; a name starting with '/'
    // is used as it is.
    const std::string path = name.front() == '/' ? name : core::appPath("\\Design\\" + name);
    // The name is tried as given first, then the resolved path; both are converted from cp1252
    // before the file system sees them.
    return std::filesystem::exists(core::cp1252ToUtf8(name), ec) ||
           std::filesystem::exists(core::cp1252ToUtf8(path), ec);
}

// The night dimming shown for a moment: a black layer over the whole screen that lets every
// click through and never takes the focus.
void showDimmingLayer(int strength) {
    auto* layer =
        new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                 Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
    layer->setAttribute(Qt::WA_ShowWithoutActivating);
    layer->setAttribute(Qt::WA_TransparentForMouseEvents);
    layer->setAttribute(Qt::WA_DeleteOnClose);
    layer->setObjectName("Dimming");
    layer->setStyleSheet("background: black;");
    // Maps the strength 0–255 onto opacity, e.g. 210 gives about 0.82; values out of range are
    // clamped first.
    layer->setWindowOpacity(std::clamp(strength, 0, 255) / 255.0);
    if (QScreen* screen = QGuiApplication::primaryScreen()) layer->setGeometry(screen->geometry());
    layer->show();
    // The layer closes itself after three seconds, and WA_DeleteOnClose then frees it, so nothing
    // keeps a pointer to it.
    QTimer::singleShot(kDimmingTestMs, layer, &QWidget::close);
}

} // namespace

// Runs its callback on mouse release only while enabled, which lets a disabled colour row ignore
// clicks.
class ClickLabel : public QLabel {
public:
    ClickLabel(std::function<void()> clicked, QWidget* parent)
        : QLabel(parent), m_clicked(std::move(clicked)) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        if (isEnabled() && m_clicked) m_clicked();
    }

private:
    std::function<void()> m_clicked;
};

// The dialog deletes itself on close, so callers must not keep its pointer after closing.
FEinst::FEinst(QWidget* owner) : QDialog(owner) {
    setObjectName("FEinst");
    setAttribute(Qt::WA_DeleteOnClose);
    if (owner) setWindowIcon(owner->windowIcon());
    // The model gets the same existence check that saveAndApply uses for its missing-file report.
    m_model.setFileExists(fileExists);
    // The model calls this when it needs the user's acceptance; the return value is whatever the
    // prompt's acceptNotice yields.
    m_model.setAcceptanceQuestion([] {
        const core::LanguageTable& l = core::language();
        return core::prompts().acceptNotice(core::app().programName + " - " + l.messages(165),
                                            l.messages(82) + "\r\n\r\n" + l.messages(168),
                                            l.messages(164), l.button(2), l.button(3));
    });
    // The language file may be absent, in which case a null pointer reaches load(); damage is only
    // logged, never refused.
    auto lng = core::cachedIniFile(core::standardLanguageFile());
    if (lng && lng->damage().any())
        core::debugCheckpoint(" / Settings dialog: language file damaged");
    m_model.load(core::settings(), core::language(), lng.get(), core::readWertLimits());
    // build() must run before refresh(), because refresh() walks the control maps that build()
    // fills.
    build();
    refresh();
    // Touch operation: controls a finger hits and pages that scroll by finger.
    touch::fitForFingers(this, core::settings().checkOn(check::kTouchscreen));
}

FEinst::~FEinst() = default;

int FEinst::lastTab() {
    return g_lastTab;
}
void FEinst::setLastTab(int tab) {
    g_lastTab = tab;
}

QScrollArea* FEinst::page(int tab) const {
    auto it = m_pages.find(tab);
    return it == m_pages.end() ? nullptr : it->second;
}

// Storing the callbacks immediately leaves the embedded view, so it stays left while the dialog is
// open.
void FEinst::setEmbeddedView(std::function<void()> leave, std::function<void()> back) {
    m_leaveEmbedded = std::move(leave);
    m_backToEmbedded = std::move(back);
    leaveEmbedded();
}

// ---- building ---------------------------------------------------------------------------------

void FEinst::build() {
    const core::LanguageTable& l = core::language();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->setSpacing(4);

    auto* middle = new QHBoxLayout;
    // Scroll buttons with no eliding keep each tab caption whole when the tabs do not fit.
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName("EinstTab");
    m_tabs->setUsesScrollButtons(true);
    m_tabs->tabBar()->setExpanding(false);
    m_tabs->setElideMode(Qt::ElideNone);
    middle->addWidget(m_tabs, 1);
    // This separate bar mirrors the model's scroll element and is not tied to any page's own
    // scroll area.
    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->setObjectName("VScroll");
    middle->addWidget(m_scroll);
    outer->addLayout(middle, 1);

    // Each tab gets one scroll area holding only the frames whose tab matches, in the order of
    // settingsFrames().
    for (int tab = 0; tab < kTabCount; ++tab) {
        auto* area = new QScrollArea;
        area->setObjectName(QString("Tab_%1").arg(tab));
        area->setWidgetResizable(true);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setFrameShape(QFrame::NoFrame);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(4, 4, 4, 4);
        for (const FrameInfo& f : settingsFrames()) {
            if (f.tab != tab) continue;
            auto* frame = new QGroupBox(toQt(m_model.frameCaption(f.number)), content);
            frame->setObjectName(QString("Frame_%1").arg(f.number));
            auto* grid = new QGridLayout(frame);
            grid->setContentsMargins(6, 4, 6, 4);
            grid->setVerticalSpacing(2);
            int cell = 0;
            // Controls are placed in the order of settingsLayout(), keeping only those of this
            // frame.
            for (const LayoutEntry& e : settingsLayout()) {
                if (e.frame != f.number) continue;
                QWidget* w = buildControl(e, frame);
                // Boxes with a text field take a whole row; flags fill two columns.
                if (e.kind == ControlKind::Wert) {
                    // A Wert row starts in column 0: e.g. after one check at cell 0, cell 1 is
                    // skipped, the row spans row 1, and cell becomes 4.
                    if (cell % 2) ++cell;
                    grid->addWidget(w, cell / 2, 0, 1, 2);
                    cell += 2;
                } else {
                    grid->addWidget(w, cell / 2, cell % 2);
                    ++cell;
                }
            }
            grid->setColumnStretch(0, 1);
            grid->setColumnStretch(1, 1);
            m_frames[f.number] = frame;
            column->addWidget(frame);
        }
        // The trailing stretch keeps the frames at the top of a page that is taller than its
        // content.
        column->addStretch(1);
        area->setWidget(content);
        m_pages[tab] = area;
        m_tabs->addTab(area, toQt(m_model.tabCaption(tab)));
    }

    m_help = new QLabel(this);
    m_help->setObjectName("THilfe");
    m_help->setWordWrap(true);
    // Reserves two text lines for the help text so the layout does not jump when help appears.
    m_help->setMinimumHeight(fontMetrics().lineSpacing() * 2 + 4);
    m_help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_help->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    outer->addWidget(m_help);

    auto* buttons = new QHBoxLayout;
    m_dimmingTest = new QPushButton("Test", this);
    m_dimmingTest->setObjectName("DunkelTest");
    connect(m_dimmingTest, &QPushButton::clicked, this, &FEinst::dimmingTest);
    buttons->addWidget(m_dimmingTest);
    buttons->addStretch(1);
    // Creates the buttons in the order 0, 5, 4, which the connects below bind to OK, apply and
    // close.
    for (int b : {0, 5, 4}) {
        auto* button = new QPushButton(toQt(l.button(b)), this);
        button->setObjectName(QString("Button_%1").arg(b));
        // With auto-default off, Enter is left to keyPressEvent and the event filter rather than
        // pressing a button.
        button->setAutoDefault(false);
        m_buttons[b] = button;
        buttons->addWidget(button);
    }
    outer->addLayout(buttons);
    connect(m_buttons[0], &QPushButton::clicked, this, [this] { ok(); });
    connect(m_buttons[5], &QPushButton::clicked, this, [this] { apply(); });
    connect(m_buttons[4], &QPushButton::clicked, this, &FEinst::closeWithoutSaving);

    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int value) {
        // bindScrollBar() sets the value during refresh(); this guard stops that from feeding back
        // into scrollTo().
        if (m_refreshing) return;
        // The bar runs from the maximum at the top to the minimum at the bottom.
        const auto& bar = m_model.scrollBar();
        // Inverts the bar value, e.g. with min 100 and max 0 a bar value of 70 scrolls the model
        // to 30.
        m_model.scrollTo(bar.min + bar.max - value);
        refresh();
    });
    connect(m_tabs, &QTabWidget::currentChanged, this, [](int tab) { g_lastTab = tab; });
    // The dialog filters its own events so the mouse wheel drives the model's scroll element.
    installEventFilter(this);
    setWindowTitle(toQt(m_model.dialogCaption()));
}

QWidget* FEinst::buildControl(const LayoutEntry& e, QWidget* parent) {
    const core::LanguageTable& l = core::language();
    // The view supplies the caption used at creation; refresh() later reads visibility and state
    // from the same view.
    const ControlView& v = m_model.view(e.kind, e.index);
    const int i = e.index;
    switch (e.kind) {
    case ControlKind::Check: {
        auto* box = new QCheckBox(toQt(v.caption), parent);
        box->setObjectName(QString("Check_%1").arg(i));
        // clicked fires only on user action, so refresh() calling setChecked never writes back
        // into the model.
        connect(box, &QCheckBox::clicked, this, [this, i](bool on) {
            m_model.setCheck(i, on);
            refresh();
        });
        box->installEventFilter(this);
        m_checks[i] = box;
        return box;
    }
    case ControlKind::Options: {
        auto* radio = new QRadioButton(toQt(v.caption), parent);
        radio->setObjectName(QString("Options_%1").arg(i));
        // Exclusive within its option group, not within the frame.
        radio->setAutoExclusive(false);
        connect(radio, &QRadioButton::clicked, this, [this, i] {
            m_model.selectOption(i);
            refresh();
        });
        radio->installEventFilter(this);
        m_options[i] = radio;
        return radio;
    }
    case ControlKind::Farb: {
        auto* row = new QWidget(parent);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        // Both the swatch and its caption open the colour choice for the same index.
        auto* colour = new ClickLabel([this, i] { chooseColour(i); }, row);
        colour->setObjectName(QString("Farb_%1").arg(i));
        colour->setFixedSize(fontMetrics().height() * 2, fontMetrics().height());
        colour->setAutoFillBackground(true);
        colour->setFrameShape(QFrame::Box);
        auto* caption = new ClickLabel([this, i] { chooseColour(i); }, row);
        caption->setObjectName(QString("Farbtext_%1").arg(i));
        caption->setText(toQt(v.caption));
        h->addWidget(colour);
        h->addWidget(caption, 1);
        m_farben[i] = colour;
        m_farbtexte[i] = caption;
        colour->installEventFilter(this);
        return row;
    }
    case ControlKind::Wert: {
        auto* row = new QWidget(parent);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(toQt(v.caption), row);
        label->setObjectName(QString("Label_%1").arg(i));
        auto* edit = new QLineEdit(row);
        edit->setObjectName(QString("Wert_%1").arg(i));
        edit->setMaxLength(static_cast<int>(core::kWertTextMax));
        // Password boxes hide their text; every kind other than Text and Password counts as a
        // number and gets a narrow box.
        if (core::wertKind(i) == core::WertKind::Password) edit->setEchoMode(QLineEdit::Password);
        const bool number = core::wertKind(i) != core::WertKind::Text &&
                            core::wertKind(i) != core::WertKind::Password;
        if (number) edit->setMaximumWidth(fontMetrics().horizontalAdvance("0000000000"));
        // textEdited, unlike textChanged, ignores the setText calls made by refresh().
        connect(edit, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            m_model.setWert(i, fromQt(text));
            refresh();
        });
        edit->installEventFilter(this);
        h->addWidget(label, number ? 1 : 0);
        h->addWidget(edit, number ? 0 : 1);
        if (e.choiceButton >= 0) {
            const int b = e.choiceButton;
            // Button numbers other than 23 and 24 show the caption of button 21.
            auto* choose = new QPushButton(toQt(l.button(b == 23 ? 23 : b == 24 ? 24 : 21)), row);
            choose->setObjectName(QString("Button_%1_%2").arg(b).arg(i));
            // The row's own index is dropped from the name for every choice button except a 23
            // button on a row other than 251.
            if (b != 23 || i == 251) choose->setObjectName(QString("Button_%1").arg(b));
            connect(choose, &QPushButton::clicked, this, [this, b, i] {
                // Focusing the row first lets the model tell which box a button 23 choice belongs
                // to.
                if (b == 23) m_model.focusWert(i);
                chooseFile(b);
            });
            h->addWidget(choose);
        }
        // Rows 222 to 225 get an extra button that picks a sound for that row.
        if (i >= 222 && i <= 225) {
            auto* sound = new QPushButton(toQt(l.button(22)), row);
            sound->setObjectName(QString("SSound_%1").arg(i));
            connect(sound, &QPushButton::clicked, this, [this, i] { chooseSound(i); });
            m_sounds[i] = sound;
            h->addWidget(sound);
        }
        m_werte[i] = edit;
        m_labels[i] = label;
        m_rows[i] = row;
        return row;
    }
    }
    // Reached only for a kind that the switch does not handle; an empty widget keeps the grid
    // layout intact.
    return new QWidget(parent);
}

// Every control from the model: values, shown, enabled.
void FEinst::refresh() {
    // Set while controls are written, so the scroll bar's valueChanged handler does nothing during
    // refresh.
    m_refreshing = true;
    for (auto& [i, box] : m_checks) {
        const ControlView& v = m_model.view(ControlKind::Check, i);
        box->setChecked(m_model.check(i));
        box->setVisible(v.visible);
        box->setEnabled(v.enabled);
        QFont f = box->font();
        f.setBold(v.bold);
        box->setFont(f);
    }
    for (auto& [i, radio] : m_options) {
        const ControlView& v = m_model.view(ControlKind::Options, i);
        radio->setChecked(m_model.option(i));
        radio->setVisible(v.visible);
        radio->setEnabled(v.enabled);
        radio->setText(toQt(v.caption));
    }
    for (auto& [i, edit] : m_werte) {
        const ControlView& v = m_model.view(ControlKind::Wert, i);
        const QString text = toQt(m_model.wert(i));
        // Only differing text is written, since setText would move the cursor in the box being
        // typed in.
        if (edit->text() != text) edit->setText(text);
        // Hides the whole row, including label and buttons, while only the edit and label follow
        // the enabled state.
        m_rows[i]->setVisible(v.visible);
        edit->setEnabled(v.enabled);
        m_labels[i]->setEnabled(v.enabled);
    }
    for (auto& [i, colour] : m_farben) {
        QPalette p = colour->palette();
        p.setColor(QPalette::Window, fromBgr(m_model.farbe(i)));
        colour->setPalette(p);
    }
    for (auto& [number, frame] : m_frames) frame->setVisible(m_model.frameVisible(number));
    // A tab the model hides stays in the widget, so tab indexes keep matching the model's tab
    // numbers.
    for (int tab = 0; tab < kTabCount; ++tab) m_tabs->setTabVisible(tab, m_model.tabVisible(tab));
    m_dimmingTest->setVisible(m_model.dimmingTestVisible());
    bindScrollBar();
    m_refreshing = false;
}

void FEinst::bindScrollBar() {
    const auto& bar = m_model.scrollBar();
    // A negative bound disables the bar even when the model marks it enabled.
    m_scroll->setEnabled(bar.enabled && bar.bound >= 0);
    // QScrollBar runs from its minimum at the top; the model's Min is the element's maximum.
    const int lo = static_cast<int>(std::min(bar.min, bar.max));
    const int hi = static_cast<int>(std::max(bar.min, bar.max));
    m_scroll->setRange(lo, hi);
    m_scroll->setPageStep(std::max(1, static_cast<int>(std::abs(bar.largeStep))));
    // Example: min 100, max 0, position 30 gives range 0–100 and value 70, so position 100 sits at
    // the top.
    m_scroll->setValue(static_cast<int>(bar.min + bar.max - bar.position));
}

void FEinst::showHelp(ControlKind kind, int index) {
    const ControlView& v = m_model.view(kind, index);
    // Falls back to the caption when the control has no help text.
    m_help->setText(toQt(v.help.empty() ? v.caption : v.help));
}

// ---- events -----------------------------------------------------------------------------------

bool FEinst::eventFilter(QObject* watched, QEvent* event) {
    // Each wheel notch moves the model's scroll element one step in the direction of the wheel.
    if (watched == this && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        m_model.wheel(wheel->angleDelta().y() > 0 ? 1 : -1);
        refresh();
        return true;
    }
    const QString name = watched->objectName();
    // The control kind and index come from the object name, e.g. "Wert_10" gives "Wert" and 10;
    // names without '_' are passed on.
    const int sep = name.indexOf('_');
    if (sep < 0) return QDialog::eventFilter(watched, event);
    const QString array = name.left(sep);
    const int index = name.mid(sep + 1).toInt();
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::Enter) {
        if (array == "Wert") showHelp(ControlKind::Wert, index);
        if (array == "Check") showHelp(ControlKind::Check, index);
        if (array == "Options") showHelp(ControlKind::Options, index);
        if (array == "Farb") showHelp(ControlKind::Farb, index);
    }
    // Focus in a text box also tells the model which box is active before the display refreshes.
    if (event->type() == QEvent::FocusIn && array == "Wert") {
        m_model.focusWert(index);
        refresh();
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Up and Down step a box's value through the model instead of moving the focus.
        if (array == "Wert" && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            m_model.stepWert(index, key->key() == Qt::Key_Up ? 1 : -1);
            refresh();
            return true;
        }
        if ((array == "Wert" || array == "Check") &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            ok();
            return true;
        }
        // Esc inside a check box is handled here because the check box would otherwise not reach
        // keyPressEvent with it.
        if (array == "Check" && key->key() == Qt::Key_Escape) {
            closeWithoutSaving();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FEinst::keyPressEvent(QKeyEvent* event) {
    // Esc outside a check box closes like the window's close box: without saving.
    if (event->key() == Qt::Key_Escape) {
        closeWithoutSaving();
        return;
    }
    // Return and Enter are swallowed so that QDialog's own default-button handling does not run.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
    QDialog::keyPressEvent(event);
}

void FEinst::closeEvent(QCloseEvent* event) {
    // The current tab is kept on every kind of close, so the next opening can return to it.
    g_lastTab = m_tabs->currentIndex();
    // The embedded view is restored whether the dialog is left by button, Esc or close box.
    backToEmbedded();
    QDialog::closeEvent(event);
}

// ---- buttons ----------------------------------------------------------------------------------

bool FEinst::saveAndApply() {
    const core::LanguageTable& l = core::language();
    // A refusal names the tab, box and message; nothing is saved in that case.
    if (auto refusal = m_model.check(l)) {
        m_tabs->setCurrentIndex(refusal->tab);
        // Shows the refused box: switches to its tab, scrolls to it, selects its text and tints it
        // red.
        if (QLineEdit* edit = m_werte[refusal->index]) {
            page(refusal->tab)->ensureWidgetVisible(edit);
            edit->setFocus();
            edit->selectAll();
            edit->setStyleSheet("background: #ffd0d0;");
        }
        core::prompts().show(refusal->message, l.text(2), core::PromptButtons::Ok,
                             core::PromptIcon::Warning);
        return false;
    }
    // On success all red tints from earlier refusals are cleared.
    for (auto& [i, edit] : m_werte) edit->setStyleSheet({});
    // Missing files are only logged; saving goes ahead regardless.
    for (int i : m_model.missingFiles(fileExists))
        core::debugCheckpoint(" / Settings dialog: file of Werte " + std::to_string(i) +
                              " not found -> " + m_model.wert(i));
    // Stores the model's values first and then applies the stored settings to the program.
    core::saveSettingsDialog(m_model.values());
    core::EinstUmsetzen();
    return true;
}

bool FEinst::ok() {
    // Returns to the embedded view before saving; on refusal it is left again so the dialog stays
    // usable.
    backToEmbedded();
    if (!saveAndApply()) {
        leaveEmbedded();
        return false;
    }
    // close() leads to closeEvent, whose backToEmbedded call does nothing here because the flag is
    // already clear.
    close();
    return true;
}

bool FEinst::apply() {
    backToEmbedded();
    return saveAndApply();
}

void FEinst::closeWithoutSaving() {
    close();
}

void FEinst::leaveEmbedded() {
    // Acts only while the program runs embedded, only once until backToEmbedded, and only with a
    // callback set.
    if (!core::app().embedded || m_embeddedLeft || !m_leaveEmbedded) return;
    m_embeddedLeft = true;
    m_leaveEmbedded();
}

void FEinst::backToEmbedded() {
    if (!m_embeddedLeft || !m_backToEmbedded) return;
    m_embeddedLeft = false;
    m_backToEmbedded();
}

void FEinst::chooseFile(int button) {
    // The model builds the title, folder, preset and filter from the button number and the app
    // directory; no choice means nothing to ask.
    auto choice = m_model.fileChoice(button, core::app().appDir);
    if (!choice) return;
    std::string chosen = choice->kind == FileChoice::Kind::Folder
                             ? core::prompts().chooseFolder(choice->title, choice->preset)
                             : core::prompts().chooseFile(choice->title, choice->folder,
                                                          choice->preset, choice->filter);
    // The chosen path goes back to the model even when it is empty, and the model decides what to
    // do with it.
    m_model.takeChoice(*choice, chosen);
    refresh();
}

void FEinst::chooseSound(int index) {
    if (auto choice = m_model.soundChoice(index)) {
        m_model.takeChoice(*choice, core::prompts().chooseFile(choice->title, choice->folder,
                                                               choice->preset, choice->filter));
        refresh();
    }
}

void FEinst::chooseColour(int index) {
    // A cancelled colour choice returns nothing and leaves the colour unchanged.
    if (auto colour = core::prompts().chooseColour(m_model.farbe(index))) {
        m_model.setFarbe(index, *colour);
        refresh();
    }
}

void FEinst::dimmingTest() {
    // Uses the unsaved text of Wert 242 as the strength, or 210 when it does not parse as a
    // number.
    const double strength = core::parseDecimal(m_model.wert(242)).value_or(210);
    // Copies the box's current text into the live settings before the dimming layer is shown.
    core::settings().setWert(242, m_model.wert(242));
    showDimmingLayer(static_cast<int>(strength));
}

void FEinst::placeWithin(const QRect& area, const QRect& over) {
    // The pages scroll, so the dialog never needs more than the screen.
    const QSize wanted = sizeHint();
    // At least 900×640 but never larger than the area, e.g. a 700-pixel-high area caps the height
    // at 700.
    resize(std::min(std::max(wanted.width(), 900), area.width()),
           std::min(std::max(wanted.height(), 640), area.height()));
    QRect r(QPoint(0, 0), size());
    r.moveCenter(over.center());
    // Keeps the dialog inside the area: on a 1920-wide area, a 900-wide dialog centred at x 1800
    // would start near 1350 and is moved to 1020.
    r.moveLeft(
        std::clamp(r.left(), area.left(), std::max(area.left(), area.right() - r.width() + 1)));
    r.moveTop(
        std::clamp(r.top(), area.top(), std::max(area.top(), area.bottom() - r.height() + 1)));
    move(r.topLeft());
}

// ---- opening ----------------------------------------------------------------------------------

FEinst* OpenEinstellungen(QWidget* owner) {
    core::SettingsTables& t = core::settings();
    // On a winGeneration below 5, Check 236 is switched off before the model reads the settings.
    if (core::app().winGeneration < 5) t.setCheck(236, false);
    // The total distance is written into Wert 200 with three decimals before the dialog loads, so
    // the dialog shows the current value.
    t.setWert(200, gps::formatNumber(gps::gpsState().TotalKm, "0.000"));
    auto* dialog = new FEinst(owner);
    // The expert rules switch some entries off as soon as the dialog opens.
    dialog->model().applyOpeningResets(t);
    if (QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
        dialog->placeWithin(screen->availableGeometry(),
                            owner ? owner->frameGeometry() : screen->availableGeometry());
    // Reopens the last tab only when the model shows it; otherwise the first tab is used.
    dialog->tabs()->setCurrentIndex(
        dialog->model().tabVisible(FEinst::lastTab()) ? FEinst::lastTab() : 0);
    dialog->show();
    return dialog;
}

} // namespace ortavis::dialogs
