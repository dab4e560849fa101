/*
 * A frameless, stay-on-top tool window shows the touch menu: a top band of bar controls, two
 * columns of Lab buttons whose content TouchMenuModel builds, and Beenden and HauptMenu at the
 * bottom. Menu_Anzeigen places the window, applies the ini styles, lays out the fixed controls and
 * the buttons, and either writes the captions into the labels (fast mode) or paints them into an
 * off-screen picture. A one-second timer drives autoexitTick, which lets the model count down and
 * closes the window with a fade. The window can shrink to a bar cut out by a key-colour mask, be
 * dragged, and store the bar's position. TouchMenuController builds a new window on each opening
 * through the opener it registers with core.
 */
#include "touch/ui/touchscreen.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "base/app_state.h"
#include "base/clock.h"
#include "base/debug_log.h"
#include "base/qt_text.h"
#include "core/language.h"
#include "core/menu_commands.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "core/settings_store.h"
#include "core/window_services.h"
#include "platform/registry.h"
#include "platform/shell_open.h"
#include "touch/ui/focus_return.h"

namespace ortavis::touch {

namespace {

// Positions are given in twips and turned into pixels at 15 twips per pixel.
constexpr double kTwipsPerPixel = 15.0;
constexpr int kBandTwips = 800;   // the top band with the bar controls and the media title
constexpr int kRowTopTwips = 150; // the first row starts this far below the band
constexpr int kLeftTwips = 300;   // the left column, and HauptMenu
constexpr int kRightTwips = 150;  // the right column starts this far right of the middle
constexpr int kBottomTwips = 200; // Beenden and HauptMenu stand this far above the lower edge
constexpr int kLineHeight = 5;    // the countdown line below Beenden
constexpr int kDragOpacity = 80;  // the window's opacity while it is dragged in full mode

// Rounded to the nearest pixel: px(800) is 53, px(200) is 13, px(300) is 20.
int px(double twips) {
    return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}

// The colour value keeps red in the lowest byte, so 0x0000FF gives pure red.
QColor fromBgr(std::uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

QString shown(const std::string& caption) {
    return core::toQt(core::plainCaption(caption));
}

// The bar controls in the order they stand in the top band.
const std::array<const char*, 12> kBandControls{
    "T_Move",        "T_Minim",      "T_Maxm",   "T_ProgSymbol", "T_StopControl", "T_PauseControl",
    "T_PlayControl", "T_FWDControl", "T_Extra1", "T_Extra2",     "T_Extra3",      "T_SongText"};

// Small drawn symbols for the bar controls (the skin's "Picture" replaces them).
QPixmap symbol(const QString& name, int size, const QColor& fore) {
    // The symbol fills the inner 60% of a square pixmap with a pen at least 2 pixels wide.
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(fore, std::max(2, size / 12)));
    p.setBrush(fore);
    const QRectF r(size * 0.2, size * 0.2, size * 0.6, size * 0.6);
    if (name == "T_Move") {
        p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
        p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
    } else if (name == "T_Minim") {
        p.drawRect(QRectF(r.left(), r.top(), r.width(), r.height() * 0.2));
    } else if (name == "T_Maxm") {
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
    } else if (name == "T_ProgSymbol") {
        // On a dark disc, so that the bar shows on a light dashboard as well.
        p.setBrush(QColor(40, 40, 40));
        p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r);
        p.drawLine(r.center(), QPointF(r.center().x() + r.width() * 0.3, r.top() + 2));
    } else if (name == "T_StopControl") {
        p.drawRect(r);
    } else if (name == "T_PauseControl") {
        p.drawRect(QRectF(r.left(), r.top(), r.width() * 0.3, r.height()));
        p.drawRect(QRectF(r.right() - r.width() * 0.3, r.top(), r.width() * 0.3, r.height()));
    } else if (name == "T_PlayControl" || name == "T_FWDControl") {
        QPolygonF tri{r.topLeft(), QPointF(r.right(), r.center().y()), r.bottomLeft()};
        p.drawPolygon(tri);
        // Forward is the play triangle with a bar at its right edge.
        if (name == "T_FWDControl") p.drawLine(r.topRight(), r.bottomRight());
    } else {
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, 3, 3);
        // The free buttons fall here and show their last character, "T_Extra2" giving "2".
        p.drawText(r, Qt::AlignCenter, name.right(1));
    }
    return pm;
}

} // namespace

// ---- TouchLabel ---------------------------------------------------------------------------

TouchLabel::TouchLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// Only the left button presses; the repaint shows the pressed look at once.
void TouchLabel::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    m_pressed = true;
    update();
    if (onPress) onPress(e);
}

void TouchLabel::mouseMoveEvent(QMouseEvent* e) {
    if (onMove) onMove(e);
}

