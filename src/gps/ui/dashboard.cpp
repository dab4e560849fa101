/*
 * Builds the main window's labels and instrument areas, styles and places them from the skin, and
 * shows the label model's texts in them. The constructor creates every control and then applies
 * the current skin. applySkinLayout stores the skin, recolours the window and calls
 * layoutControls, which runs applyLook on each control. refresh then pushes texts, text colours
 * and visibility. Every control has this widget as its event filter, so presses, drags and
 * double-clicks on any of them pass through eventFilter to the label format menu, the touch menu
 * or the double-click handler, while a single-shot timer and the pointer state decide when the
 * window's cursor is blanked.
 */
#include "gps/ui/dashboard.h"

#include <algorithm>

#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "base/app_state.h"
#include "base/debug_log.h"
#include "base/ini_file.h"
#include "base/qt_text.h"
#include "core/menu_commands.h"
#include "core/menu_model.h"
#include "core/settings.h"
#include "gps/dashboard_labels.h"

#include "gps/ui/format_dialogs.h"
#include "gps/ui/instrument_view.h"
#include "tmc/tmc_stations.h"

namespace ortavis::gps {

namespace {

// The touch menu's pages (the base of a menu array in its numbering).
constexpr int kTouchPageMenuBar = 0;
// The label page opens when a press on a control asks for the touch menu, and the quick page is
// passed along with the menu bar for a main-menu press.
constexpr int kTouchPageLabel = 190;
constexpr int kTouchPageQuick = 200;

// A drawing area until the instruments are built in: a framed box with the area's name.
class PlaceholderArea final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The frame is drawn one pixel short on the right and bottom because a rectangle of the full
    // size would fall outside the widget. The text is the object name that createControls set.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        p.drawText(rect(), Qt::AlignCenter, objectName());
    }
};

// Maps the skin's alignment code to Qt: 1 is right, 2 is centred, and any other value, including
// 0, is left. Text is always centred vertically.
Qt::Alignment alignmentOf(const ControlAppearance& c) {
    Qt::Alignment vertical = Qt::AlignVCenter;
    switch (c.alignment) {
    case 1:
        return Qt::AlignRight | vertical;
    case 2:
        return Qt::AlignHCenter | vertical;
    default:
        return Qt::AlignLeft | vertical;
    }
}

// Only GPS_Daten wraps and sits at the top left. Every other label is a single line placed by the
// skin's alignment.
bool isMultiLine(const std::string& name) {
    return name == "GPS_Daten";
}

// The newest lines of a text that fit the label whole; a half line at the bottom reads as junk.
QString wholeLinesThatFit(const QLabel* label, QString text) {
    const QFontMetrics fm(label->font());
    // Each line takes at least the font's height less a pixel, and the leading between lines,
    // so lines that could never fit are cut before anything is measured: the raw data holds
    // many times what the label shows, and laying all of it out once a second would cost more
    // than the rest of the reception together.
    const int perLine = std::max(1, fm.lineSpacing() - 1);
    // For example, a label 100 pixels high with 15 pixels line spacing and no leading gives
    // perLine 14 and room 100/14+2 = 9, so at most nine lines survive the cut. The two extra lines
    // keep the estimate from dropping a line that might still fit.
    const qsizetype room = (label->height() + std::abs(fm.leading())) / perLine + 2;
    // end walks to the room-th newline. If the text has fewer newlines, indexOf returns -1, the
    // loop stops and nothing is cut.
    qsizetype end = -1;
    for (qsizetype lines = 0; lines < room; ++lines)
        if ((end = text.indexOf('\n', end + 1)) < 0) break;
    if (end >= 0) text.truncate(end);
    // Wrapping is measured against the label's width with an effectively unbounded height, so
    // boundingRect reports the full wrapped height. A width of at least 1 keeps a zero-width label
    // measurable.
    const QRect area(0, 0, std::max(1, label->width()), 1 << 20);
    // Wrapped lines can take more room than the estimate, so lines are dropped from the end one at
    // a time until the text fits. A last single line is kept even when it overflows, because the
    // loop needs a newline to cut at.
    while (text.contains('\n') &&
           fm.boundingRect(area, Qt::TextWordWrap, text).height() > label->height())
        text.truncate(text.lastIndexOf('\n'));
    return text;
}

} // namespace

