/*
 * Draws and drives the always-on-top POI mini display for one entry of the process-wide message
 * list. setUp reads the appearance, background, arrow picture and stored position once. Anzeigen
 * builds the view for an entry or for the empty state and resizes or hides the window. paintEvent
 * only copies the image that render draws from that view, so every output goes through render. The
 * mouse handlers share the press state so that a drag moves the window and stores its place, while
 * a plain click gives it the keyboard focus.
 */
#include "poi/ui/warnung.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "base/app_state.h"
#include "base/qt_text.h"
#include "core/language.h"
#include "core/menu_commands.h"
#include "core/notices.h"
#include "core/prompts.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "core/settings_store.h"
#include "gps/gps_state.h"
#include "poi/meldung.h"
#include "poi/poi_categories.h"
#include "touch/ui/focus_return.h"

namespace ortavis::poi {

namespace {

// Page numbers handed to openTouchMenu: the menu bar, with the POI page opened beside it.
constexpr int kTouchPageMenuBar = 0;
constexpr int kTouchPagePoi = 30; // MPOI in the touch menu's numbering

// Stored positions are in twips; at 15 per pixel, 1500 twips is 100 pixels.
constexpr int kTwipsPerPixel = 15;
const QRgb kListKey = qRgb(252, 202, 156);

// Values outside 0..0xFFFFFF become black. The low byte is red, so 0x0000FF gives pure red and
// 0xFF0000 gives pure blue.
QColor platformColour(std::int64_t c) {
    if (c < 0 || c > 0xFFFFFF) c = 0;
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

QRect qRect(const PixelRect& r) {
    return QRect(r.left, r.top, r.width, r.height);
}

// A picture whose key colour becomes transparent.
QImage keyedPicture(const QString& path) {
    // A file that does not load gives a null image, which callers test for.
    QImage image(path);
    if (image.isNull()) return image;
    // Converting to ARGB32 first lets each pixel be read and rewritten as one QRgb per column.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (kListKey & 0xFFFFFF)) line[x] = 0;
    }
    return image;
}

std::optional<int> twips(const std::string& text) {
    const auto v = core::parseDecimal(text);
    // Values beyond ten million, or text that does not parse, count as absent, so the int
    // conversion cannot overflow.
    if (!v || std::fabs(*v) > 1e7) return std::nullopt;
    // The fraction is truncated, so "1507.9" gives 1507.
    return static_cast<int>(*v);
}

} // namespace

// The arrow is built on a 0..size square and points up: the head runs from 4 % to 46 % of the
// height and the shaft is 14 % wide.
QImage defaultArrowPicture(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    QPainterPath arrow;
    arrow.moveTo(s / 2, s * 0.04);
    arrow.lineTo(s * 0.9, s * 0.46);
    arrow.lineTo(s * 0.57, s * 0.46);
    arrow.lineTo(s * 0.57, s * 0.96);
    arrow.lineTo(s * 0.43, s * 0.96);
    arrow.lineTo(s * 0.43, s * 0.46);
    arrow.lineTo(s * 0.1, s * 0.46);
    arrow.closeSubpath();
    // The white outline is a twentieth of the size wide, with round joins so the tip is not cut
    // off.
    p.setPen(QPen(Qt::white, s / 20, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(200, 0, 0));
    p.drawPath(arrow);
    return image;
}

Warnung::Warnung(QWidget* mainWindow) : QWidget(nullptr), m_main(mainWindow) {
    setObjectName("Warnung");
    setWindowTitle("POI Warning");
    // As a frameless tool window that stays on top, the display has no taskbar entry or title bar.
    // Together with the next two lines, showing or updating it never takes the focus.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setUp();
    // It starts in the empty state (255) until the warner hands it an entry.
    Anzeigen(255);
}

bool Warnung::fastMode() const {
    return core::app().graphicsMode == core::GraphicsMode::Fast;
}

void Warnung::setUp() {
    const core::SettingsTables& s = core::settings();
    // An empty setting leaves the background unset. A path that names no file is cleared as well,
    // so the fill colour is used instead.
    std::string background = s.wert(werte::kMiniPoiBackground).empty()
                                 ? ""
                                 : expandPath(s.wert(werte::kMiniPoiBackground));
    if (!filePresent(background)) background.clear();
    m_look =
        readMiniAppearance(core::programIniPath(), core::appPath("\\Design\\MiniPOI\\Colors.ini"),
                           background, [](const std::string& text) {
                               // Value errors in the appearance files are reported in a critical
                               // prompt with an OK button.
                               core::prompts().show(text, "Value Error", core::PromptButtons::Ok,
                                                    core::PromptIcon::Critical);
                           });
    m_background = background.empty() ? QImage() : QImage(core::toQt(background));
    m_arrow = m_look.directionPicture.empty()
                  ? defaultArrowPicture(128)
                  : keyedPicture(core::toQt(expandPath(m_look.directionPicture)));
    // An appearance picture that fails to load falls back to the drawn arrow, so m_arrow is never
    // null.
    if (m_arrow.isNull()) m_arrow = defaultArrowPicture(128);

    int left = 0, top = 0;
    // The stored twips position is used only when both top and left parse. Otherwise the window
    // starts at 0,0.
    if (auto t = twips(s.wert(werte::kMiniPoiTop)), l = twips(s.wert(werte::kMiniPoiLeft));
        t && l) {
        top = *t / kTwipsPerPixel;
        left = *l / kTwipsPerPixel;
    }
    // Any non-zero left or top in the appearance overrides the stored position.
    if (m_look.window.left != 0 || m_look.window.top != 0) {
        left = m_look.window.left;
        top = m_look.window.top;
    }
    // A minimum size of 40 by 19 keeps the window visible and large enough to grab when the
    // appearance gives no size.
    setGeometry(left, top, std::max(m_look.window.width, 40), std::max(m_look.window.height, 19));
    // Kept so that Anzeigen can restore the full height after an empty state has shrunk the
    // window.
    m_normalHeight = height();
}

// Called from the const render. The mutable cache keeps one picture, so repaints of the same entry
// do not reload the file.
const QImage& Warnung::entryPicture(const std::string& name) const {
    if (name == m_pictureName) return m_picture;
    // The name is remembered even when loading fails, so a missing picture stays null and is not
    // retried until the name changes.
    m_pictureName = name;
    m_picture = QImage();
    if (name.empty()) return m_picture;
    // A category row whose TableName matches and that has its own Picture takes precedence over
    // the default file in the POI folder named after the entry.
    for (const CategoryRow& row : poiState().rows)
        if (row.TableName == name && !row.Picture.empty())
            return m_picture = keyedPicture(core::toQt(row.Picture));
    return m_picture = keyedPicture(core::toQt(core::appPath("\\POI\\" + name + ".bmp")));
}

void Warnung::Anzeigen(int index) {
    const Meldungen& list = meldungen();
    const core::SettingsTables& s = core::settings();
    const double speed = gps::gpsState().Speed;
    const bool miles = s.checkOn(check::kMiles);
    // Index 255 and an empty list both select the empty state. Any other index from 0 to count()
    // is shown as an entry.
    const bool entry = !list.empty() && index >= 0 && index <= list.count() && index != 255;
    if (entry) {
        m_index = index;
        const Meldung& m = list[index];
        m_view = miniView(&m, m_look, speed, miles, "");
        // The tool tip and the notice 205 are only refreshed when the text changes, not on every
        // step with the same entry.
        if (m.DisplayText != m_shownText) {
            m_shownText = m.DisplayText;
            core::Hinweis("", 205, true);
            setToolTip(core::toQt(m.DisplayText));
        }
        // Returns from a smaller empty-state height to the height set up at start.
        if (height() != m_normalHeight) resize(width(), m_normalHeight);
        // The window reappears only if the empty state hid it. A window the user closed with its
        // close picture stays hidden.
        if (m_hiddenEmpty) {
            m_hiddenEmpty = false;
            show();
        }
    } else {
        m_index = 255;
        // The empty view carries message 103 as its text.
        m_view = miniView(nullptr, m_look, speed, miles, core::language().messages(103));
        m_shownText.clear();
        // emptyHeight picks the empty-state height from the two options. A result of 0 means hide
        // the window.
        const int h = emptyHeight(m_normalHeight, s.option(options::kMiniPoiSmaller),
                                  s.option(options::kMiniPoiHidden));
        if (h == 0) {
            // The flag stays set across repeated empty steps, so the window is shown again when
            // the next entry arrives.
            m_hiddenEmpty = isVisible() || m_hiddenEmpty;
            hide();
        } else {
            resize(width(), h);
        }
    }
    // Every call repaints, because distance, angle and colours change even when the entry is the
    // same.
    update();
}

QRect Warnung::closeBox() const {
    // A 16-pixel square, 2 pixels in from the top right corner. mousePressEvent tests clicks
    // against the same box.
    return QRect(width() - 18, 2, 16, 16);
}

QImage Warnung::render() const {
    // At least 1 by 1, so a zero-sized window still gives a valid image and painter.
    QImage image(std::max(1, width()), std::max(1, height()), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    const bool fast = fastMode();
    p.setRenderHint(QPainter::Antialiasing, !fast);
    p.setRenderHint(QPainter::TextAntialiasing, !fast);
    p.setRenderHint(QPainter::SmoothPixmapTransform, !fast);
    const QColor back = platformColour(m_view.background);
    // The background picture is skipped in fast mode and for a danger entry, so the view's
    // background colour shows instead.
    if (!fast && !m_background.isNull() && !m_view.danger)
        p.drawImage(image.rect(), m_background);
    else
        p.fillRect(image.rect(), back);

    const QRect symbol = qRect(m_look.symbol);
    const QRect direction = qRect(m_look.direction);
    if (fast) {
        p.fillRect(symbol, back);
        p.fillRect(direction, back);
    }
    if (!m_view.nothing) {
        const QImage& picture = entryPicture(m_view.pictureName);
        if (!picture.isNull()) {
            // Scaled to fit the symbol box while keeping its aspect ratio, then centred. A 64×32
            // picture in a 40×40 box is drawn 40×20 and centred.
            const QSize size = picture.size().scaled(symbol.size(), Qt::KeepAspectRatio);
            p.drawImage(QRect(symbol.center() - QPoint(size.width() / 2, size.height() / 2), size),
                        picture);
        }
        // Fast mode draws the arrow as lines: first 5 pixels white, then 3 pixels red on top,
        // which leaves a white outline.
        if (fast) {
            const auto lines =
                arrowLines(direction.width(), direction.height(), m_view.signedAngle);
            for (const auto& [colour, width] :
                 {std::pair{QColor(Qt::white), 5}, std::pair{QColor(200, 0, 0), 3}}) {
                p.setPen(QPen(colour, width));
                for (const auto& l : lines)
                    p.drawLine(QPointF(direction.left() + l[0], direction.top() + l[1]),
                               QPointF(direction.left() + l[2], direction.top() + l[3]));
            }
        } else {
            p.save();
            p.translate(QRectF(direction).center());
            // QPainter turns clockwise, so 360 − angle turns the upward arrow the other way. An
            // angle of 90 rotates by 270, and the arrow points left.
            p.rotate(360 - m_view.signedAngle);
            // The arrow stays square in the shorter side of the direction box, centred on it.
            const double side = std::min(direction.width(), direction.height());
            p.drawImage(QRectF(-side / 2, -side / 2, side, side), m_arrow);
            p.restore();
        }
    }

    auto label = [&](const QRect& box, const std::string& family, double size, bool bold,
                     std::int64_t colour, const std::string& text, int flags) {
        QFont font(core::toQt(family));
        // Font sizes are points at 96 dpi, so 9 points becomes 12 pixels. The minimum is 1 pixel.
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(size * 96 / 72))));
        font.setBold(bold);
        p.setFont(font);
        QString t = core::toQt(text);
        // Windows line breaks would otherwise draw as an extra character or a double break.
        t.replace("\r\n", "\n");
        // Any non-empty shadow setting draws a black copy one pixel down and to the right,
        // underneath the coloured text.
        if (!m_look.shadow.empty()) {
            p.setPen(Qt::black);
            p.drawText(box.translated(1, 1), flags, t);
        }
        p.setPen(platformColour(colour));
        p.drawText(box, flags, t);
    };
    // The distance line is bold on one line. The info text below wraps at word boundaries inside
    // its box.
    label(qRect(m_look.text), m_look.textFont, m_look.textFontSize, true, m_view.distanceColor,
          m_view.distanceText, Qt::AlignLeft | Qt::AlignVCenter);
    label(qRect(m_look.info), m_look.infoFont, m_look.infoFontSize, false, m_view.infoColor,
          m_view.infoText, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);

