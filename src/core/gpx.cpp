/*
 * Reads and writes GPX files. readGpx opens the file, refuses one above the size limit, scans the
 * raw bytes with tagsWithinLimit for overlong tags, rewinds, and hands the device to GpxReader.
 * GpxReader pulls XML tokens one by one, keeps a stack of open element names, and assembles points
 * into runs and waypoints of a GpxFile. writeGpx serializes a GpxFile with QXmlStreamWriter into
 * memory and stores it through writeFileAtomic. parseGpxTime and gpxTimeText convert between ISO
 * time text and UTC seconds for both directions.
 */
#include "core/gpx.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include <QDateTime>
#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "base/text.h"
#include "base/atomic_file.h"

namespace ortavis::core {

using namespace Qt::StringLiterals;

namespace {

// A GPX of a year's driving is a few tens of MB; anything far beyond is no track file, and
// the limits keep a hostile file from eating the memory of a small car PC.
constexpr qint64 kMaxGpxBytes = 128 * 1024 * 1024;
// Counted over track points, route points and waypoints together; once reached, every further
// point is added to skippedPoints instead of being stored.
constexpr std::size_t kMaxGpxPoints = 1'000'000;
// Bounds m_stack, and together with the stack also the extra levels that readOwnText meets inside
// a text element.
constexpr std::size_t kMaxDepth = 64;
// Byte limit of a stored text after trimming; limited() cuts to it on a UTF-8 boundary.
constexpr int kMaxTextBytes = 4000;
// A start tag of a GPX file is a few hundred bytes; the XML reader checks attributes against
// each other, so one tag of many thousands would take it minutes.
constexpr qint64 kMaxTagBytes = 64 * 1024;

// Only the writer uses these; the reader compares element names without their namespace.
const QString kGpx11Ns = QStringLiteral("http://www.topografix.com/GPX/1/1");
const QString kTpxNs = QStringLiteral("http://www.garmin.com/xmlschemas/TrackPointExtension/v2");

std::optional<double> number(const QString& text) {
    bool ok = false;
    double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The loop strips trailing continuation bytes (10xxxxxx) and the next line strips the lead byte
// before them. With "é" (C3 A9) cut after C3, only C3 goes; cut after A9, both bytes go, so a
// character that ends exactly at the cut is dropped as well.
std::string limited(const QString& text) {
    std::string s = text.trimmed().toStdString();
    if (s.size() > kMaxTextBytes) {
        s.resize(kMaxTextBytes);
        // Do not leave half a UTF-8 sequence at the end.
        while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
        if (!s.empty() && (static_cast<unsigned char>(s.back()) & 0x80)) s.pop_back();
    }
    return s;
}

// The three elements that carry lat and lon attributes; startPoint, inPoint and endElement all use
// this test.
bool isPointElement(const QString& name) {
    return name == u"trkpt" || name == u"rtept" || name == u"wpt";
}

// Reads one GPX document; element names are compared without their namespace, so GPX 1.0,
// 1.1 and files with odd prefixes read alike.
class GpxReader {
public:
    // The device must stand at the start of the document; readGpx rewinds it after its scan.
    explicit GpxReader(QIODevice* device) : m_xml(device) {}

    // Moves m_file out of the reader, so read is meant to run once. A DTD or entity reference
    // token aborts at once, so no entity is ever expanded.
    GpxReadResult read() {
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::DTD:
                return fail("a document type declaration is not accepted in a GPX file");
            case QXmlStreamReader::EntityReference:
                return fail("undeclared entity in the file");
            case QXmlStreamReader::StartElement:
                if (!startElement()) return fail(m_error);
                break;
            case QXmlStreamReader::EndElement:
                endElement();
                break;
            default:
                break;
            }
        }
        // readOwnText stops on a reader error and returns true, so malformed XML, including a
        // truncated file, is reported here with its line number.
        if (m_xml.hasError())
            return fail(m_xml.errorString().toStdString() + " (line " +
                        std::to_string(m_xml.lineNumber()) + ")");
        // A root other than gpx already fails in startElement; this catches input that holds no
        // element at all.
        if (!m_sawGpx) return fail("no GPX data");
        return {std::move(m_file), {}};
    }

private:
    GpxReadResult fail(const std::string& why) { return {std::nullopt, why}; }

    // The top of the stack is the current element, so this is its owner. leafElement calls it
    // before popping the leaf; the result is empty at the root.
    QString parent() const { return m_stack.size() >= 2 ? m_stack[m_stack.size() - 2] : QString(); }

