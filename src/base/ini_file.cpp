/*
 * Parses INI text into a list of lines that are kept byte for byte, and index() builds a lookup of
 * sections and keys over those lines. Names are matched after foldIniName trims blanks and folds
 * Windows-1252 capitals. The edits that change m_lines call index() again afterwards, so a
 * Section's line numbers and pointers hold only until the next edit. A process-wide cache, keyed
 * by path, keeps parsed files while their stat stamp stays the same. IniRead reads through that
 * cache; IniWrite copies the file through iniFileForChange, edits it, and stores it again with
 * saveIniFile.
 */
#include "base/ini_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <sys/stat.h>

#include "base/debug_log.h"
#include "base/atomic_file.h"

namespace ortavis::core {

namespace {

// CR counts as a blank, so a stray CR left in a line is trimmed like a space.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Windows-1252 upper-case letters and their lower-case partners.
unsigned char foldByte(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    // Each byte in 0xC0..0xDE except 0xD7 maps to the byte 32 above it, for example 0xC4 to 0xE4.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
    switch (c) {
    case 0x8A:
        return 0x9A; // Š
    case 0x8C:
        return 0x9C; // Œ
    case 0x8E:
        return 0x9E; // Ž
    case 0x9F:
        return 0xFF; // Ÿ
    default:
        return c;
    }
}

// Tab and CR are allowed because they count as blanks; any other byte below 0x20, the zero byte
// included, marks the line as damaged.
bool hasControlBytes(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u < 0x20 && c != '\t' && c != '\r';
    });
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

// "key = value" with the blanks around both removed; no key when the line holds no "=".
std::optional<KeyLine> splitKeyLine(std::string_view line) {
    // The split is at the first "=", so the value may hold more: "a = b=c" gives key "a" and value
    // "b=c".
    auto eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    KeyLine k{trimBlanks(line.substr(0, eq)), trimBlanks(line.substr(eq + 1))};
    // A line such as "= x" has an empty key and is treated as no key line.
    if (k.key.empty()) return std::nullopt;
    return k;
}

bool validSectionName(std::string_view name) {
    if (trimBlanks(name).empty()) return false;
    // The set is built with an explicit length of 4 so that the zero byte is part of it. A "]"
    // would end the header early, because headers are read up to the first "]".
    return name.find_first_of(std::string_view("]\r\n\0", 4)) == std::string_view::npos;
}

bool validKeyName(std::string_view name) {
    auto t = trimBlanks(name);
    // A key that starts with "[" or ";" would read back as a header or a comment, and an "=" would
    // end the key early.
    if (t.empty() || t.front() == '[' || t.front() == ';') return false;
    return name.find_first_of(std::string_view("=\r\n\0", 4)) == std::string_view::npos;
}

} // namespace

std::string foldIniName(std::string_view name) {
    name = trimBlanks(name);
    // Example: "  Abc " folds to "abc".
    std::string out(name);
    for (char& c : out) c = static_cast<char>(foldByte(static_cast<unsigned char>(c)));
    return out;
}

std::string IniDamage::describe() const {
    std::string out;
    // Parts are joined with ", ", for example "binary content, 3 unreadable lines".
    auto add = [&out](const std::string& part) { out += (out.empty() ? "" : ", ") + part; };
    if (zeroBytes) add("binary content");
    if (junkLines > 0) add(std::to_string(junkLines) + " unreadable lines");
    if (overlongValue) add("value longer than " + std::to_string(kIniValueMax) + " characters");
    return out;
}

IniFile::IniFile(std::string_view bytes) {
    // zeroBytes is set only here, because index() does not reset it, so it keeps describing the
    // original bytes after any edit.
    m_damage.zeroBytes = bytes.find('\0') != std::string_view::npos;
    std::size_t pos = 0;
    // Splits at each LF and records for every line whether it ended in LF, CR LF or nothing, so
    // bytes() gives back the input exactly: "a\r\nb" becomes ("a", "\r\n") and ("b", "").
    while (pos < bytes.size()) {
        auto nl = bytes.find('\n', pos);
        Line line;
        if (nl == std::string_view::npos) {
            line.text = std::string(bytes.substr(pos));
            pos = bytes.size();
        } else {
            line.text = std::string(bytes.substr(pos, nl - pos));
            line.eol = "\n";
            pos = nl + 1;
        }
        // A CR counts as part of the line end only when an LF follows it; a CR on a last line that
        // has no LF stays in the text.
        if (!line.eol.empty() && !line.text.empty() && line.text.back() == '\r') {
            line.text.pop_back();
            line.eol = "\r\n";
        }
        m_lines.push_back(std::move(line));
    }
    index();
}