// m_dialogs starts as the real Qt dialogs parented to the dashboard; setFormatDialogs can replace
// them later.
Dashboard::Dashboard(QWidget* parent)
    : QWidget(parent), m_dialogs(std::make_unique<QtFormatDialogs>(this)) {
    setObjectName("Dashboard");
    setMouseTracking(true);
    setAutoFillBackground(false);
    // The timer is single-shot. Its timeout tells the pointer state that the wait ran out, and
    // syncPointer then applies the result to the cursor and restarts or stops the timer.
    m_pointerTimer.setInterval(4950);
    m_pointerTimer.setSingleShot(true);
    connect(&m_pointerTimer, &QTimer::timeout, this, [this] {
        m_pointer.timerElapsed();
        syncPointer();
    });
    // The controls must exist before applySkinLayout, because it looks each one up by name.
    // Applying the default m_skin here gives the first layout and refresh.
    createControls();
    applySkinLayout(m_skin);
    // The label menu's entries, as the touch menu runs them.
    for (int n = 1; n <= LabelFormatMenu::kEntries; ++n)
        m_commands.add("MTMaus", n, [this, n] { runFormatEntry(n); });
}

Dashboard::~Dashboard() = default;

void Dashboard::createControls() {
    // Every control is a direct child with this widget as its event filter, and eventFilter relies
    // on that parent to tell controls from other widgets.
    for (const std::string& name : dashboardLabelNames()) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromStdString(name));
        // Received data never becomes markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(isMultiLine(name));
        label->setMouseTracking(true);
        label->installEventFilter(this);
        m_labels[name] = label;
    }
    for (const std::string& name : dashboardInstrumentNames()) {
        QWidget* area = nullptr;
        // A name that matches a known instrument gets a real InstrumentView, and any other
        // instrument name gets a placeholder box.
        for (InstrumentKind kind : kAllInstruments)
            if (name == instrumentName(kind)) area = new InstrumentView(kind, this);
        if (!area) area = new PlaceholderArea(this);
        area->setObjectName(QString::fromStdString(name));
        area->setMouseTracking(true);
        area->installEventFilter(this);
        m_instruments[name] = area;
    }
    // The big speed figure sits on the speedometer.
    m_labels["Geschwindigkeit2"]->raise();
}

QLabel* Dashboard::label(const std::string& name) const {
    auto it = m_labels.find(name);
    return it == m_labels.end() ? nullptr : it->second;
}

QWidget* Dashboard::control(const std::string& name) const {
    // A label wins when a label and an instrument share a name.
    if (QLabel* l = label(name)) return l;
    auto it = m_instruments.find(name);
    return it == m_instruments.end() ? nullptr : it->second;
}

bool Dashboard::applySkin(const std::string& path) {
    // Nothing changes when the file cannot be obtained. Otherwise the layout read from its values,
    // with the current skin passed along, replaces the whole skin.
    auto file = core::cachedIniFile(path);
    if (!file) return false;
    applySkinLayout(readSkinLayout(skinValues(file), m_skin));
    return true;
}

void Dashboard::applySkinLayout(const SkinLayout& skin) {
    // The skin is stored first because layoutControls reads it. refresh comes last, since
    // visibility depends on each control's placed flag.
    m_skin = skin;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, fromBgr(m_skin.windowBackColor));
    pal.setColor(QPalette::WindowText, fromBgr(m_skin.windowForeColor));
    setPalette(pal);
    layoutControls();
    refresh();
}