    // The root must be gpx, and depth is checked before the push. Structural and point elements
    // stay on the stack until endElement pops them. leafElement pops text elements itself; it
    // leaves unknown elements such as extensions on the stack so their children are still read.
    bool startElement() {
        const QString name = m_xml.name().toString();
        if (m_stack.empty() && name != u"gpx") {
            m_error = "not a GPX file (root element " + name.toStdString() + ")";
            return false;
        }
        if (m_stack.size() >= kMaxDepth) {
            m_error = "elements nested too deeply";
            return false;
        }
        m_stack.push_back(name);
        if (name == u"gpx") {
            m_sawGpx = true;
        } else if (name == u"trk") {
            m_trackName.clear();
            m_trackDesc.clear();
            m_trackNumber = 0;
        } else if (name == u"trkseg" && parent() == u"trk") {
            m_run = GpxRun{m_trackName, m_trackDesc, m_trackNumber, false, {}};
            m_inRun = true;
        } else if (name == u"rte") {
            // A route is a run with the route flag set; leafElement writes its name and
            // description straight into m_run.
            m_run = GpxRun{{}, {}, 0, true, {}};
            m_inRun = true;
        } else if (isPointElement(name)) {
            startPoint(name);
        } else {
            return leafElement(name);
        }
        return true;
    }

    // A waypoint is always taken; trkpt and rtept only inside an open run. A point outside a run
    // is neither stored nor counted as skipped. With lat="91" the point's children are still read,
    // but endElement counts it as skipped.
    void startPoint(const QString& name) {
        m_point = GpxPoint{};
        m_inPoint = name == u"wpt" || m_inRun;
        auto attrs = m_xml.attributes();
        auto lat = number(attrs.value(u"lat"_s).toString());
        auto lon = number(attrs.value(u"lon"_s).toString());
        m_pointValid = lat && lon && std::abs(*lat) <= 90 && std::abs(*lon) <= 180;
        if (m_pointValid) {
            m_point.lat = *lat;
            m_point.lon = *lon;
        }
    }

    // A text element; reading it consumes its end tag.
    bool leafElement(const QString& name) {
        // Only these names, plus link and url, are read as text. Speed and course inside an
        // extensions block match here as well, because namespaces are ignored.
        static const QStringList kText = {u"ele"_s,   u"time"_s,   u"name"_s, u"desc"_s,  u"cmt"_s,
                                          u"speed"_s, u"course"_s, u"sat"_s,  u"number"_s};
        const bool link = name == u"link" || name == u"url";
        if (!kText.contains(name) && !link) return true;
        // Taken while the leaf's own name is still on top of the stack.
        const QString owner = parent();
        // attributes() belongs to the current token, so href must be read before readOwnText moves
        // the reader on.
        QString href = m_xml.attributes().value(u"href"_s).toString();
        QString text;
        if (!readOwnText(text)) return false;
        // readOwnText has consumed the leaf's end tag, so endElement never sees it and the pushed
        // name is removed here.
        m_stack.pop_back();
        if (m_xml.hasError()) return true;       // reported after the loop
        if (link && href.isEmpty()) href = text; // GPX 1.0 <url> holds the address as text

        // m_inPoint says the current point was accepted; inPoint() says the leaf lies under a
        // point element at any depth, as with a speed inside extensions.
        if (m_inPoint && inPoint()) {
            pointValue(name, text, href);
        } else if (owner == u"trk") {
            if (name == u"name") m_trackName = limited(text);
            if (name == u"desc" || (name == u"cmt" && m_trackDesc.empty()))
                m_trackDesc = limited(text);
            if (name == u"number")
                m_trackNumber = wholeInRange(number(text).value_or(0), 0).value_or(0);
        } else if (owner == u"rte" && m_inRun) {
            if (name == u"name") m_run.name = limited(text);
            if (name == u"desc" || (name == u"cmt" && m_run.desc.empty()))
                m_run.desc = limited(text);
        } else if (owner == u"metadata" || owner == u"gpx") {
            if (name == u"name") m_file.name = limited(text);
            if (name == u"desc") m_file.desc = limited(text);
            if (name == u"time") m_file.time = parseGpxTime(text.toStdString());
        }
        return true;
    }