    if (m_look.exitVisible) {
        const QRect box = closeBox();
        p.setPen(QPen(QColor(160, 160, 160), 2));
        // The cross is drawn 4 pixels inside the close box on every side.
        p.drawLine(box.topLeft() + QPoint(4, 4), box.bottomRight() - QPoint(4, 4));
        p.drawLine(box.topRight() + QPoint(-4, 4), box.bottomLeft() + QPoint(4, -4));
    }
    return image;
}

void Warnung::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, render());
}

void Warnung::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // A hit on the close picture hides the window and clears m_hiddenEmpty, so Anzeigen does not
    // show it again by itself.
    if (m_look.exitVisible && closeBox().contains(e->pos())) {
        m_hiddenEmpty = false;
        hide();
        if (onClosed) onClosed();
        return;
    }
    m_pressed = true;
    m_moved = false;
    // The offset inside the window keeps the grabbed point under the cursor while dragging. The
    // global point is the origin for the drag threshold.
    m_pressOffset = e->pos();
    m_pressGlobal = e->globalPosition().toPoint();
    setCursor(Qt::SizeAllCursor);
}

void Warnung::mouseMoveEvent(QMouseEvent* e) {
    if (!m_pressed) return;
    const QPoint global = e->globalPosition().toPoint();
    // A drag starts only after more than 2 pixels of Manhattan distance. Once started, the window
    // follows even small moves.
    if ((global - m_pressGlobal).manhattanLength() > 2) m_moved = true;
    if (m_moved) move(global - m_pressOffset);
}