void Dashboard::applyLook(const std::string& name) {
    // Rebuilds one control's font, colours, alignment and geometry from the skin, scaled to the
    // dashboard's current size. A control the skin does not describe is left as it is.
    QWidget* w = control(name);
    const ControlAppearance* c = m_skin.find(name);
    if (!w || !c) return;
    ProportionalLayout layout(m_skin, width(), height());
    QFont font(core::toQt(c->fontName));
    font.setPointSizeF(layout.fontPoints(*c));
    font.setBold(c->bold);
    font.setItalic(c->italic);
    font.setStrikeOut(c->strikethru);
    font.setUnderline(c->underline);
    // The fast graphics mode draws text without smoothing.
    font.setStyleStrategy(core::app().graphicsMode == core::GraphicsMode::Fast
                              ? QFont::NoAntialias
                              : QFont::PreferAntialias);
    w->setFont(font);
    QPalette pal = w->palette();
    const DashboardLabel* model = dashboardLabels().find(name);
    // A text colour from the label model overrides the skin's colour, the same precedence refresh
    // uses.
    const std::uint32_t fore = model && model->hasForeColor ? model->foreColor : c->foreColor;
    pal.setColor(QPalette::WindowText, fromBgr(fore));
    pal.setColor(QPalette::Window, fromBgr(c->backColor));
    w->setPalette(pal);
    if (auto* l = qobject_cast<QLabel*>(w)) {
        // Transparent controls do not fill their background, so the dashboard's gradient shows
        // through.
        l->setAutoFillBackground(!c->transparent);
        l->setAlignment(isMultiLine(name) ? Qt::AlignLeft | Qt::AlignTop : alignmentOf(*c));
    }
    // Instruments paint themselves, so the same settings are also copied into their look. Their
    // text colour comes from the skin only, not from the label model.
    if (auto* view = qobject_cast<InstrumentView*>(w)) {
        InstrumentLook look = view->look();
        look.fontName = c->fontName;
        look.fontSize = layout.fontPoints(*c);
        look.fontBold = c->bold;
        look.foreColor = c->foreColor;
        look.backColor = c->backColor;
        look.transparentBack = c->transparent;
        view->setLook(look);
    }
    const PixelRect r = layout.place(*c);
    w->setGeometry(r.x, r.y, r.width, r.height);
}

void Dashboard::layoutControls() {
    // The font scale is kept for the format menu's font entries. The graphics mode is kept so
    // refresh can redo the layout when the mode changes.
    m_fontScale = ProportionalLayout(m_skin, width(), height()).fontScale();
    m_graphicsMode = core::app().graphicsMode;
    m_shownText.clear(); // sizes changed: what fits is shown anew
    for (const auto& [name, w] : m_labels) applyLook(name);
    for (const auto& [name, w] : m_instruments) applyLook(name);
}

void Dashboard::refresh() {
    // A changed graphics mode means new antialiasing settings in every font, so the whole layout
    // is redone first.
    if (m_graphicsMode != core::app().graphicsMode) layoutControls();
    const DashboardLabels& model = dashboardLabels();
    auto showControl = [&](const std::string& name, QWidget* w) {
        const DashboardLabel* m = model.find(name);
        const ControlAppearance* c = m_skin.find(name);
        // A control is shown only when the skin places it and the model, if it has an entry,
        // leaves it visible; a control missing from the skin stays hidden. setVisible is called
        // only on a change.
        const bool visible = (!m || m->visible) && c && c->placed;
        if (w->isVisibleTo(this) != visible) w->setVisible(visible);
        return m;
    };
    for (const auto& [name, l] : m_labels) {
        const DashboardLabel* m = showControl(name, l);
        if (!m) continue;
        // The last text sent to each label is cached so an unchanged text is not laid out again.
        // layoutControls clears the cache so that a resized wrapped label works out anew what
        // fits.
        std::string& shown = m_shownText[name];
        if (shown != m->text) {
            shown = m->text;
            const QString text = core::toQt(m->text);
            l->setText(l->wordWrap() ? wholeLinesThatFit(l, text) : text);
        }
        const ControlAppearance* c = m_skin.find(name);
        // With neither a model colour nor a skin entry the colour is 0, which is black.
        const QColor fore = fromBgr(m->hasForeColor ? m->foreColor : (c ? c->foreColor : 0));
        if (l->palette().color(QPalette::WindowText) != fore) {
            QPalette pal = l->palette();
            pal.setColor(QPalette::WindowText, fore);
            l->setPalette(pal);
        }
    }
    for (const auto& [name, w] : m_instruments) {
        showControl(name, w);
        // Instruments have no model text, but they draw from instruments() on each paint, so every
        // refresh repaints them.
        w->update();
    }
    update();
}