    // The text of the current element up to its end tag, without the text of elements inside
    // it. Read token by token, so that nested elements count against the depth limit (the XML
    // reader's own text reading recurses into them and overflows the stack).
    bool readOwnText(QString& text) {
        // depth counts elements open inside the leaf, and only text at depth 0 is kept, so
        // <desc>a<b>x</b>c</desc> yields "ac". Adding the stack size keeps the total nesting
        // within kMaxDepth. The function returns at the leaf's own end tag.
        std::size_t depth = 0;
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::Characters:
                if (depth == 0) text += m_xml.text();
                break;
            case QXmlStreamReader::EntityReference:
                m_error = "undeclared entity in the file";
                return false;
            case QXmlStreamReader::StartElement:
                if (m_stack.size() + ++depth > kMaxDepth) {
                    m_error = "elements nested too deeply";
                    return false;
                }
                break;
            case QXmlStreamReader::EndElement:
                if (depth == 0) return true;
                --depth;
                break;
            default:
                break;
            }
        }
        return true; // the reader's error is reported after the loop
    }

    // Scans the whole stack, so a text element any number of levels below a point still belongs to
    // that point.
    bool inPoint() const {
        for (const QString& n : m_stack)
            if (isPointElement(n)) return true;
        return false;
    }

    // The first link wins and desc overrides cmt. sat must lie in 0..999 and is truncated, so
    // "7.9" gives 7. A height beyond ±100000 is dropped.
    void pointValue(const QString& name, const QString& text, const QString& href) {
        if (name == u"ele")
            m_point.ele = number(text);
        else if (name == u"time")
            m_point.time = parseGpxTime(text.toStdString());
        else if (name == u"speed")
            m_point.speedMs = number(text);
        else if (name == u"course")
            m_point.courseDeg = number(text);
        else if (name == u"sat") {
            auto n = number(text);
            if (n && *n >= 0 && *n < 1000) m_point.satellites = static_cast<int>(*n);
        } else if (name == u"name")
            m_point.name = limited(text);
        else if (name == u"desc" || (name == u"cmt" && m_point.desc.empty()))
            m_point.desc = limited(text);
        else if (name == u"link" || name == u"url") {
            if (m_point.link.empty()) m_point.link = limited(href);
        }
        if (m_point.ele && std::abs(*m_point.ele) > 100000) m_point.ele.reset();
    }

    // Pops only elements that leafElement left on the stack; the empty guard covers an end tag
    // with no matching start.
    void endElement() {
        if (m_stack.empty()) return;
        const QString name = m_stack.back();
        m_stack.pop_back();
        if (isPointElement(name) && m_inPoint) {
            m_inPoint = false;
            // Points with bad coordinates, and every point beyond the cap, are counted but not
            // stored.
            if (!m_pointValid || m_pointCount >= kMaxGpxPoints) {
                ++m_file.skippedPoints;
                return;
            }
            ++m_pointCount;
            if (name == u"wpt")
                m_file.waypoints.push_back(std::move(m_point));
            else
                m_run.points.push_back(std::move(m_point));
        } else if ((name == u"trkseg" || name == u"rte") && m_inRun) {
            m_inRun = false;
            if (!m_run.points.empty()) m_file.runs.push_back(std::move(m_run));
        }
    }

    QXmlStreamReader m_xml;
    // Names of open elements; text elements leave it once their text is read.
    std::vector<QString> m_stack;
    GpxFile m_file;
    std::string m_error;
    bool m_sawGpx = false;
    std::string m_trackName;
    std::string m_trackDesc;
    int m_trackNumber = 0;
    // The run being filled; it is moved into m_file when its end tag comes.
    GpxRun m_run;
    bool m_inRun = false;
    GpxPoint m_point;
    bool m_inPoint = false;
    bool m_pointValid = false;
    std::size_t m_pointCount = 0;
};

// The explicit size keeps an embedded zero byte from ending the text.
QString text(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), utf8.size());
}

// Fixed seven decimals: 48.1 becomes "48.1000000".
QString coordinate(double v) {
    return QString::number(v, 'f', 7);
}

// Two decimals, with trailing zeros and the point removed: 12.50 gives "12.5", 3.00 gives "3",
// 0.004 gives "0".
QString decimal(double v) {
    QString s = QString::number(v, 'f', 2);
    while (s.endsWith(u'0')) s.chop(1);
    if (s.endsWith(u'.')) s.chop(1);
    return s;
}

