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
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(QString("#") + argv[5]));
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p);
    }
    if (!image.convertToFormat(QImage::Format_RGB888)
             .save(QString::fromLocal8Bit(argv[2]), "BMP")) {
        std::fprintf(stderr, "ortavis-svg-pictures: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
