/*
 * Shows a warning picture over the whole screen. WarnOverlay owns two top-level windows: a
 * translucent darkening layer (Abdunklung) over the screen and a picture window (WarnBild) inset
 * by 50 pixels. Both pass mouse moves and keys back to WarnOverlay. WarnShow records the show in
 * m_state and starts a 200 ms poll. checkClose, mouseMoved and keyPressed ask m_state whether to
 * close, and close hides both windows and returns focus to the window that was active when the
 * layer appeared. warnOverlay() gives one overlay per process.
 */
#include "poi/ui/warn_overlay.h"

#include <algorithm>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "base/clock.h"
#include "base/qt_text.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "touch/ui/focus_return.h"

namespace ortavis::poi {

namespace {

// An alpha of 170 out of 255 for the darkening layer.
constexpr int kLayerAlpha = 170;
// Picture pixels of this RGB become fully transparent.
const QRgb kPictureKey = qRgb(156, 202, 252);

// The low byte is red, so 0x0000FF gives red; values outside 24 bits become black.
QColor platformColour(std::int64_t c) {
    if (c < 0 || c > 0xFFFFFF) c = 0;
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

// The windows of the overlay: frameless, above the others, never activated by showing.
void makeOverlayWindow(QWidget* w) {
    w->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->setAttribute(Qt::WA_TranslucentBackground);
    // Mouse tracking reports moves without a button pressed, which dismissByMouse needs;
    // ClickFocus lets keys arrive once a window is clicked.
    w->setMouseTracking(true);
    w->setFocusPolicy(Qt::ClickFocus);
}

} // namespace

// ---- Abdunklung ----

Abdunklung::Abdunklung(WarnOverlay& overlay) : m_overlay(overlay) {
    setObjectName("Abdunklung");
    makeOverlayWindow(this);
}

QColor Abdunklung::layerColour() const {
    QColor c = platformColour(core::settings().farbe(farben::kMiniPoiBack));
    c.setAlpha(kLayerAlpha);
    return c;
}

void Abdunklung::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Source mode writes the alpha as given instead of blending it over the translucent
    // background.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), layerColour());
}

void Abdunklung::mouseMoveEvent(QMouseEvent* e) {
    m_overlay.mouseMoved(e->globalPosition().toPoint());
}

void Abdunklung::keyPressEvent(QKeyEvent* e) {
    m_overlay.keyPressed(e->key());
}

// ---- WarnBild ----

WarnBild::WarnBild(WarnOverlay& overlay) : m_overlay(overlay) {
    setObjectName("WarnBild");
    makeOverlayWindow(this);
}

// The old picture is cleared first, so a file that fails to load leaves only the caption. ARGB32
// gives each pixel its own alpha. Pixels whose RGB matches the key, whatever their alpha, are set
// to 0 (transparent).
void WarnBild::setContent(const QString& picturePath, const QString& caption) {
    m_caption = caption;
    m_picture = QImage();
    QImage image(picturePath);
    if (!image.isNull()) {
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if ((line[x] & 0xFFFFFF) == (kPictureKey & 0xFFFFFF)) line[x] = 0;
        }
        m_picture = image;
    }
    update();
}

void WarnBild::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    // Positions use u = h/5. The caption sits in the top band from 0.1u, and the picture is 72% of
    // the height, centred, from 1.2u. For h=600: u=120, and the picture is 432 px tall from y=144.
    const double w = width(), h = height(), u = h / 5;
    if (!m_picture.isNull()) {
        const double s = 0.72 * h / m_picture.height();
        const QRectF target(w / 2 - s * m_picture.width() / 2, 1.2 * u, s * m_picture.width(),
                            s * m_picture.height());
        p.drawImage(target, m_picture);
    }
    QFont font("Arial");
    font.setBold(true);
    // Font size is h/22 points at 96/72 pixels per point; h=600 gives 36.36, truncated to 36.
    font.setPixelSize(std::max(1, static_cast<int>(h / 22 * 96 / 72)));
    p.setFont(font);
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    // A black copy offset by 3 px is drawn first as a shadow, then the coloured caption on top.
    p.setPen(Qt::black);
    p.drawText(QRectF(w / 100 + 3, 3 + 0.1 * u, w - w / 100, u), flags, m_caption);
    p.setPen(platformColour(core::settings().farbe(farben::kMiniPoiText)));
    p.drawText(QRectF(w / 100, 0.1 * u, w - w / 100, u), flags, m_caption);
}

void WarnBild::mouseMoveEvent(QMouseEvent* e) {
    m_overlay.mouseMoved(e->globalPosition().toPoint());
}

void WarnBild::keyPressEvent(QKeyEvent* e) {
    m_overlay.keyPressed(e->key());
}

// ---- WarnOverlay ----

WarnOverlay::WarnOverlay() {
    // Neither window has a parent, so the destructor deletes both.
    m_layer = new Abdunklung(*this);
    m_picture = new WarnBild(*this);
    m_poll.setInterval(200);
    connect(&m_poll, &QTimer::timeout, this, &WarnOverlay::checkClose);
}

WarnOverlay::~WarnOverlay() {
    delete m_picture;
    delete m_layer;
}

void WarnOverlay::WarnShow(const std::string& pictureFile, const std::string& text) {
    const QPoint mouse = QCursor::pos();
    const bool layerVisible = m_layer->isVisible();
    // Called on every WarnShow, also while the overlay is already visible, with the cursor
    // position at that moment and the warnPicture setting (default 8).
    m_state.show(core::clock().tickMs(), {mouse.x(), mouse.y()},
                 static_cast<int>(core::settings().wertNumber(werte::kWarnPicture, 8)));
    // Only the first show records where focus returns and sets the geometry: the main window's
    // screen, else the primary screen, else 1024x768. A later warning only replaces the content.
    if (!layerVisible) {
        m_focusReturn = QApplication::activeWindow();
        QScreen* screen = m_main ? m_main->screen() : QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
        m_layer->setGeometry(area);
        m_picture->setGeometry(area.adjusted(50, 50, -50, -50));
    }
    m_picture->setContent(core::toQt(pictureFile), core::toQt(text));
    if (!layerVisible) m_layer->show();
    m_picture->show();
    m_picture->raise();
    m_picture->update();
    m_poll.start();
}

void WarnOverlay::checkClose() {
    if (m_state.closeDue(core::clock().tickMs())) close();
    // The poll stops itself once m_state no longer reports the overlay as shown.
    if (!m_state.shown()) m_poll.stop();
}

void WarnOverlay::mouseMoved(QPoint global) {
    if (m_state.dismissByMouse({global.x(), global.y()})) close();
}

void WarnOverlay::keyPressed(int key) {
    if (m_state.dismissByKey(key == Qt::Key_Space)) close();
}

void WarnOverlay::close() {
    m_poll.stop();
    m_picture->hide();
    m_layer->hide();
    // Focus is handed back only if another window is active now.
    if (m_focusReturn && QApplication::activeWindow() != m_focusReturn)
        touch::bringToFront(m_focusReturn);
}

WarnOverlay& warnOverlay() {
    static WarnOverlay* overlay = new WarnOverlay; // lives until the program ends
    return *overlay;
}

// Forwards to the single overlay, creating it on first use.
void WarnShow(const std::string& pictureFile, const std::string& text) {
    warnOverlay().WarnShow(pictureFile, text);
}

} // namespace ortavis::poi