void writeText(QXmlStreamWriter& w, const char* name, const std::string& value) {
    if (!value.empty()) w.writeTextElement(QString::fromLatin1(name), text(value));
}

// Speed and course are written only inside the extension block, never as GPX 1.0 elements. A
// negative speed becomes 0. Course is brought into 0..360, so -90 gives 270 and 725 gives 5.
void writePoint(QXmlStreamWriter& w, const char* element, const GpxPoint& p) {
    w.writeStartElement(QString::fromLatin1(element));
    w.writeAttribute(u"lat"_s, coordinate(p.lat));
    w.writeAttribute(u"lon"_s, coordinate(p.lon));
    if (p.ele) w.writeTextElement(u"ele"_s, decimal(*p.ele));
    if (p.time) w.writeTextElement(u"time"_s, QString::fromStdString(gpxTimeText(*p.time)));
    writeText(w, "name", p.name);
    writeText(w, "desc", p.desc);
    if (!p.link.empty()) {
        w.writeStartElement(u"link"_s);
        w.writeAttribute(u"href"_s, text(p.link));
        w.writeEndElement();
    }
    if (p.satellites) w.writeTextElement(u"sat"_s, QString::number(*p.satellites));
    if (p.speedMs || p.courseDeg) {
        w.writeStartElement(u"extensions"_s);
        w.writeStartElement(kTpxNs, u"TrackPointExtension"_s);
        if (p.speedMs) w.writeTextElement(kTpxNs, u"speed"_s, decimal(std::max(0.0, *p.speedMs)));
        if (p.courseDeg) {
            double c = std::fmod(*p.courseDeg, 360.0);
            if (c < 0) c += 360;
            w.writeTextElement(kTpxNs, u"course"_s, decimal(c));
        }
        w.writeEndElement();
        w.writeEndElement();
    }
    w.writeEndElement();
}

// Whether every tag of the file (start tag, end tag, declaration) is at most kMaxTagBytes long.
// Comments, processing instructions and CDATA sections may be longer; quotes inside a tag are
// followed, since ">" may stand in an attribute value.
bool tagsWithinLimit(QIODevice& device) {
    // Text runs until "<". Markup keeps up to eight opening bytes to spot a comment, CDATA or
    // instruction, whose contents are not counted. Every other markup byte, quoted ones included,
    // counts from the "<". before1 and before2 carry over buffer boundaries, so a "-->" split
    // across two reads still ends a comment. A read error ends the scan like the end of the file.
    enum class In { Text, Markup, Quote, Comment, Cdata, Instruction } in = In::Text;
    std::string opening; // the first bytes after "<", which decide what the markup is
    char quote = 0;
    char before1 = 0, before2 = 0; // the two bytes before the current one
    qint64 tagBytes = 0;
    char buffer[65536];
    for (qint64 n; (n = device.read(buffer, sizeof buffer)) > 0;) {
        for (qint64 i = 0; i < n; ++i) {
            const char c = buffer[i];
            switch (in) {
            case In::Text:
                if (c == '<') {
                    in = In::Markup;
                    opening.clear();
                    tagBytes = 1;
                }
                break;
            case In::Markup:
                if (opening.size() < 8) {
                    opening += c;
                    if (opening == "!--") in = In::Comment;
                    if (opening == "![CDATA[") in = In::Cdata;
                    if (opening == "?") in = In::Instruction;
                    if (in != In::Markup) break;
                }
                if (++tagBytes > kMaxTagBytes) return false;
                if (c == '"' || c == '\'') {
                    quote = c;
                    in = In::Quote;
                } else if (c == '>') {
                    in = In::Text;
                }
                break;
            case In::Quote:
                if (++tagBytes > kMaxTagBytes) return false;
                if (c == quote) in = In::Markup;
                break;
            case In::Comment:
                if (c == '>' && before1 == '-' && before2 == '-') in = In::Text;
                break;
            case In::Cdata:
                if (c == '>' && before1 == ']' && before2 == ']') in = In::Text;
                break;
            case In::Instruction:
                if (c == '>' && before1 == '?') in = In::Text;
                break;
            }
            before2 = before1;
            before1 = c;
        }
    }
    return true;
}

} // namespace

