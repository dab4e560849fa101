/*
 * Keeps node locations as 16-byte records in a scratch file instead of memory, behind the osmium
 * index map interface. set() collects records in m_pending, and flush() hands them to
 * appendRecords(), which writes them at the file's end and notes the first ID of each 256-record
 * block in m_blockFirst. A lookup flushes first, picks the block from m_blockFirst by binary
 * search, loads it through the direct-mapped cache in block() and searches it. Because lookups
 * rely on ascending IDs, sort() must run before the first lookup when set() saw IDs out of order.
 * Once m_error is set, ok() turns false and flush(), sort() and lookups stop.
 */
#include "map/node_location_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <osmium/index/index.hpp>

#include "map/external_sort.h"

namespace ortavis::map {

namespace {

// 16 bytes a record, so a block of 256 records is 4096 bytes and the pending buffer holds 4096
// records (64 KB).
constexpr std::size_t kRecord = sizeof(NodeLocationFile::Record);
constexpr std::size_t kBlockBytes = NodeLocationFile::kBlockRecords * kRecord;
constexpr std::size_t kPendingRecords = 16 * NodeLocationFile::kBlockRecords;
// Tag of an empty cache slot.
constexpr std::size_t kNoBlock = std::numeric_limits<std::size_t>::max();

struct ById {
    bool operator()(const NodeLocationFile::Record& a, const NodeLocationFile::Record& b) const {
        return a.id < b.id;
    }
};

} // namespace

// File offsets are computed as index × 16, so the record must have no padding.
static_assert(sizeof(NodeLocationFile::Record) == 16);

NodeLocationFile::NodeLocationFile(std::string folder, std::size_t cacheBlocks)
    : m_folder(std::move(folder)), m_cacheBlocks(std::max<std::size_t>(cacheBlocks, 1)) {
    m_pending.reserve(kPendingRecords);
}

NodeLocationFile::~NodeLocationFile() noexcept {
    if (m_fd >= 0) ::close(m_fd);
}

void NodeLocationFile::set(osmium::unsigned_object_id_type id, osmium::Location location) {
    // A repeated ID counts as out of order too. The first record is not compared, because m_lastId
    // still holds its start value then.
    if (m_count > 0 && id <= m_lastId) m_sorted = false;
    m_lastId = id;
    m_pending.push_back({id, location.x(), location.y()});
    ++m_count;
    if (m_pending.size() >= kPendingRecords) flush();
}

bool NodeLocationFile::appendRecords(const Record* records, std::size_t count) const {
    if (m_fd < 0) m_fd = detail::openUnnamedScratch(m_folder, ".nodes");
    if (m_fd < 0) {
        m_error = "cannot create a scratch file in " + m_folder + ": " + std::strerror(errno);
        return false;
    }
    const auto* bytes = reinterpret_cast<const char*>(records);
    std::size_t left = count * kRecord;
    // Records are only ever appended, so the offset is the count already written times 16.
    auto offset = static_cast<off_t>(m_written * kRecord);
    while (left > 0) {
        // pwrite may write fewer bytes than asked; the loop goes on with the rest.
        const ssize_t n = pwrite(m_fd, bytes, left, offset);
        if (n <= 0) {
            m_error = std::string("cannot write node locations: ") + std::strerror(errno);
            return false;
        }
        bytes += n;
        left -= static_cast<std::size_t>(n);
        offset += n;
    }
    // A block that was partly written before is no longer what the cache holds.
    if (m_written % kBlockRecords != 0 && !m_cacheTag.empty()) {
        // If the file ended inside a block, that block now has more records than its cached copy.
        // Example: m_written 300 means block 1 held 44 records, so its slot is emptied.
        const std::size_t partial = m_written / kBlockRecords;
        if (m_cacheTag[partial % m_cacheBlocks] == partial)
            m_cacheTag[partial % m_cacheBlocks] = kNoBlock;
    }
    // A record starts a block when its position is a multiple of 256. With m_written 300 and count
    // 300, i = 212 lands on 512, the first record of block 2.
    for (std::size_t i = 0; i < count; ++i)
        if ((m_written + i) % kBlockRecords == 0) m_blockFirst.push_back(records[i].id);
    m_written += count;
    return true;
}

void NodeLocationFile::flush() const {
    if (m_pending.empty() || !ok()) return;
    // A failed write sets m_error; the pending records are dropped either way.
    appendRecords(m_pending.data(), m_pending.size());
    m_pending.clear();
}

const NodeLocationFile::Record* NodeLocationFile::block(std::size_t number) const {
    // The cache is allocated at the first lookup: with 8192 blocks that is 32 MB.
    if (m_cache.empty()) {
        m_cache.resize(m_cacheBlocks * kBlockRecords);
        m_cacheTag.assign(m_cacheBlocks, kNoBlock);
    }
    // Block n can live only in slot n % m_cacheBlocks, so two blocks with the same remainder evict
    // each other.
    const std::size_t slot = number % m_cacheBlocks;
    Record* records = m_cache.data() + slot * kBlockRecords;
    if (m_cacheTag[slot] == number) return records;
    // Only the last block can be short.
    const std::size_t count = std::min(kBlockRecords, m_written - number * kBlockRecords);
    const ssize_t n =
        pread(m_fd, records, count * kRecord, static_cast<off_t>(number * kBlockBytes));
    if (n != static_cast<ssize_t>(count * kRecord)) {
        m_error = std::string("cannot read node locations: ") + std::strerror(errno);
        // The slot may be partly overwritten, so it is marked empty.
        m_cacheTag[slot] = kNoBlock;
        return nullptr;
    }
    m_cacheTag[slot] = number;
    return records;
}

osmium::Location NodeLocationFile::get_noexcept(osmium::unsigned_object_id_type id) const noexcept {
    // Records just set must be found, so the pending ones go to the file first.
    flush();
    if (m_blockFirst.empty() || id < m_blockFirst.front() || !ok()) return osmium::Location();
    // The nodes of a way are mostly neighbours: try the block of the last lookup first.
    std::size_t number = m_lastBlock;
    // The last block is reused while the ID lies in [its first ID, the next block's first ID).
    if (number >= m_blockFirst.size() || id < m_blockFirst[number] ||
        (number + 1 < m_blockFirst.size() && id >= m_blockFirst[number + 1])) {
        const auto after = std::upper_bound(m_blockFirst.begin(), m_blockFirst.end(), id);
        // upper_bound finds the first block starting above the ID, and the block before it is the
        // one to search. Example: first IDs {10, 500, 900} and ID 700 give index 2, so block 1.
        // The test above keeps the result at least 1.
        number = static_cast<std::size_t>(after - m_blockFirst.begin()) - 1;
        m_lastBlock = number;
    }
    const Record* records = block(number);
    if (!records) return osmium::Location();
    const Record* end = records + std::min(kBlockRecords, m_written - number * kBlockRecords);
    const Record* at = std::lower_bound(records, end, id,
                                        [](const Record& r, std::uint64_t v) { return r.id < v; });
    if (at == end || at->id != id) return osmium::Location();
    return osmium::Location(at->x, at->y);
}

osmium::Location NodeLocationFile::get(osmium::unsigned_object_id_type id) const {
    const osmium::Location l = get_noexcept(id);
    // A missing node throws instead of returning the invalid Location.
    if (!l) throw osmium::not_found{id};
    return l;
}

std::size_t NodeLocationFile::used_memory() const {
    // Only the memory vectors count; the scratch file is not included.
    return m_blockFirst.capacity() * sizeof(std::uint64_t) + m_cache.capacity() * kRecord +
           m_pending.capacity() * kRecord;
}

void NodeLocationFile::clear() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_pending = {};
    m_blockFirst = {};
    m_cache = {};
    m_cacheTag = {};
    m_written = 0;
    m_count = 0;
    m_sorted = true;
}

