#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

class QPainter;
class QPaintDevice;

// The drawing surface that the map window, the dashboard and the warning windows draw through:
// a thin layer over QPainter on ARGB32 (premultiplied) images and widgets that adds the
// program's own conventions:
// - colours come as 24-bit platform numbers in blue-green-red order (255 is red, as the
//   settings store them) and are turned into opaque ARGB here, and only here;
// - pens have pixel widths, coordinates are pixels of the window or image;
// - a numbered table of paths, text along a segment, text boxes and label captions;
// - anti-aliasing presets by the graphics mode (10 fast: none, 0 normal, 7 best);
// - every failing operation sets a status (numbered like the platform graphics library's, so
//   the descriptions stay the ones users and logs know) and reports it to the owning window.
namespace ortavis::map {

// --- Colours ----------------------------------------------------------------------------------

// 0x00BBGGRR -> 0xFFRRGGBB. Zero, negative and values above 0xFFFFFF give opaque black.
std::uint32_t RGBtoARGB(std::int64_t platformColor);
// The ARGB colour an operation draws with: the value itself when isArgb, else converted.
std::uint32_t resolveColor(std::int64_t color, bool isArgb);
QColor qColor(std::uint32_t argb);

// --- Status and error reporting ---------------------------------------------------------------

enum GraphicsStatus : int {
    kOk = 0,
    kGenericError = 1,
    kInvalidParameter = 2,
    kOutOfMemory = 3,
    kWrongState = 8,
    kFileNotFound = 10,
    kUnknownImageFormat = 13,
};
// "Generic Error", "Invalid Parameter", ... ; "Unknown GDI+ Error" for numbers it does not know.
std::string_view statusDescription(int status);

// The owning window's side of the error event.
class GraphicsErrorHandler {
public:
    virtual ~GraphicsErrorHandler() = default;
    virtual void graphicsError(std::string_view className, std::string_view description,
                               int status) = 0;
};

// The shared start-up object: every surface, bitmap and font created with it reports its
// failures through it to one handler (or to nobody).
class cGDIP {
public:
    explicit cGDIP(GraphicsErrorHandler* handler = nullptr) : m_handler(handler) {}
    void setErrorHandler(GraphicsErrorHandler* handler) { m_handler = handler; }
    // Raises the error event for a status other than 0.
    void report(std::string_view className, int status) const;

private:
    GraphicsErrorHandler* m_handler;
};

// --- Companions -------------------------------------------------------------------------------

// A font by name, size in points, bold and italic.
class cFont {
public:
    cFont() = default;
    cFont(std::string_view name, double sizePt, bool bold = false, bool italic = false);
    const QFont& font() const { return m_font; }
    std::string family() const;
    double size() const { return m_font.pointSizeF(); }
    bool bold() const { return m_font.bold(); }
    bool italic() const { return m_font.italic(); }

private:
    QFont m_font;
};

// A 32-bit ARGB bitmap.
class cBitmap {
public:
    explicit cBitmap(const cGDIP* gdip = nullptr) : m_gdip(gdip) {}
    int Create(int width, int height);  // transparent
    int Load(const std::string& path);  // any format Qt reads; converted to ARGB
    int FromImage(const QImage& image); // converted to ARGB when needed
    int FromGraphics(const QPaintDevice& surface, int width, int height); // a copy of a surface
    cBitmap Clone(int x, int y, int width, int height) const;
    // Pixels of the given platform colour (blue-green-red) become fully transparent.
    int MakeTransparent(std::uint32_t platformColor);
    void Dispose() { m_image = QImage(); }
    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }
    QImage::Format PixelFormat() const { return m_image.format(); }
    bool isNull() const { return m_image.isNull(); }
    QImage& image() { return m_image; }
    const QImage& image() const { return m_image; }

private:
    int fail(int status) const;
    const cGDIP* m_gdip;
    QImage m_image;
};

// A 24-bit picture with the simple edits pictures of maps and skins need.
class cPicture24 {
public:
    cPicture24() = default;
    explicit cPicture24(const QImage& image) { setImage(image); }
    bool Load(const std::string& path);
    void setImage(const QImage& image) { m_image = image.convertToFormat(QImage::Format_RGB888); }
    const QImage& image() const { return m_image; }
    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }
    void Resize(int width, int height);
    void Crop(int x, int y, int width, int height);
    void Fit(int maxWidth, int maxHeight); // keeps the aspect ratio
    void Rotate(int quarterTurns);         // clockwise
    void Flip(bool horizontal, bool vertical);
    std::uint32_t Pixel(int x, int y) const; // platform colour; 0 outside
    void SetPixel(int x, int y, std::uint32_t platformColor);