void Dashboard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutControls();
}

void Dashboard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The gradient runs from a 25 percent lighter tint at the top to the skin colour at the
    // bottom. Colours whose HSV value is below 8 get a flat fill instead.
    const QColor back = fromBgr(m_skin.windowBackColor);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, back.lighter(125));
    g.setColorAt(1, back);
    p.fillRect(rect(), back.value() < 8 ? QBrush(back) : QBrush(g));
}

void Dashboard::mouseMoveEvent(QMouseEvent* event) {
    // Only movement over the dashboard's own background arrives here; movement over the controls
    // comes through eventFilter.
    wakePointer();
    QWidget::mouseMoveEvent(event);
}

void Dashboard::setPointerHiding(bool on) {
    m_pointer.setHiding(on);
    syncPointer();
}

void Dashboard::wakePointer() {
    m_pointer.moved();
    syncPointer();
}

void Dashboard::syncPointer() {
    // The cursor is set on the top-level window so it covers every child. It is unset only while
    // it is the blank cursor, so the move cursor of a window drag survives. The timer follows the
    // pointer state's timerRunning flag and restarts on each call while that flag is set.
    QWidget* top = window();
    if (m_pointer.hidden())
        top->setCursor(Qt::BlankCursor);
    else if (top->cursor().shape() == Qt::BlankCursor)
        top->unsetCursor();
    if (m_pointer.timerRunning())
        m_pointerTimer.start();
    else
        m_pointerTimer.stop();
}

void Dashboard::setFormatDialogs(std::unique_ptr<FormatDialogs> dialogs) {
    // The old dialogs are destroyed, and later font and colour entries use the new ones.
    m_dialogs = std::move(dialogs);
}

void Dashboard::runFormatEntry(int entry) {
    // Works on the control whose name the format menu holds, and does nothing when the skin has no
    // such control.
    std::string name = m_menu.formatting();
    auto it = m_skin.controls.find(name);
    if (it == m_skin.controls.end()) return;
    // The RDS line's own entries command the TMC receiver's station search.
    if (entry == 7)
        tmc::SenderHalten();
    else if (entry == 8)
        tmc::NaechstenSenderSuchen();
    else if (entry == 9)
        tmc::MemSperren();
    else if (m_menu.choose(entry, it->second, *m_dialogs, m_fontScale))
        applyLook(name);
    // Whatever the entry was, the menu state is refreshed and copied into the shared menu model so
    // the touch menu shows the same checks and captions.
    m_menu.refresh(it->second.transparent);
    m_menu.mirrorInto(core::menuModel());
    refresh();
}