// Rebuilds the whole index from m_lines. A section's end starts at m_lines.size() and becomes the
// index of the next header line, and its lastEntry starts at its own header.
void IniFile::index() {
    m_sections.clear();
    m_sectionIndex.clear();
    m_damage.junkLines = 0;
    m_damage.overlongValue = false;
    Section* current = nullptr;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        std::string_view text = m_lines[i].text;
        // The byte order mark is skipped only while the line is parsed; the stored text keeps it,
        // so bytes() still writes it.
        if (i == 0 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3); // UTF-8 mark
        std::string_view t = trimBlanks(text);
        if (t.empty() || t.front() == ';') continue;
        // Control bytes mark a damaged line; a key=value in it still counts, as in Windows.
        const bool damaged = hasControlBytes(t);
        if (damaged) ++m_damage.junkLines;
        if (t.front() == '[') {
            // Every line that starts with "[", even a cut-off one, ends the section before it.
            if (current) current->end = i;
            auto close = t.find(']');
            if (close == std::string_view::npos) {
                // A cut-off header: its keys must not land in the section before it.
                if (!damaged) ++m_damage.junkLines;
                current = nullptr;
                continue;
            }
            Section s{
                std::string(trimBlanks(t.substr(1, close - 1))), i, m_lines.size(), i, {}, {}};
            m_sections.push_back(std::move(s));
            // push_back may move the earlier sections, so current is taken only after the push,
            // and the previous section's end was already set before it.
            current = &m_sections.back();
            // emplace keeps the first index for a name, so lookups find the first of several
            // sections of that name, while a later one still gets its own Section with its keys.
            m_sectionIndex.emplace(foldIniName(current->name), m_sections.size() - 1);
            continue;
        }
        auto kv = splitKeyLine(t);
        if (!kv) {
            if (!damaged) ++m_damage.junkLines;
            continue;
        }
        // Overlong values are flagged even when they sit before the first section.
        if (kv->value.size() > kIniValueMax) m_damage.overlongValue = true;
        if (!current) continue; // keys before the first section (or under a broken header)
        // emplace fails for a repeated key, so the first line of a name wins and keyOrder lists
        // each name once. lastEntry still moves to the repeated line, so a new key goes below it.
        if (current->keys.emplace(foldIniName(kv->key), i).second) current->keyOrder.push_back(i);
        current->lastEntry = i;
    }
}

const IniFile::Section* IniFile::findSection(std::string_view name) const {
    auto it = m_sectionIndex.find(foldIniName(name));
    return it == m_sectionIndex.end() ? nullptr : &m_sections[it->second];
}

std::optional<std::size_t> IniFile::findKey(const Section& s, std::string_view key) const {
    auto it = s.keys.find(foldIniName(key));
    if (it == s.keys.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> IniFile::rawValue(std::string_view section, std::string_view key) const {
    const Section* s = findSection(section);
    if (!s) return std::nullopt;
    auto line = findKey(*s, key);
    if (!line) return std::nullopt;
    auto kv = splitKeyLine(trimBlanks(m_lines[*line].text));
    return std::string(kv ? kv->value : std::string_view());
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    auto raw = rawValue(section, key);
    if (!raw) return raw;
    std::string& v = *raw;
    // One pair of matching quotes is removed: a value "x y" in double quotes becomes x y, while
    // 'x" keeps both marks. A lone quote character also stays.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    // The value is cut at a zero byte first, and only then is the length limit applied.
    if (auto zero = v.find('\0'); zero != std::string::npos) v.resize(zero);
    if (v.size() > kIniValueMax) v.resize(kIniValueMax);
    return raw;
}

bool IniFile::hasSection(std::string_view section) const {
    return findSection(section) != nullptr;
}

std::vector<std::string> IniFile::sections() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < m_sections.size(); ++i)
        if (m_sectionIndex.at(foldIniName(m_sections[i].name)) == i)
            out.push_back(m_sections[i].name);
    return out;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    std::vector<std::string> out;
    const Section* s = findSection(section);
    if (!s) return out;
    for (std::size_t line : s->keyOrder)
        if (auto kv = splitKeyLine(trimBlanks(m_lines[line].text))) out.emplace_back(kv->key);
    return out;
}