void TouchLabel::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // onRelease runs for every left release, the click only when the same label was pressed, the
    // release lies inside it and it is enabled, so a finger slid off cancels the click.
    const bool inside = rect().contains(e->position().toPoint());
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    if (onRelease) onRelease(e);
    if (wasPressed && inside && isEnabled() && onClick) onClick();
}

// Without a double-click handler the second tap is treated as a fresh press, so its release clicks
// again.
void TouchLabel::mouseDoubleClickEvent(QMouseEvent* e) {
    if (onDoubleClick)
        onDoubleClick();
    else
        mousePressEvent(e); // a quick second tap is another click
}

// Fast mode fills a lighter background under the text; otherwise a 2-pixel frame is drawn over the
// label.
void TouchLabel::paintEvent(QPaintEvent* e) {
    if (m_pressed && m_fast) {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window).lighter(160));
    }
    QLabel::paintEvent(e);
    if (m_pressed && !m_fast) {
        QPainter p(this);
        p.setPen(QPen(palette().color(QPalette::WindowText), 2));
        p.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

// ---- Touchscreen --------------------------------------------------------------------------

Touchscreen::Touchscreen(QWidget* mainWindow)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      m_main(mainWindow), m_appearance(readTouchAppearance(touchMenuIniPath())) {
    setObjectName("Touchscreen");
    // Shown without activation and without focus, so the window under it keeps the keyboard focus.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // close() deletes the window; the destructor then runs.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    if (m_appearance.iniActive) m_back = fromBgr(m_appearance.backColor);
    // Transparency is 0 to 255, e.g. 204 gives an opacity of 0.8; kept to restore after dragging
    // and bar mode.
    m_opacity = m_appearance.transparency / 255.0;
    setWindowOpacity(m_opacity);
    // The timer is only set up here; opening and clicks start it.
    m_autoexit.setInterval(1000);
    connect(&m_autoexit, &QTimer::timeout, this, &Touchscreen::autoexitTick);
    // The fixed controls must exist before the window is placed and styled.
    createFixedControls();
    SetzeForm();
}

Touchscreen::~Touchscreen() {
    // Without an ini the font lives in the registry, written in one batch.
    if (!m_appearance.iniActive) {
        // The font of the buttons is kept for the next run.
        const QFont f = menuFont();
        const std::string key = platform::programKey("TouchMenu");
        platform::RegistryBatch batch;
        platform::RegistryWriteText(platform::RegistryRoot::HKEY_CURRENT_USER, key, "FontName",
                                    core::fromQt(f.family()));
        platform::RegistryWriteText(platform::RegistryRoot::HKEY_CURRENT_USER, key, "FontBold",
                                    f.bold() ? "1" : "0");
        batch.commit();
    }
    // closeMenu and unload call closed themselves and set m_unloading; in any other case the
    // shared state is reset here.
    if (!m_unloading && m_model.isOpen()) m_model.closed();
    if (onUnloaded) onUnloaded();
}

bool Touchscreen::fastMode() const {
    return core::app().graphicsMode == core::GraphicsMode::Fast;
}

QColor Touchscreen::highlightColor() const {
    return fromBgr(m_appearance.activColor());
}

MenuFacts Touchscreen::facts() const {
    const core::SettingsTables& s = core::settings();
    bool barHidden = false, fullScreen = false;
    if (auto* main = qobject_cast<QMainWindow*>(m_main.data())) {
        fullScreen = main->isFullScreen();
        // The bar counts as hidden only when Check 221 is on and the main window's menu bar is
        // really not visible; full screen counts as hidden too.
        barHidden = s.checkOn(check::kHideMenuBar) && !main->menuBar()->isVisible();
    }
    return menuFacts(s, core::app().embedded, barHidden || fullScreen, core::app().gpsRunning);
}

QFont Touchscreen::menuFont() const {
    QFont f = font();
    // With an ini, its font size and the "Touchscreen" style give the font, each style field only
    // when set.
    if (m_appearance.iniActive) {
        f.setPointSize(m_appearance.fontSize);
        if (auto st = m_appearance.style("Touchscreen")) {
            if (st->fontName) f.setFamily(core::toQt(*st->fontName));
            if (st->fontBold) f.setBold(*st->fontBold);
            if (st->fontItalic) f.setItalic(*st->fontItalic);
        }
        return f;
    }
    const std::string key = platform::programKey("TouchMenu");
    const std::string name =
        platform::RegistryReadText(platform::RegistryRoot::HKEY_CURRENT_USER, key, "FontName", "");
    if (!name.empty()) f.setFamily(core::toQt(name));
    f.setBold(platform::RegistryReadText(platform::RegistryRoot::HKEY_CURRENT_USER, key, "FontBold",
                                         "0") == "1");
    // The size follows the window: its width in twips / 500.
    f.setPointSizeF(std::max(6.0, width() * kTwipsPerPixel / 500.0));
    return f;
}

void Touchscreen::createFixedControls() {
    // The band is 53 pixels high and each control 45 pixels square, 4 pixels from the top.
    const int band = px(kBandTwips);
    const int size = band - 8;
    int x = 4;
    // Laid out left to right: T_Move at 4, T_Minim at 53, T_Maxm on T_Minim's place, T_ProgSymbol
    // and T_StopControl both at 102, and so on.
    for (const char* name : kBandControls) {
        auto* l = new TouchLabel(this);
        l->setObjectName(name);
        m_fixed[name] = l;
        if (QString(name) == "T_SongText") {
            // The media title has no width until a style gives one.
            l->setGeometry(x, 4, 0, size);
            continue;
        }
        l->setPixmap(symbol(name, size, m_fore));
        l->setGeometry(x, 4, size, size);
        // The restore button takes the place of the shrink button in the bar, the program
        // symbol is shown only there.
        if (QString(name) != "T_Minim" && QString(name) != "T_ProgSymbol") x += size + 4;
    }
    // Four hidden song labels, present only so they can be found by name.
    for (int i = 1; i <= 4; ++i) {
        auto* shadow = new TouchLabel(this);
        shadow->setObjectName(QString("T_SongLabel%1").arg(i));
        shadow->hide();
        m_fixed[shadow->objectName()] = shadow;
    }
    m_fixed["T_Maxm"]->hide();
    m_fixed["T_ProgSymbol"]->hide();
    m_fixed["T_Minim"]->onClick = [this] { enterBarMode(); };
    m_fixed["T_Maxm"]->onClick = [this] { leaveBarMode(); };
    // Both drag the window; only a tap on the program symbol without movement does more, in
    // endDrag.
    for (const char* name : {"T_Move", "T_ProgSymbol"}) {
        TouchLabel* l = m_fixed[name];
        const bool onSymbol = QString(name) == "T_ProgSymbol";
        l->onPress = [this](QMouseEvent* e) { startDrag(e); };
        l->onMove = [this](QMouseEvent* e) { drag(e); };
        l->onRelease = [this, onSymbol](QMouseEvent* e) { endDrag(e, onSymbol); };
    }
    // A double tap on stop in bar mode sends the bar to the top-left corner of the work area.
    m_fixed["T_StopControl"]->onDoubleClick = [this] {
        if (!m_model.state().barMode) return;
        const QRect work = screen() ? screen()->availableGeometry() : QRect(0, 0, 800, 480);
        move(work.topLeft());
    };
    // The media keys go to the main window's keyboard handler, which has no player to drive.
    for (const char* name : {"T_StopControl", "T_PauseControl", "T_PlayControl", "T_FWDControl"})
        m_fixed[name]->onClick = [this] {
            // These controls only restart the countdown.
            touchMenuState().countdown = TouchMenuModel::autoexitSeconds(core::settings());
        };
    for (int i = 0; i < 3; ++i) {
        TouchLabel* l = m_fixed[QString("T_Extra%1").arg(i + 1)];
        // A free button is shown only when its function is not No.
        l->setVisible(m_appearance.freeButtons[static_cast<std::size_t>(i)].function !=
                      FreeButton::Function::No);
        l->onClick = [this, i] { runFreeButton(i); };
    }
    auto* close = new TouchLabel(this);
    close->setObjectName("Beenden");
    close->onClick = [this] { closeMenu(); };
    m_fixed["Beenden"] = close;
    auto* main = new TouchLabel(this);
    main->setObjectName("HauptMenu");
    main->onClick = [this] { clickMainMenu(); };
    m_fixed["HauptMenu"] = main;
}

// Null for a name that was never created.
TouchLabel* Touchscreen::control(const QString& name) const {
    auto it = m_fixed.find(name);
    return it == m_fixed.end() ? nullptr : it->second;
}

// Null also for a hidden label, so a button left over from an earlier page does not count.
TouchLabel* Touchscreen::button(int n) const {
    auto it = m_lab.find(n);
    return it == m_lab.end() || it->second->isHidden() ? nullptr : it->second;
}

// Labels are made on first use and kept; each click handler carries its own n.
TouchLabel* Touchscreen::lab(int n) {
    TouchLabel*& l = m_lab[n];
    if (!l) {
        l = new TouchLabel(this);
        l->setObjectName(QString("Lab_%1").arg(n));
        l->onClick = [this, n] { clickButton(n); };
    }
    return l;
}

// Three placements: the whole work area, the main window's inside, or a centred 80% of the work
// area.
void Touchscreen::SetzeForm() {
    const core::SettingsTables& s = core::settings();
    QScreen* scr = m_main && m_main->screen() ? m_main->screen() : QGuiApplication::primaryScreen();
    const QRect work = scr ? scr->availableGeometry() : QRect(0, 0, 800, 480);
    const bool mainFull = m_main && m_main->isFullScreen();
    QRect place;
    // The whole work area when Check 213 is on, or when the main window is full screen and not
    // embedded.
    if (s.checkOn(check::kTouchMenuFullScreen) || (mainFull && !core::app().embedded)) {
        place = work;
    } else if (m_main && m_main->width() * kTwipsPerPixel > 6000 &&
               m_main->height() * kTwipsPerPixel > 5000) {
        const QRect inner = m_main->geometry();
        // The border is half the frame's extra width, taken off every side.
        const int border = std::max(0, (m_main->frameGeometry().width() - inner.width()) / 2);
        place = inner.adjusted(border, border, -border, -border);
    } else {
        // Example: a work area of 1000 by 600 at the origin gives 100, 60, 800, 480.
        place = QRect(work.x() + work.width() / 10, work.y() + work.height() / 10,
                      work.width() * 8 / 10, work.height() * 8 / 10);
    }
    setGeometry(place);
}

int Touchscreen::rowHeight() const {
    // This window has no title bar; the height the title bar would take stays free for Beenden
    // and HauptMenu, so the last row never lies under them.
    const int reserved = px(kBandTwips) + QFontMetrics(menuFont()).height() + px(kBottomTwips) * 2;
    // Example: height 480, band 53, font height 20 and twice 13 at the bottom reserve 99 pixels;
    // 10 entries give rows of 38. At least 1 pixel.
    return std::max(1, (height() - reserved) / m_appearance.entries);
}

QRect Touchscreen::closeRect() const {
    const int h = QFontMetrics(menuFont()).height() + 4;
    // The right column from the middle + 10 pixels to 20 pixels before the edge, 13 pixels above
    // the lower edge: width 800 gives x 410 and width 370.
    return QRect(width() / 2 + px(kRightTwips), height() - px(kBottomTwips) - h,
                 width() / 2 - px(kRightTwips) - px(kLeftTwips), h);
}

void Touchscreen::Buttonsetzen() {
    const QFont f = menuFont();
    const QRect close = closeRect();
    m_fixed["Beenden"]->setGeometry(close);
    // HauptMenu mirrors Beenden in the left column at the same height.
    m_fixed["HauptMenu"]->setGeometry(
        px(kLeftTwips), close.y(), width() / 2 - px(kLeftTwips) - px(kRightTwips), close.height());
    m_fixed["T_Move"]->setVisible(!core::settings().checkOn(check::kTouchMenuFullScreen));
    for (auto* l : {m_fixed["Beenden"], m_fixed["HauptMenu"]}) l->setFont(f);
}

void Touchscreen::applyStyles() {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, m_back);
    pal.setColor(QPalette::WindowText, m_fore);
    setPalette(pal);
    if (!m_appearance.iniActive) return;
    // Styles apply only with an ini, and each field only when the style sets it.
    for (auto& [name, l] : m_fixed) {
        auto st = m_appearance.style(name.toStdString());
        if (!st) continue;
        QFont f = l->font();
        if (st->fontName) f.setFamily(core::toQt(*st->fontName));
        if (st->fontSize) f.setPointSizeF(*st->fontSize);
        if (st->fontBold) f.setBold(*st->fontBold);
        if (st->fontItalic) f.setItalic(*st->fontItalic);
        if (st->fontStrikethru) f.setStrikeOut(*st->fontStrikethru);
        if (st->fontUnderline) f.setUnderline(*st->fontUnderline);
        l->setFont(f);
        QPalette lp = l->palette();
        if (st->foreColor) lp.setColor(QPalette::WindowText, fromBgr(*st->foreColor));
        if (st->backColor) lp.setColor(QPalette::Window, fromBgr(*st->backColor));
        l->setPalette(lp);
        // BackStyle 1 fills the label's background; any other value leaves it unfilled.
        if (st->backStyle) l->setAutoFillBackground(*st->backStyle == 1);
        if (st->toolTipText) l->setToolTip(core::toQt(*st->toolTipText));
        QRect g = l->geometry();
        // Style positions and sizes are taken as pixels and replace those set by Buttonsetzen.
        if (st->posLeft) g.moveLeft(*st->posLeft);
        if (st->posTop) g.moveTop(*st->posTop);
        if (st->winWidth) g.setWidth(*st->winWidth);
        if (st->winHeight) g.setHeight(*st->winHeight);
        l->setGeometry(g);
        if (st->picture) {
            QPixmap pm(QString::fromStdString(*st->picture));
            // A picture that fails to load leaves the drawn symbol; a good one is scaled to the
            // label keeping its aspect.
            if (!pm.isNull()) l->setPixmap(pm.scaled(g.size(), Qt::KeepAspectRatio));
        }
        if (st->visible) l->setVisible(*st->visible);
    }
}