void Warnung::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !m_pressed) return;
    m_pressed = false;
    unsetCursor();
    if (m_moved) {
        // The new place is stored in twips, so x = 100 is saved as "1500". setUp reads it back the
        // same way.
        core::settings().setWert(werte::kMiniPoiTop, std::to_string(y() * kTwipsPerPixel));
        core::settings().setWert(werte::kMiniPoiLeft, std::to_string(x() * kTwipsPerPixel));
        return;
    }
    // A click without a drag: the keys may now reach the window.
    setFocusPolicy(Qt::ClickFocus);
    activateWindow();
    setFocus();
}

void Warnung::mouseDoubleClickEvent(QMouseEvent*) {
    // A minimized main window is restored and raised first.
    if (m_main && m_main->isMinimized()) {
        m_main->showNormal();
        touch::bringToFront(m_main);
    }
    // With the touch menu on, the POI page opens beside the menu bar.
    const core::SettingsTables& s = core::settings();
    // With touchscreen and touch menu both on, the touch menu handles the double-click if it
    // opens. Otherwise, or if it fails, onOpenList is called.
    if (s.checkOn(check::kTouchscreen) && s.checkOn(check::kTouchMenu) &&
        core::openTouchMenu(kTouchPageMenuBar, kTouchPagePoi))
        return;
    if (onOpenList) onOpenList();
}

void Warnung::keyPressEvent(QKeyEvent* e) {
    // Up shows index 2 and Down index 0. Every other key goes to the default handling.
    if (e->key() == Qt::Key_Up)
        Anzeigen(2);
    else if (e->key() == Qt::Key_Down)
        Anzeigen(0);
    else
        QWidget::keyPressEvent(e);
}

} // namespace ortavis::poi
