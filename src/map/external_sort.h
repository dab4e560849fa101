#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <queue>
#include <string>
#include <vector>

namespace ortavis::map::detail {

// A scratch file in the folder that has no name (unlinked at once), so nothing is left behind
// whatever ends the import. Its descriptor, or -1.
inline int openUnnamedScratch(const std::string& folder, const char* prefix) {
    std::string pattern = folder + "/" + prefix + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd >= 0) unlink(pattern.c_str());
    return fd;
}

// Sorts more records than should stay in memory: batches of `batch` records are sorted and
// written as runs to a scratch file, which drain() merges back in order. The scratch file sits in
// the given folder and has no name (it is unlinked at once), so nothing is left behind. Records
// are plain values (trivially copyable). Equal records keep the order in which they were added.
template <class T, class Less> class ExternalSorter {
public:
    ExternalSorter(std::string folder, std::size_t batch, Less less = Less())
        : m_folder(std::move(folder)), m_batch(std::max<std::size_t>(batch, 16)), m_less(less) {}
    ~ExternalSorter() {
        if (m_file) std::fclose(m_file);
    }
    ExternalSorter(const ExternalSorter&) = delete;
    ExternalSorter& operator=(const ExternalSorter&) = delete;

    void add(const T& record) {
        m_records.push_back(record);
        ++m_count;
        if (m_records.size() >= m_batch) spill();
    }
    std::size_t size() const { return m_count; }
    // False once writing or reading the scratch file failed.
    bool ok() const { return m_ok; }

    // Hands every record to sink in order, then starts empty again.
    template <class Sink> bool drain(Sink&& sink) {
        if (m_runs.empty()) {
            sortBatch();
            for (const T& r : m_records) sink(r);
        } else {
            spill();
            merge(sink);
        }
        m_records = {};
        m_runs.clear();
        m_count = 0;
        if (m_file) {
            std::fclose(m_file);
            m_file = nullptr;
        }
        return m_ok;
    }

private:
    struct Run {
        long offset = 0;
        std::size_t count = 0;
    };
    struct Cursor {
        std::vector<T> records;
        std::size_t at = 0;
        long next = 0;
        std::size_t left = 0;
    };

    void sortBatch() { std::stable_sort(m_records.begin(), m_records.end(), m_less); }

    void spill() {
        if (m_records.empty()) return;
        sortBatch();
        if (!m_file) m_file = openScratch();
        if (!m_file) {
            m_ok = false;
            m_records.clear();
            return;
        }
        std::fseek(m_file, 0, SEEK_END);
        const long offset = std::ftell(m_file);
        if (std::fwrite(m_records.data(), sizeof(T), m_records.size(), m_file) != m_records.size())
            m_ok = false;
        m_runs.push_back({offset, m_records.size()});
        m_records.clear();
    }

    std::FILE* openScratch() {
        const int fd = openUnnamedScratch(m_folder, ".sort");
        if (fd < 0) return nullptr;
        std::FILE* f = fdopen(fd, "w+b");
        if (!f) close(fd);
        return f;
    }

    bool refill(Cursor& c) {
        const std::size_t n = std::min<std::size_t>(c.left, kReadAhead);
        c.records.resize(n);
        c.at = 0;
        if (n == 0) return false;
        if (std::fseek(m_file, c.next, SEEK_SET) != 0 ||
            std::fread(c.records.data(), sizeof(T), n, m_file) != n) {
            m_ok = false;
            c.records.clear();
            c.left = 0;
            return false;
        }
        c.next += static_cast<long>(n * sizeof(T));
        c.left -= n;
        return true;
    }

    template <class Sink> void merge(Sink& sink) {
        std::fflush(m_file);
        std::vector<Cursor> cursors(m_runs.size());
        // The heap holds run numbers; on equal records the earlier run comes first.
        auto later = [&](std::size_t a, std::size_t b) {
            const T& ra = cursors[a].records[cursors[a].at];
            const T& rb = cursors[b].records[cursors[b].at];
            if (m_less(rb, ra)) return true;
            if (m_less(ra, rb)) return false;
            return a > b;
        };
        std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> heap(later);
        for (std::size_t i = 0; i < m_runs.size(); ++i) {
            cursors[i].next = m_runs[i].offset;
            cursors[i].left = m_runs[i].count;
            if (refill(cursors[i])) heap.push(i);
        }
        while (!heap.empty()) {
            const std::size_t i = heap.top();
            heap.pop();
            Cursor& c = cursors[i];
            sink(c.records[c.at]);
            if (++c.at < c.records.size() || refill(c)) heap.push(i);
        }
    }

    static constexpr std::size_t kReadAhead = 4096;
    std::string m_folder;
    std::size_t m_batch;
    Less m_less;
    std::vector<T> m_records;
    std::vector<Run> m_runs;
    std::FILE* m_file = nullptr;
    std::size_t m_count = 0;
    bool m_ok = true;
};

} // namespace ortavis::map::detail