void Touchscreen::Menu_Anzeigen() {
    // leaveBarMode clears barMode before calling back here, so the nested call does not return to
    // this branch.
    if (m_model.state().barMode) leaveBarMode();
    SetzeForm();
    applyStyles();
    Buttonsetzen();
    // All buttons are hidden first; the build shows only the current page's.
    for (auto& [n, l] : m_lab) l->hide();
    // The model may change the pages while building, so the content is read from here on, never
    // the pages.
    m_content = m_model.build(core::menuModel(), facts());

    const int rh = rowHeight();
    // Many rows on a small screen: the text shrinks until a line fits its row, so that the
    // captions never run into each other.
    QFont f = menuFont();
    while (QFontMetrics(f).height() > rh && f.pointSizeF() > 6) f.setPointSizeF(f.pointSizeF() - 1);
    // Width 800 gives columns of 370 pixels.
    const int columnWidth = width() / 2 - px(kLeftTwips) - px(kRightTwips);
    const bool fast = fastMode();
    const QColor highlight = highlightColor();
    for (const TouchButton& b : m_content.buttons) {
        TouchLabel* l = lab(b.n);
        const int x = b.column == 0 ? px(kLeftTwips) : width() / 2 + px(kRightTwips);
        // Rows start 63 pixels down: row 3 with rows of 38 starts at 139.
        const int y = px(kBandTwips + kRowTopTwips) + rh * (b.row - 1);
        // The whole cell is the button: a finger that misses the text still hits it.
        l->setGeometry(x, y, columnWidth, rh);
        l->setFont(f);
        l->setEnabled(b.enabled);
        l->setFastMode(fast);
        QPalette lp = l->palette();
        lp.setColor(QPalette::WindowText, b.highlighted ? highlight : m_fore);
        lp.setColor(QPalette::Window, m_back);
        l->setPalette(lp);
        // Outside fast mode the labels stay empty and paintCaptions draws their text.
        l->setText(fast ? shown(b.caption) : QString());
        l->show();
    }
    // Button text 4 is Beenden's caption.
    const std::string closeText = core::language().button(4);
    TouchLabel* close = m_fixed["Beenden"];
    TouchLabel* main = m_fixed["HauptMenu"];
    QPalette mp = main->palette();
    mp.setColor(QPalette::WindowText, m_content.mainMenuHighlighted ? highlight : m_fore);
    main->setPalette(mp);
    close->setFastMode(fast);
    main->setFastMode(fast);
    close->setText(fast ? shown(m_model.closeCaption(closeText, core::settings())) : QString());
    main->setText(fast ? shown(core::language().text(81) + " ") : QString());
    // Must follow the layout above, as the picture uses the labels' geometry and fonts.
    if (!fast) paintCaptions();
    if (!core::app().embedded) setWindowTitle(core::toQt(core::app().programName));
    show();
    update();
}