// Uses the line end of the first line that has one, and CR LF for an empty file or a file of one
// unterminated line.
std::string IniFile::defaultEol() const {
    for (const Line& l : m_lines)
        if (!l.eol.empty()) return l.eol;
    return "\r\n";
}

void IniFile::insertLine(std::size_t at, std::string text) {
    const std::string eol = defaultEol();
    // The line before the new one needs a line end of its own.
    if (at > 0 && at == m_lines.size() && m_lines[at - 1].eol.empty()) m_lines[at - 1].eol = eol;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), eol});
}

bool IniFile::set(std::string_view section, std::string_view key, std::string_view rawText) {
    if (!validSectionName(section) || !validKeyName(key)) return false;
    if (rawText.find_first_of("\r\n") != std::string_view::npos) return false;
    const Section* s = findSection(section);
    if (s) {
        if (auto line = findKey(*s, key)) {
            auto kv = splitKeyLine(trimBlanks(m_lines[*line].text));
            // kv is present because findKey returns only lines that were indexed as key lines. The
            // key keeps its spelling from the file, but the blanks around "=" are dropped: "Name =
            // a" set to b becomes "Name=b".
            m_lines[*line].text = std::string(kv->key) + "=" + std::string(rawText);
        } else {
            // lastEntry + 1 is the line below the section's last key, or right below the header
            // when the section has none; comments after the last key stay below the new key.
            insertLine(s->lastEntry + 1, std::string(trimBlanks(key)) + "=" + std::string(rawText));
        }
    } else {
        // A blank line separates a new section from non-blank text above it.
        if (!m_lines.empty() && !trimBlanks(m_lines.back().text).empty())
            insertLine(m_lines.size(), "");
        insertLine(m_lines.size(), "[" + std::string(trimBlanks(section)) + "]");
        insertLine(m_lines.size(), std::string(trimBlanks(key)) + "=" + std::string(rawText));
    }
    // The insert moved line numbers, so s and the old index are stale until this call.
    index();
    return true;
}

bool IniFile::removeKey(std::string_view section, std::string_view key) {
    const Section* s = findSection(section);
    if (!s) return false;
    auto line = findKey(*s, key);
    if (!line) return false;
    // Only the first line of the key goes; a repeated line of the same name then becomes the key
    // that later reads find.
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(*line));
    index();
    return true;
}

bool IniFile::removeSection(std::string_view section) {
    const std::string folded = foldIniName(section);
    bool removed = false;
    // Going from the last section backwards means an erased range never shifts the lines of
    // sections still to be erased. Each range runs from the header to the next header, so it
    // includes the comments and blank lines in between.
    for (std::size_t i = m_sections.size(); i-- > 0;) {
        if (foldIniName(m_sections[i].name) != folded) continue;
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(m_sections[i].header),
                      m_lines.begin() + static_cast<std::ptrdiff_t>(m_sections[i].end));
        removed = true;
    }
    if (removed) index();
    return removed;
}

bool IniFile::addSection(std::string_view section) {
    if (!validSectionName(section)) return false;
    // An existing section counts as success and changes nothing.
    if (hasSection(section)) return true;
    if (!m_lines.empty() && !trimBlanks(m_lines.back().text).empty())
        insertLine(m_lines.size(), "");
    insertLine(m_lines.size(), "[" + std::string(trimBlanks(section)) + "]");
    index();
    return true;
}

std::string IniFile::bytes() const {
    std::string out;
    std::size_t size = 0;
    for (const Line& l : m_lines) size += l.text.size() + l.eol.size();
    out.reserve(size);
    for (const Line& l : m_lines) out.append(l.text).append(l.eol);
    return out;
}

bool IniFile::save(const std::string& path, unsigned newFileMode) const {
    return core::writeFileAtomic(path, bytes(), newFileMode);
}