private:
    QImage m_image;
};

// Image attributes of DrawImageRectRectIAttr: colours between keyLow and keyHigh (ARGB, per
// channel) are left out.
struct ImageAttributes {
    bool hasColorKey = false;
    std::uint32_t keyLow = 0;
    std::uint32_t keyHigh = 0;
};

// What DrawLabel needs of a window label, in pixels of the surface.
struct LabelLook {
    std::string caption; // Windows-1252
    double left = 0, top = 0, width = 0, height = 0;
    std::uint32_t foreColor = 0; // platform colour
    std::uint32_t backColor = 0; // platform colour
    int alignment = 0;           // 0 left, 1 right, 2 centred
    bool wordWrap = false;
    int backStyle = 0; // 0 transparent, 1 opaque
    std::string tag;   // "4", "5", "6": shadow styles
};

// Line caps, numbered like the platform library's: 0 flat, 1 square, 2 round, 3 triangle,
// 0x11 square anchor, 0x12 round anchor, 0x13 diamond anchor, 0x14 arrow anchor.
enum LineCap : int {
    kCapFlat = 0,
    kCapSquare = 1,
    kCapRound = 2,
    kCapTriangle = 3,
    kCapSquareAnchor = 0x11,
    kCapRoundAnchor = 0x12,
    kCapDiamondAnchor = 0x13,
    kCapArrowAnchor = 0x14,
};

// --- The surface ------------------------------------------------------------------------------

class cGraphics {
public:
    explicit cGraphics(const cGDIP* gdip = nullptr);
    ~cGraphics();
    cGraphics(const cGraphics&) = delete;
    cGraphics& operator=(const cGraphics&) = delete;

    // Attaching. A surface draws on one device at a time; attaching again releases the first.
    int CreateFromDevice(QPaintDevice* device); // a widget in its paint event, an image
    int CreateFromPainter(QPainter* painter);   // draws through a painter that someone else owns
    int GetGraphicsContext(cBitmap& bitmap);
    void Dispose();
    QPainter* handle() const { return m_painter; }
    QPaintDevice* DC() const;
    int CurErr() const { return m_curErr; }

    // State and transform. Order 0 applies the new step before the current transform, 1 after.
    int Clear(std::uint32_t argb = 0);
    int Save(int& state);
    int Restore(int state);
    int ResetTransform();
    int TranslateTransform(double dx, double dy, int order = 0);
    int RotateTransform(double angleDeg, int order = 0);
    int ScaleTransform(double sx, double sy, int order = 0);

    // Quality: interpolation mode numbers 0..7 (5 nearest neighbour), text hints 0..5
    // (1 and 2 without anti-aliasing). SetQuality(0) normal: smooth text only; (4) smooth text,
    // fast shapes; (7) everything smooth; 10 and above: nothing smooth (the fast mode).
    int SetInterpolationMode(int mode);
    int SetTextRenderingHint(int hint);
    int SetQuality(int mode);
    bool antialiased() const { return m_smoothShapes; }
    bool textAntialiased() const { return m_smoothText; }

    // Lines and shapes.
    int DrawLineI(std::int64_t color, double width, double x1, double y1, double x2, double y2,
                  bool argb = false);
    int DrawLineCaps(std::int64_t color, int startCap, int endCap, double width, double x1,
                     double y1, double x2, double y2, bool argb = false);
    int DrawLines(std::int64_t color, double width, std::span<const QPointF> pt, int count,
                  int caps = kCapFlat, bool argb = false);
    // A polyline with a hatched pen (hatch style numbers 0..52 of the platform library).
    int DrawMusterLines(std::int64_t color, std::int64_t backColor, double width, int muster,
                        std::span<const QPointF> pt, int count, int caps = kCapFlat,
                        bool argb = false);
    // A filled polygon, alternate fill rule, no outline.
    int DrawPolygon(std::int64_t color, double width, std::span<const QPointF> pt, int count,
                    bool argb = false);
    int DrawBox(std::int64_t color, double left, double top, double width, double height,
                bool argb = false);
    // The outline of a circle whose bounding square has side `diameter`, centred on (x, y).
    int DrawCircle(double x, double y, double width, double diameter, std::int64_t color,
                   bool argb = false);
    // A filled circle, same geometry; the colour is always a platform colour.
    int DrawSolidCircle(double x, double y, double diameter, std::int64_t color);