// The captions as pictures with the window font, drawn off screen and copied onto the window;
// the labels stay empty and clickable above them.
void Touchscreen::paintCaptions() {
    // Sized to the window; paintEvent shows it only while the sizes still match.
    m_picture = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    m_picture.fill(m_back);
    QPainter p(&m_picture);
    p.setRenderHint(QPainter::TextAntialiasing, core::app().graphicsMode != core::GraphicsMode::Fast);
    const QColor highlight = highlightColor();
    const QColor disabled = QColor(128, 128, 128);
    for (const TouchButton& b : m_content.buttons) {
        // Each button's label exists, made by lab() during the layout.
        const TouchLabel* l = m_lab.at(b.n);
        p.setFont(l->font());
        // Disabled grey wins over the highlight.
        p.setPen(!b.enabled ? disabled : b.highlighted ? highlight : m_fore);
        p.drawText(l->geometry(), Qt::AlignLeft | Qt::AlignVCenter, shown(b.caption));
    }
    const TouchLabel* main = m_fixed.at("HauptMenu");
    p.setFont(main->font());
    p.setPen(m_content.mainMenuHighlighted ? highlight : m_fore);
    p.drawText(main->geometry(), Qt::AlignLeft | Qt::AlignVCenter,
               shown(core::language().text(81) + " "));
    const TouchLabel* close = m_fixed.at("Beenden");
    p.setPen(m_fore);
    // The picture carries no countdown seconds; the line from drawCountdown shows the time left.
    p.drawText(close->geometry(), Qt::AlignLeft | Qt::AlignVCenter,
               shown(core::language().button(4) + " "));
}

