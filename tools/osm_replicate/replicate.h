#pragma once

#include <cstdint>
#include <string>

namespace ortavis::tools {

// Where copy k of a replicated extract lies: its coordinates moved by a whole number of grid
// cells (1e-7 degree, libosmium's fixed point) and its IDs raised by k x idStride.
struct CopyShift {
    std::int64_t lonE7 = 0;
    std::int64_t latE7 = 0;
    std::int64_t idOffset = 0;
};

struct ReplicateResult {
    bool ok = false;
    std::string error;
    int copies = 0;
    int columns = 0;
    int rows = 0;
    std::int64_t cellLonE7 = 0; // grid cell: the extract's box and a gap
    std::int64_t cellLatE7 = 0;
    int rowDirection = 1;      // +1: rows run north of the original, -1: south
    int columnDirection = 1;   // +1: columns run east, -1: west
    std::int64_t idStride = 0; // a power of ten above every ID of the extract
    std::int64_t objects = 0;  // objects written
    CopyShift shift(int copy) const;
};

// Writes `copies` copies of an extract side by side into one extract: copy 0 is the original,
// copy k sits in column k % columns and row k / columns of a grid of nearly square shape, its
// node locations moved by whole cells and every ID (objects, way node references, relation
// members) raised by k x idStride, so no copy meets another. The output holds all nodes, then all
// ways, then all relations, each in ascending ID order, as a valid extract does; its format
// follows the file name (.osm.pbf, .osm).
ReplicateResult replicateExtract(const std::string& input, const std::string& output, int copies);
// The layout that replicateExtract gives the same input and number of copies, without writing
// (objects stays 0): where copy k of an extract made before lies.
ReplicateResult replicateLayout(const std::string& input, int copies);

} // namespace ortavis::tools
