/*
 * Reads an OpenStreetMap extract once into one buffer per kind, noting the box of its node
 * locations and its highest ID, then turns that into a grid layout and, for replicateExtract,
 * writes every kind's copies in turn. readExtract fills an Extract, layout derives cell sizes,
 * directions and the ID stride from it, ReplicateResult::shift maps a copy number to a CopyShift,
 * and shiftedCopy applies that shift to one kind's buffer. replicateLayout stops after layout.
 * Failures, including exceptions from libosmium, come back as ok false with a text in error, never
 * as a throw.
 */
#include "replicate.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include <osmium/io/any_input.hpp>
#include <osmium/io/any_output.hpp>
#include <osmium/memory/buffer.hpp>
#include <osmium/osm/box.hpp>
#include <osmium/osm/node.hpp>
#include <osmium/osm/relation.hpp>
#include <osmium/osm/way.hpp>

namespace ortavis::tools {

namespace {

// 85 degrees in 1e-7 degree units; layout turns rows south instead, or fails, when the grid would
// pass this latitude.
constexpr std::int64_t kMaxLatE7 = 850000000; // stay clear of the poles (and of Web Mercator's end)
constexpr std::int64_t kMaxLonE7 = 1800000000;
// 100000 units are 0.01 degree; cell sizes are rounded up to a multiple of this.
constexpr std::int64_t kCellRoundingE7 = 100000; // cells are whole hundredths of a degree

// The whole input held in memory by kind. The bounds start at the opposite extremes, so the first
// located node sets all four; while located is false they mean nothing, and layout refuses such an
// extract.
struct Extract {
    osmium::memory::Buffer nodes{1 << 20, osmium::memory::Buffer::auto_grow::yes};
    osmium::memory::Buffer ways{1 << 20, osmium::memory::Buffer::auto_grow::yes};
    osmium::memory::Buffer relations{1 << 20, osmium::memory::Buffer::auto_grow::yes};
    std::int64_t maxId = 0;
    std::int64_t west = std::numeric_limits<std::int64_t>::max(), south = west;
    std::int64_t east = std::numeric_limits<std::int64_t>::min(), north = east;
    bool located = false;
};

// Only nodes, ways and relations are asked for; each object is copied into the buffer of its kind
// in input order.
void readExtract(const std::string& input, Extract& e) {
    osmium::io::Reader reader{input, osmium::osm_entity_bits::nwr};
    while (osmium::memory::Buffer buffer = reader.read()) {
        for (const osmium::OSMObject& object : buffer.select<osmium::OSMObject>()) {
            // positive_id counts a negative ID by its size, so the stride also clears negative
            // IDs.
            e.maxId = std::max<std::int64_t>(e.maxId, object.positive_id());
            switch (object.type()) {
            case osmium::item_type::node: {
                const auto& node = static_cast<const osmium::Node&>(object);
                // Only valid locations widen the box; a node without one is still kept and copied.
                if (node.location().valid()) {
                    e.west = std::min<std::int64_t>(e.west, node.location().x());
                    e.east = std::max<std::int64_t>(e.east, node.location().x());
                    e.south = std::min<std::int64_t>(e.south, node.location().y());
                    e.north = std::max<std::int64_t>(e.north, node.location().y());
                    e.located = true;
                }
                // Each object is committed at once so it becomes part of the buffer's committed
                // data that shiftedCopy later copies.
                e.nodes.add_item(object);
                e.nodes.commit();
                break;
            }
            case osmium::item_type::way:
                e.ways.add_item(object);
                e.ways.commit();
                break;
            case osmium::item_type::relation:
                e.relations.add_item(object);
                e.relations.commit();
                break;
            default:
                break;
            }
        }
    }
    reader.close();
}

// With offset 3000000, ID 1234 becomes 3001234 and ID -5 becomes -3000005, so copies of negative
// IDs cannot meet either.
std::int64_t shiftedId(std::int64_t id, std::int64_t offset) {
    return id < 0 ? id - offset : id + offset; // a negative (new, unsaved) ID stays negative
}

// The narrowing to 32 bits holds because layout keeps every copy within 180 degrees of longitude
// and 85 of latitude, below the int32 limit of about 214.7 degrees.
osmium::Location shifted(const osmium::Location& l, const CopyShift& s) {
    return {static_cast<std::int32_t>(l.x() + s.lonE7), static_cast<std::int32_t>(l.y() + s.latE7)};
}

// A copy of one kind's objects, moved and renumbered.
osmium::memory::Buffer shiftedCopy(const osmium::memory::Buffer& source, const CopyShift& s) {
    // At least 64 bytes, so an empty kind still gets a usable buffer.
    osmium::memory::Buffer copy{std::max<std::size_t>(source.committed(), 64),
                                osmium::memory::Buffer::auto_grow::yes};
    // The copy takes the source's committed bytes, and its objects are then edited in place.
    copy.add_buffer(source);
    copy.commit();
    // Copy 0 has an all-zero shift and is returned as read.
    if (s.idOffset == 0 && s.lonE7 == 0 && s.latE7 == 0) return copy;
    for (osmium::OSMObject& object : copy.select<osmium::OSMObject>()) {
        object.set_id(shiftedId(object.id(), s.idOffset));
        if (object.type() == osmium::item_type::node) {
            auto& node = static_cast<osmium::Node&>(object);
            if (node.location().valid()) node.set_location(shifted(node.location(), s));
        } else if (object.type() == osmium::item_type::way) {
            // Way node references get the same offset as the nodes, so each way of a copy points
            // at that copy's nodes; locations stored on the references move with them.
            for (osmium::NodeRef& ref : static_cast<osmium::Way&>(object).nodes()) {
                ref.set_ref(shiftedId(ref.ref(), s.idOffset));
                if (ref.location().valid()) ref.set_location(shifted(ref.location(), s));
            }
        } else if (object.type() == osmium::item_type::relation) {
            // Members are renumbered whatever their type, as nodes, ways and relations of one copy
            // share one offset.
            for (osmium::RelationMember& m : static_cast<osmium::Relation&>(object).members())
                m.set_ref(shiftedId(m.ref(), s.idOffset));
        }
    }
    return copy;
}

} // namespace

// With 4 columns, copy 6 lies in column 2 and row 1: it moves 2 cells east or west, 1 cell north
// or south, and its IDs rise by 6 strides. Columns of 0 mean layout failed, and every copy then
// gets a zero shift.
CopyShift ReplicateResult::shift(int copy) const {
    if (columns <= 0) return {};
    return {columnDirection * (copy % columns) * cellLonE7,
            rowDirection * (copy / columns) * cellLatE7, copy * idStride};
}

namespace {

// The grid of the copies and their ID stride, from the extract's box and highest ID.
ReplicateResult layout(const Extract& e, int copies) {
    ReplicateResult result;
    result.copies = copies;
    if (copies < 1) {
        result.error = "the number of copies must be at least 1";
        return result;
    }
    if (!e.located) {
        result.error = "the extract holds no node with a location";
        return result;
    }
    // A power of ten above every ID keeps a copy's IDs readable: copy 3 of way 1234 is
    // 3 x stride + 1234. WayIDs of the map store are 4 x the OSM ID; stay far below int64.
    result.idStride = 10;
    while (result.idStride <= e.maxId) result.idStride *= 10;
    // The check is done in double so the product itself cannot overflow; copies times stride
    // bounds every shifted ID.
    if (static_cast<double>(copies) * static_cast<double>(result.idStride) > 1e17) {
        result.error = "too many copies for the IDs of this extract";
        return result;
    }

    // A grid of nearly square shape; each cell is the extract's box and a gap of a twentieth.
    result.columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(copies))));
    // For 10 copies, columns are ceil(3.16) = 4 and rows (10 + 3) / 4 = 3, the last row holding
    // two copies.
    result.rows = (copies + result.columns - 1) / result.columns;
    auto cell = [](std::int64_t extent) {
        // The gap is at least one unit, so a one-point extract still gets a cell; an extent of
        // 1234567 gains 61728 to 1296295 and rounds up to 1300000.
        const std::int64_t withGap = extent + std::max<std::int64_t>(extent / 20, 1);
        return (withGap + kCellRoundingE7 - 1) / kCellRoundingE7 * kCellRoundingE7;
    };
    result.cellLonE7 = cell(e.east - e.west);
    result.cellLatE7 = cell(e.north - e.south);
    // From the first column's origin to the last one's; the extract's far edge plus this span must
    // stay on the earth.
    const std::int64_t spanLon = (result.columns - 1) * result.cellLonE7;
    const std::int64_t spanLat = (result.rows - 1) * result.cellLatE7;
    // East is tried first, then west; the same order, north then south, holds for rows.
    if (e.east + spanLon <= kMaxLonE7)
        result.columnDirection = 1;
    else if (e.west - spanLon >= -kMaxLonE7)
        result.columnDirection = -1;
    else {
        result.error = "the copies do not fit on the earth";
        return result;
    }
    if (e.north + spanLat <= kMaxLatE7)
        result.rowDirection = 1;
    else if (e.south - spanLat >= -kMaxLatE7)
        result.rowDirection = -1;
    else {
        result.error = "the copies do not fit on the earth";
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace

// The whole extract is read even though only its bounds and highest ID are used.
ReplicateResult replicateLayout(const std::string& input, int copies) {
    try {
        Extract e;
        readExtract(input, e);
        return layout(e, copies);
    } catch (const std::exception& ex) {
        ReplicateResult result;
        result.error = ex.what();
        return result;
    }
}

ReplicateResult replicateExtract(const std::string& input, const std::string& output, int copies) {
    ReplicateResult result;
    try {
        Extract e;
        readExtract(input, e);
        result = layout(e, copies);
        // ok is cleared again so that an exception while writing leaves it false; it is set only
        // once the writer has closed.
        if (!result.ok) return result;
        result.ok = false;
        const std::int64_t spanLon = (result.columns - 1) * result.cellLonE7;
        const std::int64_t spanLat = (result.rows - 1) * result.cellLatE7;

        osmium::io::Header header;
        header.set("generator", "osm_replicate");
        // The header box spans the corners of the original, of the last copy and of the grid's far
        // corner, which the last copy misses when its row is not full.
        const CopyShift last = result.shift(copies - 1);
        const CopyShift corner{result.columnDirection * spanLon, result.rowDirection * spanLat, 0};
        osmium::Box box;
        for (const CopyShift& s : {CopyShift{}, last, corner}) {
            box.extend(shifted(osmium::Location{static_cast<std::int32_t>(e.west),
                                                static_cast<std::int32_t>(e.south)},
                               s));
            box.extend(shifted(osmium::Location{static_cast<std::int32_t>(e.east),
                                                static_cast<std::int32_t>(e.north)},
                               s));
        }
        header.add_box(box);
        // An existing output file is replaced.
        osmium::io::Writer writer{output, header, osmium::io::overwrite::allow};
        // All nodes of all copies, then all ways, then all relations: within each kind the IDs
        // rise from copy to copy, so the output stays sorted.
        for (const osmium::memory::Buffer* kind : {&e.nodes, &e.ways, &e.relations})
            for (int k = 0; k < copies; ++k) {
                // Each copy is made from the unchanged source buffer, so shifts never add up
                // between copies.
                osmium::memory::Buffer copy = shiftedCopy(*kind, result.shift(k));
                result.objects += static_cast<std::int64_t>(
                    std::distance(copy.begin<osmium::OSMObject>(), copy.end<osmium::OSMObject>()));
                // The buffer is moved into the writer, which then owns it.
                writer(std::move(copy));
            }
        writer.close();
    } catch (const std::exception& ex) {
        result.error = ex.what();
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace ortavis::tools
