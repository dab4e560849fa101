#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <osmium/index/map.hpp>
#include <osmium/osm/location.hpp>
#include <osmium/osm/types.hpp>

namespace ortavis::map {

// Node locations of an extract kept in a scratch file instead of memory, so that installing a
// country's map needs no more memory than a town's. The nodes arrive sorted by ID (as in every
// .osm.pbf); their records (ID, location; 16 bytes) are appended to a nameless file in the given
// folder, and a lookup reads the 4 KB block that holds the ID through a small cache of blocks.
// What stays in memory: the first ID of each block (8 bytes per 256 nodes) and the cache. Nodes
// that come out of order are sorted through the scratch folder when the first way asks.
class NodeLocationFile
    : public osmium::index::map::Map<osmium::unsigned_object_id_type, osmium::Location> {
public:
    // cacheBlocks: blocks of 4 KB kept in memory.
    explicit NodeLocationFile(std::string folder, std::size_t cacheBlocks = 8192);
    ~NodeLocationFile() noexcept override;

    void set(osmium::unsigned_object_id_type id, osmium::Location location) override;
    osmium::Location get(osmium::unsigned_object_id_type id) const override;
    osmium::Location get_noexcept(osmium::unsigned_object_id_type id) const noexcept override;
    std::size_t size() const override { return m_count; }
    std::size_t used_memory() const override;
    void clear() override;
    void sort() override;

    // False once the scratch file could not be written or read; the text says why.
    bool ok() const { return m_error.empty(); }
    const std::string& errorText() const { return m_error; }

    struct Record {
        std::uint64_t id;
        std::int32_t x, y;
    };
    static constexpr std::size_t kBlockRecords = 256;

private:
    void flush() const;
    bool appendRecords(const Record* records, std::size_t count) const;
    const Record* block(std::size_t number) const;

    std::string m_folder;
    mutable int m_fd = -1;
    std::size_t m_count = 0;
    osmium::unsigned_object_id_type m_lastId = 0;
    bool m_sorted = true;
    // Records not yet in the file, and the first ID of every block that is.
    mutable std::vector<Record> m_pending;
    mutable std::vector<std::uint64_t> m_blockFirst;
    mutable std::size_t m_written = 0;
    mutable std::size_t m_lastBlock = 0;
    // The block cache: direct-mapped, each slot holds one block and its number.
    mutable std::vector<Record> m_cache;
    mutable std::vector<std::size_t> m_cacheTag;
    std::size_t m_cacheBlocks;
    mutable std::string m_error;
};

} // namespace ortavis::map