namespace {

// The stamp of one version of a file on disk.
struct FileStamp {
    // dev and ino name the file, while size and both times, down to nanoseconds, catch changes to
    // it. A replace through writeFileAtomic puts a different inode at the path, so it is noticed
    // even when size and times match.
    dev_t dev;
    ino_t ino;
    off_t size;
    timespec mtime;
    timespec ctime;
};

bool sameStamp(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool sameStamp(const FileStamp& a, const struct stat& st) {
    return a.dev == st.st_dev && a.ino == st.st_ino && a.size == st.st_size &&
           sameStamp(a.mtime, st.st_mtim) && sameStamp(a.ctime, st.st_ctim);
}

FileStamp stampOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

struct CacheEntry {
    FileStamp stamp;
    // Caching the refusal of an oversize file keeps the debug note to once per version of the
    // file.
    std::shared_ptr<const IniFile> file; // null: the file was refused
};

std::mutex g_cacheMutex;
std::unordered_map<std::string, CacheEntry> g_cache;
// Enough for the language file, the skins and the program's INI files; beyond it the cache
// starts over instead of growing without end.
constexpr std::size_t kCacheFiles = 64;

void forgetCached(const std::string& path) {
    std::lock_guard lock(g_cacheMutex);
    g_cache.erase(path);
}

void remember(const std::string& path, const struct stat& st, std::shared_ptr<const IniFile> file) {
    std::lock_guard lock(g_cacheMutex);
    // When the cache is full it is emptied as a whole instead of evicting one entry.
    if (g_cache.size() >= kCacheFiles) g_cache.clear();
    g_cache[path] = CacheEntry{stampOf(st), std::move(file)};
}

bool isBlankName(const std::string& s) {
    return trimBlanks(s).empty();
}

} // namespace

std::shared_ptr<const IniFile> cachedIniFile(const std::string& path) {
    struct stat st {};
    // A missing path, an unreadable path or a path that is not a regular file drops any entry, so
    // a file that returns later is parsed afresh.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        forgetCached(path);
        return nullptr;
    }
    {
        std::lock_guard lock(g_cacheMutex);
        auto it = g_cache.find(path);
        // A hit may return a cached null, which stands for an oversize file refused earlier.
        if (it != g_cache.end() && sameStamp(it->second.stamp, st)) return it->second.file;
    }
    if (static_cast<std::uintmax_t>(st.st_size) > kIniFileMaxBytes) {
        remember(path, st, nullptr);
        debugNote(" / INI file refused, " + std::to_string(st.st_size) + " bytes (at most " +
                  std::to_string(kIniFileMaxBytes) + "): " + path);
        return nullptr;
    }
    std::string bytes;
    // A failed read is not remembered, so the next call tries again.
    if (!core::readWholeFile(path, bytes)) return nullptr;
    // The file may have grown between the look and the read.
    if (bytes.size() > kIniFileMaxBytes) return nullptr;
    auto file = std::make_shared<const IniFile>(bytes);
    remember(path, st, file);
    return file;
}

std::optional<IniFile> iniFileForChange(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Only a missing file gives an empty IniFile. Any other stat error, or a file that is not
        // regular, unreadable or oversize, gives no value, so IniWrite leaves it alone.
        if (errno == ENOENT) return IniFile();
        return std::nullopt;
    }
    auto cached = cachedIniFile(path);
    if (!cached) return std::nullopt;
    // The cached file is copied, so the caller's edits never touch the shared parsed version.
    return *cached;
}

bool saveIniFile(const std::string& path, IniFile file, unsigned newFileMode) {
    if (!file.save(path, newFileMode)) {
        forgetCached(path);
        return false;
    }
    // The new version's stamp is read from disk, so the cache entry matches exactly what the next
    // stat will see.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        remember(path, st, std::make_shared<const IniFile>(std::move(file)));
    else
        forgetCached(path);
    return true;
}

std::string IniRead(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& def) {
    // Blank names return the default without touching the disk.
    if (isBlankName(file) || isBlankName(section) || isBlankName(key)) return def;
    auto ini = cachedIniFile(file);
    if (!ini) return def;
    auto v = ini->value(section, key);
    // The comparison is case-sensitive: only exactly "NULL" counts as missing.
    if (!v || *v == "NULL") return def;
    return *v;
}

bool IniWrite(const std::string& file, const std::string& section, const std::string& key,
              const std::string& text) {
    if (isBlankName(file) || isBlankName(section) || isBlankName(key)) return false;
    std::optional<IniFile> ini = iniFileForChange(file);
    if (!ini) return false;
    std::string oneLine;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // CR LF counts as one break: the CR is skipped and the LF becomes the blank, so "a\r\nb"
        // gives "a b" and "a\n\nb" gives "a  b".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        oneLine += (text[i] == '\r' || text[i] == '\n') ? ' ' : text[i];
    }
    const std::string before = ini->bytes();
    if (!ini->set(section, key, oneLine)) return false;
    // When set left the bytes as they were, the file already holds this value and is not
    // rewritten, so its stamp and cache entry stay.
    if (ini->bytes() == before && !before.empty()) return true; // the file says so already
    return saveIniFile(file, std::move(*ini));
}

} // namespace ortavis::core