void Touchscreen::drawCountdown(QPainter& p) {
    const QRect close = m_fixed.at("Beenden")->geometry();
    // The line lies 1 pixel below Beenden and is 5 pixels high.
    const QRect line(close.left(), close.bottom() + 1, close.width(), kLineHeight);
    p.fillRect(line, m_back);
    if (auto left = m_model.remaining(core::settings()))
        p.fillRect(QRect(line.left(), line.top(),
                         static_cast<int>(std::lround(line.width() * *left)), kLineHeight),
                   QColor(255, 255, 0));
}

void Touchscreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_model.state().barMode) {
        // The whole window in the key colour, which updateBarMask cuts away around the controls.
        p.fillRect(rect(), fromBgr(kBarKeyColor));
        return;
    }
    // After a resize and before the next Menu_Anzeigen the picture no longer fits, so plain
    // background is painted.
    if (!fastMode() && m_picture.size() == size())
        p.drawImage(0, 0, m_picture);
    else
        p.fillRect(rect(), m_back);
    if (!fastMode()) drawCountdown(p);
}

void Touchscreen::clickButton(int n) {
    auto it = std::find_if(m_content.buttons.begin(), m_content.buttons.end(),
                           [n](const TouchButton& b) { return b.n == n; });
    // Unknown or disabled buttons do nothing.
    if (it == m_content.buttons.end() || !it->enabled) return;
    const int tag = it->tag;
    const bool opens = TouchMenuModel::opensWindow(n);
    // Hidden and the timer stopped before the command runs, so the window it opens comes up
    // without the menu over it.
    if (opens) {
        hide();
        m_autoexit.stop();
    }
    // The command, and later Pause, can end with this window deleted; the guard stops every step
    // after that.
    QPointer<Touchscreen> self(this);
    const ClickOutcome out = m_model.click(n, tag, core::app().embedded, core::settings());
    if (!self || out.exitRan) return;
    if (out.closeWindow) {
        closeMenu();
        return;
    }
    // The restarted timer closes the window at its next tick.
    if (opens) {
        // Closed at the next tick of Autoexit.
        m_autoexit.start();
        return;
    }
    // A short pause, then the page is built again, since the click may have changed the pages.
    core::window().Pause(100);
    if (!self) return;
    Menu_Anzeigen();
    m_autoexit.start();
}