// The order is open, size check, tag scan, rewind, parse. Every error names the path.
GpxReadResult readGpx(const std::string& path) {
    QFile file(QFile::decodeName(path.c_str()));
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, "cannot open " + path + ": " + file.errorString().toStdString()};
    if (file.size() > kMaxGpxBytes) return {std::nullopt, path + " is too large for a GPX file"};
    if (!tagsWithinLimit(file))
        return {std::nullopt, path + ": a tag longer than " + std::to_string(kMaxTagBytes / 1024) +
                                  " KB (no GPX file writes one)"};
    // The tag scan leaves the file at its end; without rewinding, the parser would see no data.
    if (!file.seek(0)) return {std::nullopt, "cannot read " + path};
    GpxReader reader(&file);
    GpxReadResult result = reader.read();
    if (!result.file) result.error = path + ": " + result.error;
    return result;
}

// The whole document is built in memory first. metadata is always written, even when empty. Each
// run, route or not, becomes a trk with one trkseg, so reading the file back gives runs with the
// route flag unset.
std::string writeGpx(const std::string& path, const GpxFile& gpx) {
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    w.writeStartElement(u"gpx"_s);
    w.writeDefaultNamespace(kGpx11Ns);
    w.writeNamespace(kTpxNs, u"gpxtpx"_s);
    w.writeNamespace(u"http://www.w3.org/2001/XMLSchema-instance"_s, u"xsi"_s);
    w.writeAttribute(u"version"_s, u"1.1"_s);
    w.writeAttribute(u"creator"_s, u"Ortavis"_s);
    w.writeAttribute(u"http://www.w3.org/2001/XMLSchema-instance"_s, u"schemaLocation"_s,
                     kGpx11Ns + u" http://www.topografix.com/GPX/1/1/gpx.xsd "_s + kTpxNs +
                         u" https://www8.garmin.com/xmlschemas/TrackPointExtensionv2.xsd"_s);
    w.writeStartElement(u"metadata"_s);
    writeText(w, "name", gpx.name);
    writeText(w, "desc", gpx.desc);
    if (gpx.time) w.writeTextElement(u"time"_s, QString::fromStdString(gpxTimeText(*gpx.time)));
    w.writeEndElement();
    for (const GpxPoint& p : gpx.waypoints) writePoint(w, "wpt", p);
    for (const GpxRun& run : gpx.runs) {
        w.writeStartElement(u"trk"_s);
        writeText(w, "name", run.name);
        writeText(w, "desc", run.desc);
        if (run.number > 0) w.writeTextElement(u"number"_s, QString::number(run.number));
        w.writeStartElement(u"trkseg"_s);
        for (const GpxPoint& p : run.points) writePoint(w, "trkpt", p);
        w.writeEndElement();
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    // A track says where the user was: a new file is readable by the user alone.
    if (w.hasError() ||
        !core::writeFileAtomic(path, std::string_view(bytes.constData(), bytes.size()), 0600))
        return "cannot write " + path + ": " + std::strerror(errno);
    // An empty string means success.
    return {};
}

// Text of 10 to 40 characters. A space at position 10 becomes "T", so "2024-05-01 10:00:00" is
// read as ISO. A zone is assumed when the part after the date holds "Z", "+" or "-". Without one,
// the clock time is kept and set to UTC. Years outside 1900..9999 give no value. The result keeps
// milliseconds as a fraction.
std::optional<double> parseGpxTime(const std::string& raw) {
    QString s = QString::fromStdString(raw).trimmed();
    if (s.size() < 10 || s.size() > 40) return std::nullopt;
    if (s.size() > 10 && s[10] == u' ') s[10] = u'T';
    // A time without a zone is UTC in GPX; Qt would read it as local time.
    const QString timePart = s.size() > 10 ? s.mid(11) : QString();
    const bool zoned =
        timePart.contains(u'Z') || timePart.contains(u'+') || timePart.contains(u'-');
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid()) dt = QDateTime::fromString(s, Qt::ISODate);
    if (!dt.isValid()) return std::nullopt;
    if (!zoned) dt = QDateTime(dt.date(), dt.time(), Qt::UTC);
    if (dt.date().year() < 1900 || dt.date().year() > 9999) return std::nullopt;
    return static_cast<double>(dt.toMSecsSinceEpoch()) / 1000.0;
}

// Rounds to whole seconds, so 1714557600.6 is written as 1714557601 and fractions are lost on a
// round trip. A UTC time is written with a trailing "Z".
std::string gpxTimeText(double utcSeconds) {
    auto ms = static_cast<qint64>(std::llround(utcSeconds)) * 1000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate).toStdString();
}

} // namespace ortavis::core