    // Pictures.
    int DrawImageI(const QImage& image, double x, double y);
    int DrawImageRectI(const QImage& image, double x, double y, double width, double height);
    int DrawImageRectRectI(const QImage& image, double dstX, double dstY, double dstWidth,
                           double dstHeight, double srcX, double srcY, double srcWidth,
                           double srcHeight);
    int DrawImageRectRectIAttr(const QImage& image, double dstX, double dstY, double dstWidth,
                               double dstHeight, double srcX, double srcY, double srcWidth,
                               double srcHeight, const ImageAttributes& attributes);

    // Text. Colours above 0xFFFFFF are ARGB, others platform colours. center 0: left-aligned at
    // (left, top) without a size limit; 1: right-aligned in a rectangle of the measured size;
    // 2: centred in the given rectangle. heightCenter 1 centres the lines vertically.
    int DrawString(std::string_view text, std::uint32_t color, const cFont& font, int center = 0,
                   int heightCenter = 0, double left = 0, double top = 0, double width = 0,
                   double height = 0);
    // Text along the segment (x1, y1)-(x2, y2), never upside down.
    int DrawStringAngle(std::string_view text, std::uint32_t color, const cFont& font, int center,
                        double left, double top, double x1, double y1, double x2, double y2);
    // Text with an optional background box and border. Returns the measured text height when
    // height is 0, else the measured top when top is 0, else 0.
    double DrawTextBox(std::string_view text, std::int64_t color, std::int64_t backColor,
                       const cFont& font, bool backBox, double left, double top, double width,
                       double height, bool topIsTop, bool argb, bool border, bool center);
    // A window label's caption in the label's place, anti-aliased, with the shadow its tag asks.
    int DrawLabel(const LabelLook& label, const cFont& font);
    // center here: 1 centred, 2 left, 3 right.
    int MeasureString(std::string_view text, const cFont& font, QRectF& boundingBox,
                      int& characters, int& lines, int center = 2, int heightCenter = 0,
                      double left = 0, double top = 0, double width = 0, double height = 0);
    // Text with a font of `sizePx` pixels height, rotated by `angleDeg` counter-clockwise.
    int TextOutput(double x, double y, double angleDeg, double sizePx, bool bold,
                   std::string_view text, std::string_view fontName);

    // Numbered paths (1, 2, ...). Operations on a number without a path do nothing and give 0.
    int PathCreate(int path);
    int PathClear(int path); // 0 or below: every path
    int PathAddPath(int path, int addPath, bool connect);
    int PathAddLines(int path, std::span<const QPointF> pt, int count, bool closeFig);
    int PathAddString(int path, std::string_view text, const cFont& font, int center = 0,
                      int heightCenter = 0, double left = 0, double top = 0, double width = 0,
                      double height = 0);
    // fillOut 0 outline, 1 outline and fill, 2 fill only.
    int PathDraw(int path, std::int64_t color, std::int64_t fillColor, double width, int fillOut,
                 int caps = kCapFlat, bool argb = false);
    // On the outline drawn with a pen of `width`, or inside the path when width <= 0.
    bool PathPtAtPath(int path, double x, double y, double width) const;
    // Closes the current figure and gives every point; returns the index of the last point.
    int PathGetPath(int path, std::vector<QPointF>& pt);
    const QPainterPath* path(int path) const;

    // Direction of a segment in whole degrees: down 0, right -90, left 90, up -180.
    static int GetWinkel(double x1, double y1, double x2, double y2);

private:
    int done(int status);
    bool ready();
    QPainterPath* pathAt(int path, bool create);
    QRectF textRect(const QString& text, const QFont& font, int center, int heightCenter,
                    double left, double top, double width, double height, int& flags) const;
    QFont surfaceFont(const QFont& font) const;
    void applyHints();

    const cGDIP* m_gdip;
    QPainter* m_painter = nullptr;
    bool m_ownsPainter = false;
    int m_curErr = 0;
    int m_saveDepth = 0;
    bool m_smoothShapes = false;
    bool m_smoothText = true;
    bool m_smoothPixmaps = true;
    std::vector<std::optional<QPainterPath>> m_paths; // index = path number
};

} // namespace ortavis::map