void NodeLocationFile::sort() {
    flush();
    if (m_sorted || !ok()) return;
    // Read the file in order into the sorter, then write it anew; of a node given twice the
    // location given last stays.
    detail::ExternalSorter<Record, ById> sorter(m_folder, std::size_t{1} << 22);
    std::vector<Record> chunk(kPendingRecords);
    for (std::size_t at = 0; at < m_written; at += chunk.size()) {
        const std::size_t n = std::min(chunk.size(), m_written - at);
        if (pread(m_fd, chunk.data(), n * kRecord, static_cast<off_t>(at * kRecord)) !=
            static_cast<ssize_t>(n * kRecord)) {
            m_error = std::string("cannot read node locations: ") + std::strerror(errno);
            return;
        }
        for (std::size_t i = 0; i < n; ++i) sorter.add(chunk[i]);
    }
    ::close(m_fd);
    m_fd = -1;
    m_written = 0;
    m_blockFirst.clear();
    std::fill(m_cacheTag.begin(), m_cacheTag.end(), kNoBlock);
    std::vector<Record> sorted;
    sorted.reserve(kPendingRecords);
    bool have = false;
    Record last{};
    // emit() writes in the same 4096-record batches that set() uses.
    auto emit = [&](const Record& r) {
        sorted.push_back(r);
        if (sorted.size() == kPendingRecords) {
            appendRecords(sorted.data(), sorted.size());
            sorted.clear();
        }
    };
    if (!sorter.drain([&](const Record& r) {
            // The record is held back until an ID that differs follows it, so of a run of equal
            // IDs the one drained last is written.
            if (have && r.id != last.id) emit(last);
            last = r;
            have = true;
        }))
        m_error = "cannot sort node locations in " + m_folder;
    if (have) emit(last);
    if (!sorted.empty()) appendRecords(sorted.data(), sorted.size());
    // Duplicates have been dropped, so the count is now what the file holds.
    m_count = m_written;
    m_lastId = have ? last.id : 0;
    m_sorted = true;
}

} // namespace ortavis::map