void Touchscreen::clickMainMenu() {
    // The model resets the pages and countdown before the redraw.
    m_model.mainMenu(core::settings());
    Menu_Anzeigen();
    m_autoexit.start();
}

void Touchscreen::autoexitTick() {
    const core::SettingsTables& s = core::settings();
    const bool embedded = core::app().embedded;
    const bool bar = m_model.state().barMode;
    const auto sinceEpoch = core::clock().now().time_since_epoch();
    const int second =
        static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count() % 60);
    // True when any window of this program is active.
    const bool inFront = QApplication::activeWindow() != nullptr;
    if (reraiseDue(second, embedded, bar, s.checkOn(check::kTouchBarToFront), inFront)) raise();
    // In bar mode there is no countdown; the last other active window of this program is kept for
    // bringing back the focus on entering the bar.
    if (bar) {
        if (QWidget* active = QApplication::activeWindow(); active && active != this)
            m_previousFocus = active;
        return;
    }
    // The model counts down one second; true means the time is up.
    if (m_model.tick(s)) {
        closeMenu();
        return;
    }
    // Fast mode shows the seconds in Beenden's text; otherwise Beenden and the line below it are
    // repainted.
    if (fastMode())
        m_fixed["Beenden"]->setText(
            shown(m_model.closeCaption(core::language().button(4), core::settings())));
    else
        update(m_fixed["Beenden"]->geometry().adjusted(0, 0, 0, kLineHeight + 1));
}

void Touchscreen::closeMenu() {
    // The fade pauses with Pause and can re-enter through a click; the flag makes the second call
    // return.
    if (m_unloading) return;
    m_unloading = true;
    m_autoexit.stop();
    QPointer<Touchscreen> self(this);
    if (isVisible())
        for (int o = static_cast<int>(std::lround(windowOpacity() * 255)); o > 0 && self; o -= 10) {
            setWindowOpacity(std::max(0, o) / 255.0);
            core::window().Pause(10);
        }
    if (!self) return;
    // Only after the fade, so the state stays open while the window is still seen.
    m_model.closed();
    if (core::app().embedded) setWindowTitle(QString());
    // With WA_DeleteOnClose this deletes the window.
    close();
}

void Touchscreen::unload() {
    // closeMenu already reset the state when the flag is set.
    if (!m_unloading) m_model.closed();
    m_unloading = true;
    m_autoexit.stop();
    hide();
    // Later: the window may be in the middle of its own click.
    deleteLater();
}

void Touchscreen::closeEvent(QCloseEvent* e) {
    // Stops the timer for every close, including one not made by closeMenu.
    m_autoexit.stop();
    QWidget::closeEvent(e);
}

void Touchscreen::keyPressEvent(QKeyEvent* e) {
    // The main window's keyboard handler has nothing to do with keys in this program.
    e->ignore();
}

