#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ortavis::core {

// The longest value a read returns, like the 1024-character buffer of the profile-string reads.
constexpr std::size_t kIniValueMax = 1023;

// The largest INI-style file (registry, language file, skin, program INI) that is read. Such
// files are a few KB; one of many MB is no settings file, and parsing it would take the memory
// and minutes of a small car PC. A larger file reads as missing and is never overwritten.
constexpr std::size_t kIniFileMaxBytes = 4 * 1024 * 1024;

// What a reader found wrong in a file. A damaged file is still read as far as it goes: the lines
// it understands count, the others are skipped.
struct IniDamage {
    int junkLines = 0;          // neither blank, comment, section header nor key=value
    bool zeroBytes = false;     // binary content
    bool overlongValue = false; // a value beyond kIniValueMax (read cut short)
    bool any() const { return junkLines > 0 || zeroBytes || overlongValue; }
    std::string describe() const; // "" when nothing is wrong
};

// An INI file in memory, read and changed the way the Windows profile-string functions do it:
// section and key names without regard to case (ASCII and Windows-1252 letters), the first
// section and the first key of a name win, blanks around names and values are ignored, one pair
// of surrounding quotes is removed from a value, bytes are kept as they are, CR LF or LF line
// ends. An edit changes only the lines concerned; every other line is written back byte for
// byte, line ends included.
class IniFile {
public:
    IniFile() = default;
    explicit IniFile(std::string_view bytes);

    // The value as a profile-string read returns it (quotes removed, cut at a zero byte, at most
    // kIniValueMax characters); no value when the section or key is missing.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // The text after "=" with the blanks around it removed, as it stands in the file.
    std::optional<std::string> rawValue(std::string_view section, std::string_view key) const;
    bool hasSection(std::string_view section) const;
    std::vector<std::string> sections() const;                     // first spelling of each name
    std::vector<std::string> keys(std::string_view section) const; // in file order, first of each
    const IniDamage& damage() const { return m_damage; }

    // Sets a key to rawText as it should stand after "=". The key's line is rewritten in place;
    // a new key goes after the last key of its section, a new section to the end of the file.
    // False (and nothing changed) when a name is blank or holds characters a line cannot carry
    // (line breaks, zero bytes, "]" in a section, "=" in a key) or rawText holds a line break.
    bool set(std::string_view section, std::string_view key, std::string_view rawText);
    bool removeKey(std::string_view section, std::string_view key);
    // Removes every section of that name with its lines.
    bool removeSection(std::string_view section);
    // Adds an empty section when none of that name exists.
    bool addSection(std::string_view section);

    std::string bytes() const;
    // Writes the file atomically (the old content stays whole when the write fails). A new file
    // gets newFileMode; an existing one keeps its permissions.
    bool save(const std::string& path, unsigned newFileMode = 0600) const;

private:
    struct Line {
        std::string text; // without its line end
        std::string eol;  // "\r\n", "\n" or "" for a last line without one
    };
    struct Section {
        std::string name;
        std::size_t header;                                // line index of "[name]"
        std::size_t end;                                   // one past its last line
        std::size_t lastEntry;                             // line of its last key, or header
        std::unordered_map<std::string, std::size_t> keys; // folded name -> line of first key
        std::vector<std::size_t> keyOrder;
    };
    void index();
    const Section* findSection(std::string_view name) const;
    std::optional<std::size_t> findKey(const Section& s, std::string_view key) const;
    std::string defaultEol() const;
    void insertLine(std::size_t at, std::string text);

    std::vector<Line> m_lines;
    std::vector<Section> m_sections;
    std::unordered_map<std::string, std::size_t> m_sectionIndex; // folded name -> first section
    IniDamage m_damage;
};

// Names compared the way the profile functions compare them.
std::string foldIniName(std::string_view name);

// The parsed file, read once and kept while the file on disk stays the same (same inode, size and
// modification time); null when the file cannot be read or is larger than kIniFileMaxBytes (a
// debug checkpoint says so, once per version of the file). Reading a language file or a skin key
// by key therefore parses it only once.
std::shared_ptr<const IniFile> cachedIniFile(const std::string& path);

// The file as it stands, to be changed: its parsed content, an empty file when there is none
// yet, no value when it exists but cannot be read or is too large (it must not be overwritten).
std::optional<IniFile> iniFileForChange(const std::string& path);
// Writes a changed file atomically (a new file gets newFileMode) and keeps it as the parsed
// content of the new version, so the next read does not parse it again.
bool saveIniFile(const std::string& path, IniFile file, unsigned newFileMode = 0600);

// Reads one value. Returns the default when file, section or key is blank, when the file, section
// or key is missing, and when the value is literally "NULL" (the marker that stands for "missing").
std::string IniRead(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& def);

// Writes one key, creating the file and the section when needed; every other line of the file
// stays as it was and the file is replaced atomically. Line breaks in text become blanks (a line
// break would end the value and start a line of its own). False when nothing could be written;
// a file that exists but cannot be read is never overwritten.
bool IniWrite(const std::string& file, const std::string& section, const std::string& key,
              const std::string& text);

} // namespace ortavis::core
