/*
 * Supports saving and printing a map picture. nearestPlaces scans the cache database for the
 * places closest to a point, and proposedPictureName turns the nearest into a file name.
 * pictureSaveFilter lists the writable formats, and printMapPage lays out a page around the
 * picture shrunk by printScaled.
 */
#include "map/map_picture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <QFont>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QPainter>

#include "base/qt_text.h"
#include "gps/nmea_parser.h"
#include "map/osm_renderer.h"
#include "platform/sqlite_db.h"

namespace ortavis::map {

std::vector<NearPlace> nearestPlaces(const std::string& cacheFile, double lonDeg, double latDeg,
                                     bool german, std::size_t count) {
    std::vector<NearPlace> places;
    // A zero count or a missing file returns empty without opening the database.
    if (count == 0 || !std::filesystem::exists(cacheFile)) return places;
    platform::SqliteDb db;
    if (!db.open(cacheFile, platform::SqliteDb::Mode::ReadOnly)) return places;
    platform::SqliteStatement q = db.prepare("SELECT Name, Lon, Lat FROM Nodes");
    const auto nearer = [](const NearPlace& a, const NearPlace& b) { return a.km < b.km; };
    // Every row is read; the list stays sorted by distance, upper_bound putting an equal distance
    // after those already held, and the farthest entry is dropped once there are more than count.
    while (q.valid() && q.step()) {
        std::string name = shownName(q.columnText(0), german);
        if (name.empty()) continue;
        const double km =
            gps::GreatCircleKm(latDeg, lonDeg, q.columnInt(2) / 1e5, q.columnInt(1) / 1e5);
        places.insert(std::upper_bound(places.begin(), places.end(), NearPlace{{}, km}, nearer),
                      NearPlace{std::move(name), km});
        if (places.size() > count) places.pop_back();
    }
    return places;
}

std::optional<NearPlace> nearestPlace(const std::string& cacheFile, double lonDeg, double latDeg,
                                      bool german) {
    std::vector<NearPlace> places = nearestPlaces(cacheFile, lonDeg, latDeg, german, 1);
    if (places.empty()) return std::nullopt;
    return std::move(places.front());
}

std::string proposedPictureName(const std::string& cacheFile, double lonDeg, double latDeg,
                                double markerScale, bool german) {
    // A map without detail gets no proposal and the cache is never opened; the place must lie
    // strictly under 25 km.
    if (markerScale <= 10) return {};
    const auto place = nearestPlace(cacheFile, lonDeg, latDeg, german);
    return place && place->km < 25 ? place->name : std::string();
}

QString pictureSaveFilter() {
    const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
    QStringList parts;
    // Formats are tried in this order, and each writable one adds an entry such as "Map JPG-Format
    // (*.jpg)"; with none the filter is empty.
    for (const char* format : {"jpg", "gif", "tif", "png"})
        if (writable.contains(format))
            parts << QStringLiteral("Map %1-Format (*.%2)")
                         .arg(QString::fromLatin1(format).toUpper(), QString::fromLatin1(format));
    return parts.join(QStringLiteral(";;"));
}

QImage printScaled(const QImage& picture) {
    if (picture.isNull()) return picture;
    // One factor for both sides keeps the proportions: 1400 x 600 gives f = 0.5 and 700 x 300. The
    // 1e-9 stops a product like 699.9999 flooring a pixel short, and max(1, …) keeps a side above
    // zero.
    const double f = std::min({1.0, 700.0 / picture.width(), 1200.0 / picture.height()});
    if (f >= 1) return picture;
    return picture.scaled(std::max(1, static_cast<int>(std::floor(picture.width() * f + 1e-9))),
                          std::max(1, static_cast<int>(std::floor(picture.height() * f + 1e-9))),
                          Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void printMapPage(QPainter& painter, double dpi, const QImage& picture, const PrintTexts& texts) {
    constexpr double kTwipsPerPixel = 15;
    // save() and restore() leave the caller's transform, pen and font as they were.
    painter.save();
    // Everything below is laid out in twips (1440 per inch); fonts in twips too (20 per point).
    painter.scale(dpi / 1440, dpi / 1440);
    auto font = [](double points, bool bold, bool underline) {
        QFont f(QStringLiteral("Arial"));
        // The painter works in twips, so 12 pt becomes a size of 240 units.
        f.setPixelSize(static_cast<int>(points * 20));
        f.setBold(bold);
        f.setUnderline(underline);
        return f;
    };
    double y = 500;
    if (!texts.placeName.isEmpty()) {
        const QFont title = font(12, true, true);
        painter.setFont(title);
        painter.setPen(Qt::black);
        const QFontMetricsF m(title);
        painter.drawText(QPointF(500, y + m.ascent()), texts.placeName);
        y += m.height() + 100;
    }
    const QImage scaled = printScaled(picture);
    // At 15 twips a pixel the picture prints at 96 pixels an inch: 700 pixels come out 10500
    // twips, about 7.3 inches wide.
    const QRectF target(1000, y, scaled.width() * kTwipsPerPixel, scaled.height() * kTwipsPerPixel);
    painter.drawImage(target, scaled);
    y = target.bottom() + 100;
    painter.setPen(QPen(Qt::black, 10));
    painter.drawLine(QPointF(1000, y), QPointF(target.right(), y));
    y += 60;
    // Each text line is drawn one ascent below y, then y moves down by the font's height plus 20
    // twips.
    const auto line = [&](const QString& text, double points) {
        const QFont f = font(points, false, false);
        painter.setFont(f);
        const QFontMetricsF m(f);
        painter.drawText(QPointF(1000, y + m.ascent()), text);
        y += m.height() + 20;
    };
    line(texts.programName + QStringLiteral(" - ") + texts.date, 7);
    line(texts.latitudeCaption + QStringLiteral(" : ") + QString::number(texts.centreLat, 'f', 2) +
             QStringLiteral(" - ") + texts.longitudeCaption + QStringLiteral(" : ") +
             QString::number(texts.centreLon, 'f', 2),
         6);
    line(QString::fromUtf8(kOsmLicenceLine), 6);
    painter.restore();
}

} // namespace ortavis::map