// ---- the bar -------------------------------------------------------------------------------

void Touchscreen::placeBar() {
    const core::SettingsTables& s = core::settings();
    QScreen* scr = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect work = scr ? scr->availableGeometry() : QRect(0, 0, 800, 480);
    const bool mainFull = m_main && m_main->isFullScreen();
    const int band = px(kBandTwips);
    int w = width();
    if (s.checkOn(check::kTouchMenuFullScreen) || mainFull) w = work.width();
    // With this false the width comes from the program symbol without an ini, or ends where
    // T_SongText begins with one.
    const bool songKnown = false; // no media player is ever found
    if (!songKnown && !m_appearance.iniActive)
        w = m_fixed["T_ProgSymbol"]->width() + 8;
    else if (!songKnown)
        w = m_fixed["T_SongText"]->x();
    QPoint at;
    const auto top = s.wertNumber(werte::kTouchBarTop, NAN);
    const auto left = s.wertNumber(werte::kTouchBarLeft, NAN);
    // The stored position is used only when both values read as finite numbers and the top is not
    // empty; 1500 twips gives 100 pixels.
    if (std::isfinite(top) && std::isfinite(left) && !s.wert(werte::kTouchBarTop).empty())
        at = QPoint(px(left), px(top));
    else if (mainFull)
        at = work.topLeft();
    else if (m_main && m_main->width() * kTwipsPerPixel > 7000 &&
             m_main->height() * kTwipsPerPixel > 5000)
        at = m_main->geometry().topLeft() +
             QPoint(2, 2) * std::max(0, (m_main->frameGeometry().width() - m_main->width()) / 2);
    else
        at = work.center() - QPoint(w / 2, band / 2);
    // The bar is one band high and at least 1 pixel wide.
    setGeometry(QRect(at, QSize(std::max(1, w), band)));
}

void Touchscreen::updateBarMask() {
    // The key colour is cut out of the window, so only the bar's controls remain; no compositor
    // is needed for that.
    QImage img(size(), QImage::Format_ARGB32_Premultiplied);
    // Renders the window and its controls as they are now, so barMode and the placement must be
    // set before.
    render(&img);
    // The mask image marks the key colour with 1, which a bitmap takes as its cut-out colour.
    setMask(
        QBitmap::fromImage(img.createMaskFromColor(fromBgr(kBarKeyColor).rgb(), Qt::MaskInColor)));
}

void Touchscreen::enterBarMode() {
    for (auto& [n, l] : m_lab) l->hide();
    for (const char* name : {"Beenden", "HauptMenu", "T_Minim"}) m_fixed[name]->hide();
    // Without an ini only the program symbol and the restore button stay.
    const bool onlySymbol = !m_appearance.iniActive;
    for (const char* name : kBandControls) {
        TouchLabel* l = m_fixed[name];
        const QString n(name);
        if (n == "T_Maxm" || n == "T_ProgSymbol")
            l->show();
        else if (onlySymbol || n == "T_SongText" || n == "T_Minim")
            l->hide();
    }
    // The symbol moves to the bar's corner, into the width placeBar gives it.
    if (onlySymbol) m_fixed["T_ProgSymbol"]->move(4, 4);
    // Set before placing and painting, since paintEvent and placeBar read it.
    touchMenuState().barMode = true;
    placeBar();
    update();
    updateBarMask();
    // The focus goes back to the window that had it before the menu.
    if (m_previousFocus) bringToFront(m_previousFocus);
}

void Touchscreen::leaveBarMode() {
    // Cleared first: paintEvent and Menu_Anzeigen read it.
    touchMenuState().barMode = false;
    clearMask();
    // Changing a window flag hides the window in Qt; Menu_Anzeigen at the end shows it again.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    for (int i = 1; i <= 4; ++i) m_fixed[QString("T_SongLabel%1").arg(i)]->hide();
    setWindowOpacity(m_opacity);
    m_fixed["T_Maxm"]->hide();
    m_fixed["T_ProgSymbol"]->hide();
    // The same packing as createFixedControls, with the two bar-only controls left out.
    int x = 4;
    for (const char* name : kBandControls) {
        TouchLabel* l = m_fixed[name];
        const QString n(name);
        if (n == "T_Maxm" || n == "T_ProgSymbol") continue;
        // The digit picks the free button: "T_Extra3" is index 2.
        if (n.startsWith("T_Extra"))
            l->setVisible(m_appearance.freeButtons[static_cast<std::size_t>(n.right(1).toInt() - 1)]
                              .function != FreeButton::Function::No);
        else if (n != "T_SongText")
            l->show();
        l->move(x, 4);
        if (n != "T_SongText") x += l->width() + 4;
    }
    m_fixed["T_Move"]->setVisible(!core::settings().checkOn(check::kTouchMenuFullScreen));
    for (const char* name : {"Beenden", "HauptMenu"}) m_fixed[name]->show();
    // Leaving the bar restarts the countdown before the menu is shown.
    touchMenuState().countdown = TouchMenuModel::autoexitSeconds(core::settings());
    Menu_Anzeigen();
}

