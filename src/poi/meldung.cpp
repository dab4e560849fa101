/*
 * Implements the fixed message list: an array of kCapacity+1 records with slot 0 as the spare.
 * Removal moves the last entry into the freed slot, so list order is not kept. The process-wide
 * list is a function-local static created on first use.
 */
#include "poi/meldung.h"

#include <utility>

namespace ortavis::poi {

// Indices such as -1 or 201 fall back to slot 0.
Meldung& Meldungen::operator[](int i) {
    return m_entries[i >= 0 && i <= kCapacity ? i : 0];
}

const Meldung& Meldungen::operator[](int i) const {
    return m_entries[i >= 0 && i <= kCapacity ? i : 0];
}

int Meldungen::append() {
    if (full()) return 0;
    ++m_count;
    m_entries[m_count] = kBlankMeldung;
    return m_count;
}

void Meldungen::remove(int i) {
    if (i < 1 || i > m_count) return;
    if (i != m_count) m_entries[i] = std::move(m_entries[m_count]);
    m_entries[m_count] = kBlankMeldung;
    --m_count;
}

void Meldungen::clear() {
    for (int i = 1; i <= kCapacity; ++i) m_entries[i] = kBlankMeldung;
    m_count = 0;
}

void Meldungen::swap(int i, int j) {
    if (i < 1 || j < 1 || i > m_count || j > m_count || i == j) return;
    m_entries[0] = std::move(m_entries[i]);
    m_entries[i] = std::move(m_entries[j]);
    m_entries[j] = std::move(m_entries[0]);
    // Blanked again so that no copy of a moved entry stays behind in the spare slot.
    m_entries[0] = kBlankMeldung;
}

Meldungen& meldungen() {
    // Initialisation of a function-local static is thread-safe in C++11 and later.
    static Meldungen list;
    return list;
}

} // namespace ortavis::poi
