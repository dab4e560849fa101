// ortavis-svg-pictures IN.svg OUT.bmp WIDTH HEIGHT RRGGBB: renders an SVG picture into a
// 24-bit Windows bitmap of the given size on a background of the given colour (the key colour
// through which the program lets the background show).

#include <cstdio>
#include <cstdlib>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: ortavis-svg-pictures IN.svg OUT.bmp WIDTH HEIGHT RRGGBB\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    const int width = std::atoi(argv[3]);
    const int height = std::atoi(argv[4]);
    if (!svg.isValid() || width <= 0 || height <= 0) {
        std::fprintf(stderr, "ortavis-svg-pictures: cannot render %s\n", argv[1]);
        return 1;
    }
    QImage drawn(width, height, QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    {
        QPainter p(&drawn);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p);
    }
    // A bitmap knows only "key colour or not": edge pixels that anti-aliasing left half
    // covered become either the key or the picture's own colour, so no fringe of the key colour
    // shows on the background later.
    const QRgb key = QColor(QString("#") + argv[5]).rgb();
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QRgb c = drawn.pixel(x, y);
            image.setPixel(x, y, qAlpha(c) < 128 ? key : qRgb(qRed(c), qGreen(c), qBlue(c)));
        }
    if (!image.convertToFormat(QImage::Format_RGB888)
             .save(QString::fromLocal8Bit(argv[2]), "BMP")) {
        std::fprintf(stderr, "ortavis-svg-pictures: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