void Touchscreen::startDrag(QMouseEvent* e) {
    m_dragging = true;
    m_dragMoved = false;
    m_dragStart = e->globalPosition().toPoint();
    m_dragWindowStart = pos();
    m_mainStart = m_main ? m_main->pos() : QPoint();
    setCursor(Qt::SizeAllCursor);
    // In full mode the window turns mostly see-through while dragged: 80 of 255.
    if (!m_model.state().barMode) setWindowOpacity(kDragOpacity / 255.0);
}

void Touchscreen::drag(QMouseEvent* e) {
    if (!m_dragging) return;
    const QPoint delta = e->globalPosition().toPoint() - m_dragStart;
    // Under 3 pixels of movement a tap stays a tap; once moved, the window follows exactly.
    if (delta.manhattanLength() < 3 && !m_dragMoved) return;
    m_dragMoved = true;
    move(m_dragWindowStart + delta);
    // In full mode the dashboard goes along under the menu.
    if (!m_model.state().barMode && m_main) m_main->move(m_mainStart + delta);
}

void Touchscreen::endDrag(QMouseEvent*, bool onSymbol) {
    if (!m_dragging) return;
    m_dragging = false;
    unsetCursor();
    if (!m_model.state().barMode) {
        // In full mode the release only brings back the opacity.
        setWindowOpacity(m_opacity);
        return;
    }
    if (m_dragMoved) {
        // A moved bar stores its place in twips: x 100 is 1500.
        storeBarPosition(static_cast<int>(std::lround(y() * kTwipsPerPixel)),
                         static_cast<int>(std::lround(x() * kTwipsPerPixel)));
        return;
    }
    // A tap on the symbol without movement restores the main window, and with Check 201 on also
    // leaves the bar; a tap on T_Move does nothing.
    if (onSymbol) {
        if (m_main) {
            m_main->showNormal();
            m_main->raise();
        }
        if (core::settings().checkOn(check::kTouchscreen)) leaveBarMode();
    }
}

void Touchscreen::runFreeButton(int i) {
    const FreeButton& b = m_appearance.freeButtons[static_cast<std::size_t>(i)];
    switch (b.function) {
    case FreeButton::Function::Start:
        // The program is handed to the shell; a failure is only logged.
        if (!platform::shellOpen(b.program))
            core::WriteDebug(b.program, " / T_Extra: program not started");
        break;
    case FreeButton::Function::SendMessage:
    case FreeButton::Function::SendKeys:
        // No window system lets a program send commands or keys into another program's window.
        core::WriteDebug(b.program, " / T_Extra: messages and keys to other programs are not "
                                    "sent");
        break;
    case FreeButton::Function::No:
        break;
    }
    // GoBack is only logged.
    if (b.goBack) {
        core::WriteDebug("", " / T_Extra: GoBack, the focus stays");
    }
}

// ---- the controller ------------------------------------------------------------------------

TouchMenuController::TouchMenuController(QWidget* mainWindow) : m_main(mainWindow) {
    // Lets core code open the menu at a pair of pages; the destructor removes it again.
    core::setTouchMenuOpener([this](int left, int right) { open(left, right); });
}

TouchMenuController::~TouchMenuController() {
    core::setTouchMenuOpener(nullptr);
    delete m_window;
}

void TouchMenuController::open(int leftPage, int rightPage) {
    // A window that is fading out is gone already; the menu is loaded anew on each opening.
    if (!m_window || m_window->unloading()) m_window = new Touchscreen(m_main);
    // The pages must be set before Menu_Anzeigen builds them; the timer starts last.
    m_window->model().open(leftPage, core::settings(), rightPage);
    m_window->Menu_Anzeigen();
    m_window->autoexitTimer().start();
}

void TouchMenuController::unload() {
    if (m_window) m_window->unload();
}

void storeBarPosition(int topTwips, int leftTwips) {
    core::SettingsTables& s = core::settings();
    // Both values are stored as decimal text in the settings at once; a failed save is only logged
    // and leaves them set for this run.
    s.setWert(werte::kTouchBarTop, std::to_string(topTwips));
    s.setWert(werte::kTouchBarLeft, std::to_string(leftTwips));
    // Kept for the next start, beside the other values the user chose.
    if (!core::storeUserChanges({{core::SettingsTable::Werte, werte::kTouchBarTop},
                                 {core::SettingsTable::Werte, werte::kTouchBarLeft}}))
        core::WriteDebug("", " / Touch bar position not stored");
}

} // namespace ortavis::touch