void Dashboard::showFormatMenu(const QPoint& globalPos) {
    // The popup is built anew from the visible entries each time. A caption of "-" becomes a
    // separator, and only entry 5 can carry a check mark.
    QMenu menu(this);
    menu.setTitle("Labelformat");
    for (int n = 1; n <= LabelFormatMenu::kEntries; ++n) {
        const auto& e = m_menu.entry(n);
        if (!e.visible) continue;
        if (std::string(e.caption) == "-") {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(core::toQt(e.caption));
        a->setEnabled(e.enabled);
        a->setCheckable(n == 5);
        a->setChecked(e.checked);
        connect(a, &QAction::triggered, this, [this, n] { runFormatEntry(n); });
    }
    // exec blocks until the popup closes. A chosen entry has already run through runFormatEntry by
    // the time menuClosed tells the menu it is gone.
    menu.exec(globalPos);
    m_menu.menuClosed();
}

bool Dashboard::eventFilter(QObject* watched, QEvent* event) {
    auto* w = qobject_cast<QWidget*>(watched);
    // Only direct children of the dashboard are handled, identified by their object name.
    // Everything else goes to the base filter.
    if (!w || w->parentWidget() != this) return QWidget::eventFilter(watched, event);
    const std::string name = w->objectName().toStdString();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        const PointerButton button = me->button() == Qt::RightButton  ? PointerButton::Right
                                     : me->button() == Qt::LeftButton ? PointerButton::Left
                                                                      : PointerButton::Other;
        const ControlAppearance* c = m_skin.find(name);
        const bool transparent = c && c->transparent;
        const QPoint pos = me->position().toPoint();
        LabelFormatMenu::PressResult result;
        // An instrument press passes whether MOber entry 26 is checked in the menu model and
        // whether the press lies in the upper half of the window. A label press passes its local
        // position and whether the window is maximized or full screen.
        if (m_instruments.count(name)) {
            const core::MenuElement* skinMode = core::menuModel().element("MOber", 26);
            const QPoint inWindow = w->mapTo(window(), pos);
            result =
                m_menu.pressInstrument(name, button, transparent, skinMode && skinMode->checked,
                                       inWindow.y() < window()->height() / 2);
        } else {
            FormatWindowState ws{window()->isMaximized(), window()->isFullScreen()};
            result = m_menu.press(name, button, pos.x(), pos.y(), transparent, ws);
        }
        // The move cursor set here is what the MouseMove case checks before it moves the window.
        if (result.startWindowDrag) window()->setCursor(Qt::SizeAllCursor);
        if (result.stopPointerTimer) {
            m_pointer.stop();
            syncPointer();
        }
        using Show = LabelFormatMenu::PressResult::Show;
        switch (result.show) {
        // Returning false lets the control see the press itself; every other outcome consumes it.
        case Show::Nothing:
            return false;
        case Show::ContextMenu:
            showFormatMenu(me->globalPosition().toPoint());
            break;
        case Show::TouchMenu:
            // The touch menu reads its entries from the shared model, so the label menu is
            // mirrored into it before the page opens.
            m_menu.mirrorInto(core::menuModel());
            core::openTouchMenu(kTouchPageLabel);
            m_menu.menuClosed();
            break;
        case Show::TouchMenuMain:
            core::openTouchMenu(kTouchPageMenuBar, kTouchPageQuick);
            break;
        case Show::QuickStart:
            // The quick start screen is not part of this program.
            core::WriteDebug("", " / StarteMenu: no quick start screen");
            break;
        }
        return true;
    }
    case QEvent::MouseMove: {
        wakePointer();
        auto* me = static_cast<QMouseEvent*>(event);
        QWidget* top = window();
        // Only GPS_Daten drags the window, and only while the left button is held and the move
        // cursor from the press is still showing.
        if (name == "GPS_Daten" && (me->buttons() & Qt::LeftButton) &&
            top->cursor().shape() == Qt::SizeAllCursor) {
            const QPoint pos = me->position().toPoint();
            const QRect screen = top->screen() ? top->screen()->geometry() : QRect(0, 0, 800, 480);
            // The offset is the pointer's position in the label less the press position, so the
            // window follows the pointer. Each axis goes through dragWindowAxis with the window's
            // and the screen's extent, and 800 by 480 serves as the screen size when the window
            // has no screen.
            top->move(
                dragWindowAxis(top->x(), pos.x() - m_menu.pressX(), top->width(), screen.width()),
                dragWindowAxis(top->y(), pos.y() - m_menu.pressY(), top->height(),
                               screen.height()));
        }
        return false;
    }
    case QEvent::MouseButtonRelease:
        // Releasing over any control ends a window drag by clearing the move cursor.
        if (window()->cursor().shape() == Qt::SizeAllCursor) window()->unsetCursor();
        return false;
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_doubleClick)
            m_doubleClick(name);
        return false;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

} // namespace ortavis::gps
