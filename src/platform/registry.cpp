/*
 * Emulates registry calls on top of an INI file: HKEY_CURRENT_USER keys are sections named by
 * backslash paths, compared case-folded, and values are stored as .reg-style text ("quoted",
 * dword:, hex:, hex(1):). HKEY_LOCAL_MACHINE is a small read-only tree built from the processor
 * count, uname and /proc/cpuinfo. Each write goes through change, which edits the open batch's
 * copy or else loads, edits and saves the file; reads go through readWith, which prefers the
 * batch's copy over the cached file. Both lock the shared recursive mutex that also guards
 * RegistryBatch's state, and the outermost batch loads once and saves once on commit.
 */
#include "platform/registry.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "base/atomic_file.h"
#include "base/text.h"

namespace ortavis::platform {

using core::IniFile;
using core::makePrivateFolder;
using core::readWholeFile;
using core::writeFileAtomic;

namespace {

// The only machine key with real children: its subkeys are processor indices, and only its subkey
// "0" has values.
constexpr const char* kCpuKey = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor";

// "\Software\\Ortavis\" -> "Software\Ortavis".
std::string normalizeKey(std::string_view path) {
    std::string out;
    for (char c : path) {
        // A backslash at the start or right after another is dropped, so empty path segments
        // vanish: "\A\\B" becomes "A\B".
        if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
        out += c;
    }
    while (!out.empty() && (out.back() == '\\' || out.back() == ' ')) out.pop_back();
    while (!out.empty() && out.front() == ' ') out.erase(out.begin());
    return out;
}

// The unnamed default value is kept under "@", the name the export writes for it;
// RegistryListValues turns "@" back into "".
std::string valueKey(std::string_view name) {
    return name.empty() ? "@" : std::string(name);
}

// Empty parts are kept. Sorting by these part lists puts a key's subkeys right after it: {"a"} <
// {"a","b"} < {"a b"}, whereas plain strings sort "a b" before "a\b".
std::vector<std::string> splitKey(const std::string& folded) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        auto bs = folded.find('\\', start);
        parts.push_back(folded.substr(start, bs - start));
        if (bs == std::string::npos) return parts;
        start = bs + 1;
    }
}

// ---- value encoding -----------------------------------------------------------------------

enum class Kind { Text, Number, Binary };
// A decoded value; kind says which of the fields holds it.
struct Stored {
    Kind kind;
    std::string text;                // Text
    std::int32_t number = 0;         // Number
    std::vector<std::uint8_t> bytes; // Binary (and hex-written text)
};

// The prefix must already be lower case, since only the start of s is lowered.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && core::toLower(s.substr(0, prefix.size())) == prefix;
}

// Two lower-case digits per byte, separated by commas: {0x0a, 0xff} gives "0a,ff" and no bytes
// give "".
std::string hexList(const std::uint8_t* data, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(n * 3);
    for (std::size_t i = 0; i < n; ++i) {
        if (i) out += ',';
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Two digits make a byte, and a lone digit before a separator or the end becomes a byte too:
// "a,0b" gives {0x0a, 0x0b} and "abc" gives {0xab, 0x0c}. Repeated separators add nothing; any
// other character rejects the whole list.
std::optional<std::vector<std::uint8_t>> parseHexList(std::string_view s) {
    std::vector<std::uint8_t> out;
    int digit = -1;
    for (char c : s) {
        int v = hexDigit(c);
        if (v >= 0) {
            if (digit < 0) {
                digit = v;
            } else {
                out.push_back(static_cast<std::uint8_t>(digit * 16 + v));
                digit = -1;
            }
        } else if (c == ',' || c == ' ' || c == '\t') {
            if (digit >= 0) out.push_back(static_cast<std::uint8_t>(digit));
            digit = -1;
        } else {
            return std::nullopt;
        }
    }
    if (digit >= 0) out.push_back(static_cast<std::uint8_t>(digit));
    return out;
}

// The prefixes are matched without regard to case. A value with none of them is text: quoted, or
// taken whole.
std::optional<Stored> decode(const std::string& raw) {
    if (startsWithNoCase(raw, "dword:")) {
        std::string_view digits = std::string_view(raw).substr(6);
        // At most eight digits keep the value within 32 bits; the cast then keeps the bit pattern,
        // so "dword:ffffffff" reads as -1.
        if (digits.empty() || digits.size() > 8) return std::nullopt;
        std::uint32_t v = 0;
        for (char c : digits) {
            int d = hexDigit(c);
            if (d < 0) return std::nullopt;
            v = v * 16 + static_cast<std::uint32_t>(d);
        }
        return Stored{Kind::Number, {}, static_cast<std::int32_t>(v), {}};
    }
    if (startsWithNoCase(raw, "hex(1):")) {
        auto bytes = parseHexList(std::string_view(raw).substr(7));
        if (!bytes) return std::nullopt;
        return Stored{Kind::Text, std::string(bytes->begin(), bytes->end()), 0, {}};
    }
    if (startsWithNoCase(raw, "hex:")) {
        auto bytes = parseHexList(std::string_view(raw).substr(4));
        if (!bytes) return std::nullopt;
        return Stored{Kind::Binary, {}, 0, std::move(*bytes)};
    }
    // Only the outer quotes are removed; nothing inside is unescaped.
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"')
        return Stored{Kind::Text, raw.substr(1, raw.size() - 2), 0, {}};
    return Stored{Kind::Text, raw, 0, {}}; // written by hand without quotes
}

// A quoted line cannot carry CR, LF or NUL (the view's length 3 includes the NUL), so such text is
// written as bytes: "a\nb" becomes "hex(1):61,0a,62".
std::string encodeText(const std::string& text) {
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        return "hex(1):" + hexList(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return "\"" + text + "\"";
}

std::string encodeNumber(std::int32_t v) {
    char buf[16];
    // The bit pattern of the value, so -1 becomes "dword:ffffffff" and decode gives -1 back.
    std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<std::uint32_t>(v));
    return buf;
}

// ---- the file and the batch ---------------------------------------------------------------

std::recursive_mutex g_mutex;
// Number of open RegistryBatch objects; while above zero, changes go to g_pending instead of the
// disk.
int g_batchDepth = 0;
// Null when the outermost batch could not load the file; every change in that batch then fails.
std::unique_ptr<IniFile> g_pending;
bool g_pendingDirty = false;
// Makes commit report failure even when nothing was changed.
bool g_pendingLoadFailed = false;
std::string g_pendingOriginal; // the file's bytes when the batch began

// Only the user may read the settings: a new folder is private, the file too.
bool saveFile(IniFile file, const std::string& path) {
    auto folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) makePrivateFolder(folder.string(), core::ExistingFolder::Leave);
    // The file is written with mode 0600, read and write for the owner only.
    return core::saveIniFile(path, std::move(file), 0600);
}

// Runs a change on the registry file: in the open batch, or load-change-save.
bool change(const std::function<bool(IniFile&)>& edit) {
    std::lock_guard lock(g_mutex);
    if (g_batchDepth > 0) {
        // Inside a batch that failed to load, nothing can be changed.
        if (!g_pending) return false;
        bool ok = edit(*g_pending);
        // The flag stays set once any edit succeeded; commit still compares bytes before it saves.
        g_pendingDirty = g_pendingDirty || ok;
        return ok;
    }
    const std::string path = registryFilePath();
    auto file = core::iniFileForChange(path);
    if (!file) return false;
    const std::string before = file->bytes();
    // An edit that reports no change leaves the file unsaved.
    if (!edit(*file)) return false;
    // Most writes at start store what is already there; a durable write costs two disk syncs.
    return file->bytes() == before || saveFile(std::move(*file), path);
}

// Runs a read on the pending batch or the cached file.
template <typename F> auto readWith(F&& read) {
    std::lock_guard lock(g_mutex);
    // Reads inside a batch see its unsaved edits.
    if (g_batchDepth > 0 && g_pending) return read(static_cast<const IniFile*>(g_pending.get()));
    auto cached = core::cachedIniFile(registryFilePath());
    return read(cached.get());
}

std::optional<Stored> readStored(std::string_view keyPath, std::string_view valueName) {
    const std::string key = normalizeKey(keyPath);
    return readWith([&](const IniFile* f) -> std::optional<Stored> {
        // A missing file and an empty key (such as "\") both read as no value.
        if (!f || key.empty()) return std::nullopt;
        auto raw = f->rawValue(key, valueKey(valueName));
        if (!raw) return std::nullopt;
        return decode(*raw);
    });
}

bool writeRaw(std::string_view keyPath, std::string_view valueName, const std::string& raw) {
    const std::string key = normalizeKey(keyPath);
    if (key.empty()) return false;
    return change([&](IniFile& f) { return f.set(key, valueKey(valueName), raw); });
}

// Section names below key (folded), for listing and existence.
std::vector<std::string> sectionNames() {
    return readWith(
        [](const IniFile* f) { return f ? f->sections() : std::vector<std::string>{}; });
}

// Strictly below: the section must be longer than the key plus a backslash, start with the key and
// have a backslash right after it. "a\b\c" is below "a\b"; "a\bc" and "a\b" itself are not; an
// empty key has every section below it.
bool isBelow(const std::string& foldedSection, const std::string& foldedKey) {
    return foldedKey.empty() || (foldedSection.size() > foldedKey.size() + 1 &&
                                 foldedSection.compare(0, foldedKey.size(), foldedKey) == 0 &&
                                 foldedSection[foldedKey.size()] == '\\');
}

// ---- HKEY_LOCAL_MACHINE -------------------------------------------------------------------

std::string readProcFile(const char* path) {
    std::string text;
    // An unreadable file gives empty text, which the cpuinfo parsers treat as no value.
    readWholeFile(path, text);
    return text;
}

// Subkeys of a machine key; no value when the key does not exist.
std::optional<std::vector<std::string>> machineSubkeys(const std::string& key) {
    const std::string k = core::foldIniName(key);
    // A fixed tree: the root lists HARDWARE and Software, Software lists WOW6432Node only on a
    // 64-bit system, and the CentralProcessor key lists "0" up to processorCount() - 1.
    if (k.empty()) return std::vector<std::string>{"HARDWARE", "Software"};
    if (k == "software")
        return is64BitSystem() ? std::vector<std::string>{"WOW6432Node"}
                               : std::vector<std::string>{};
    if (k == "software\\wow6432node" && is64BitSystem()) return std::vector<std::string>{};
    if (k == "hardware") return std::vector<std::string>{"DESCRIPTION"};
    if (k == "hardware\\description") return std::vector<std::string>{"System"};
    if (k == "hardware\\description\\system") return std::vector<std::string>{"CentralProcessor"};
    const std::string cpu = core::foldIniName(kCpuKey);
    if (k == cpu) {
        std::vector<std::string> out;
        for (int i = 0; i < processorCount(); ++i) out.push_back(std::to_string(i));
        return out;
    }
    if (k.size() > cpu.size() + 1 && k.compare(0, cpu.size() + 1, cpu + "\\") == 0) {
        const std::string n = k.substr(cpu.size() + 1);
        // At most three digits keeps stoi in range; "2" exists only while fewer than three
        // processors would make it too high.
        if (!n.empty() && std::all_of(n.begin(), n.end(), ::isdigit) && n.size() < 4 &&
            std::stoi(n) < processorCount())
            return std::vector<std::string>{};
    }
    // Any other path is a key that does not exist.
    return std::nullopt;
}

std::optional<Stored> machineValue(const std::string& key, std::string_view valueName) {
    const std::string k = core::foldIniName(key);
    // Only the first processor's key holds values; names are compared folded, so "~MHz" matches
    // "~mhz".
    if (k != core::foldIniName(std::string(kCpuKey) + "\\0")) return std::nullopt;
    const std::string name = core::foldIniName(valueName);
    if (name == "~mhz") {
        if (auto mhz = processorMhz()) return Stored{Kind::Number, {}, *mhz, {}};
        return std::nullopt;
    }
    if (name == "processornamestring") {
        std::string cpu = cpuNameFromCpuinfo(readProcFile("/proc/cpuinfo"));
        if (cpu.empty()) return std::nullopt;
        return Stored{Kind::Text, cpu, 0, {}};
    }
    return std::nullopt;
}

std::optional<Stored> readAny(RegistryRoot root, std::string_view keyPath,
                              std::string_view valueName) {
    if (root == RegistryRoot::HKEY_LOCAL_MACHINE)
        return machineValue(normalizeKey(keyPath), valueName);
    return readStored(keyPath, valueName);
}

// Finds the first line whose name before the colon, trimmed, equals field exactly, with case kept.
// "model name\t: Foo CPU" gives "Foo CPU" for "model name"; a missing field and an empty value
// both give an empty view.
std::string_view fieldValue(std::string_view cpuinfo, std::string_view field) {
    std::size_t pos = 0;
    while (pos < cpuinfo.size()) {
        auto nl = cpuinfo.find('\n', pos);
        std::string_view line = cpuinfo.substr(pos, nl == std::string_view::npos ? nl : nl - pos);
        pos = nl == std::string_view::npos ? cpuinfo.size() : nl + 1;
        auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        if (core::trim(line.substr(0, colon)) == field) {
            std::string_view v = line.substr(colon + 1);
            while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
            while (!v.empty() && (v.back() == ' ' || v.back() == '\r')) v.remove_suffix(1);
            return v;
        }
    }
    return {};
}

} // namespace

std::string programKey(std::string_view subkey) {
    std::string key = kProgramKey;
    // An empty subkey gives the program key itself.
    if (!subkey.empty()) key += "\\" + std::string(subkey);
    return key;
}

std::string configFolder() {
    std::string config;
    // XDG_CONFIG_HOME counts only when it is an absolute path; otherwise HOME, then the password
    // database, then /tmp serve as the base.
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') {
        config = x;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* pw = ::getpwuid(::getuid());
            home = pw ? pw->pw_dir : "/tmp";
        }
        config = std::string(home) + "/.config";
    }
    return config + "/Ortavis";
}

std::string registryFilePath() {
    // A non-empty ORTAVIS_REGISTRY names the file outright.
    if (const char* e = std::getenv("ORTAVIS_REGISTRY"); e && *e) return e;
    return configFolder() + "/registry.ini";
}

std::string RegistryReadText(RegistryRoot root, std::string_view keyPath,
                             std::string_view valueName, const std::string& def) {
    auto v = readAny(root, keyPath, valueName);
    // A value of another kind reads as missing: a dword asked for as text gives def.
    if (!v || v->kind != Kind::Text) return def;
    // Text from hex(1) may hold a NUL; it ends at the first one, as a C string would.
    if (auto zero = v->text.find('\0'); zero != std::string::npos) v->text.resize(zero);
    return v->text;
}

std::int32_t RegistryReadNumber(RegistryRoot root, std::string_view keyPath,
                                std::string_view valueName, std::int32_t def) {
    auto v = readAny(root, keyPath, valueName);
    return v && v->kind == Kind::Number ? v->number : def;
}

std::optional<std::vector<std::uint8_t>>
RegistryReadBinary(RegistryRoot root, std::string_view keyPath, std::string_view valueName) {
    auto v = readAny(root, keyPath, valueName);
    if (!v || v->kind != Kind::Binary) return std::nullopt;
    return v->bytes;
}

bool RegistryWriteText(RegistryRoot root, std::string_view keyPath, std::string_view valueName,
                       const std::string& text) {
    // Only HKEY_CURRENT_USER can be written; other roots return false and leave the file as it is.
    return root == RegistryRoot::HKEY_CURRENT_USER &&
           writeRaw(keyPath, valueName, encodeText(text));
}

bool RegistryWriteNumber(RegistryRoot root, std::string_view keyPath, std::string_view valueName,
                         std::int32_t value) {
    return root == RegistryRoot::HKEY_CURRENT_USER &&
           writeRaw(keyPath, valueName, encodeNumber(value));
}

bool RegistryWriteBinary(RegistryRoot root, std::string_view keyPath, std::string_view valueName,
                         const std::vector<std::uint8_t>& bytes) {
    return root == RegistryRoot::HKEY_CURRENT_USER &&
           writeRaw(keyPath, valueName, "hex:" + hexList(bytes.data(), bytes.size()));
}

// Children come from section names, so a key that only exists through deeper sections still shows:
// a sole section "A\B\C" lists "B" under "A". Duplicates are found by folded name, and the first
// spelling in file order is kept.
std::vector<std::string> RegistryListKeys(RegistryRoot root, std::string_view keyPath) {
    const std::string key = normalizeKey(keyPath);
    if (root == RegistryRoot::HKEY_LOCAL_MACHINE)
        return machineSubkeys(key).value_or(std::vector<std::string>{});
    const std::string folded = core::foldIniName(key);
    std::vector<std::string> out, seen;
    for (const std::string& name : sectionNames()) {
        const std::string section = normalizeKey(name);
        const std::string f = core::foldIniName(section);
        if (!isBelow(f, folded)) continue;
        // Skips the key and its backslash; an empty key lists the top-level names.
        const std::size_t from = folded.empty() ? 0 : folded.size() + 1;
        const std::size_t bs = section.find('\\', from);
        std::string child = section.substr(from, bs == std::string::npos ? bs : bs - from);
        std::string fc = core::foldIniName(child);
        if (child.empty() || std::find(seen.begin(), seen.end(), fc) != seen.end()) continue;
        seen.push_back(fc);
        out.push_back(child);
    }
    return out;
}

std::vector<std::string> RegistryListValues(RegistryRoot root, std::string_view keyPath) {
    const std::string key = normalizeKey(keyPath);
    if (root == RegistryRoot::HKEY_LOCAL_MACHINE) {
        if (core::foldIniName(key) == core::foldIniName(std::string(kCpuKey) + "\\0"))
            return {"~MHz", "ProcessorNameString"};
        return {};
    }
    return readWith([&](const IniFile* f) {
        std::vector<std::string> out;
        if (!f || key.empty()) return out;
        for (std::string& k : f->keys(key)) out.push_back(k == "@" ? std::string() : std::move(k));
        return out;
    });
}

// A key exists when it has its own section or any section below it; the empty root always exists.
bool RegistryKeyExists(RegistryRoot root, std::string_view keyPath) {
    const std::string key = normalizeKey(keyPath);
    if (root == RegistryRoot::HKEY_LOCAL_MACHINE) return machineSubkeys(key).has_value();
    if (key.empty()) return true;
    const std::string folded = core::foldIniName(key);
    for (const std::string& name : sectionNames()) {
        const std::string f = core::foldIniName(normalizeKey(name));
        if (f == folded || isBelow(f, folded)) return true;
    }
    return false;
}

bool RegistryCreateKey(RegistryRoot root, std::string_view keyPath) {
    const std::string key = normalizeKey(keyPath);
    if (root != RegistryRoot::HKEY_CURRENT_USER || key.empty()) return false;
    // A key that is only implied by deeper sections counts as existing, so no section is added for
    // it.
    if (RegistryKeyExists(root, key)) return true;
    return change([&](IniFile& f) { return f.addSection(key); });
}

bool RegistryDeleteKey(RegistryRoot root, std::string_view keyPath) {
    const std::string key = normalizeKey(keyPath);
    if (root != RegistryRoot::HKEY_CURRENT_USER || key.empty()) return false;
    // A key with subkeys is refused; otherwise only its own section goes.
    if (!RegistryListKeys(root, key).empty()) return false;
    return change([&](IniFile& f) { return f.removeSection(key); });
}

bool RegistryDeleteTree(RegistryRoot root, std::string_view keyPath) {
    const std::string key = normalizeKey(keyPath);
    if (root != RegistryRoot::HKEY_CURRENT_USER || key.empty()) return false;
    const std::string folded = core::foldIniName(key);
    // Removes the key's section and each one below it; when none is removed the edit reports no
    // change and nothing is saved.
    return change([&](IniFile& f) {
        bool removed = false;
        for (const std::string& name : f.sections()) {
            const std::string fs = core::foldIniName(normalizeKey(name));
            if (fs == folded || isBelow(fs, folded)) removed = f.removeSection(name) || removed;
        }
        return removed;
    });
}

bool RegistryDeleteValue(RegistryRoot root, std::string_view keyPath, std::string_view valueName) {
    const std::string key = normalizeKey(keyPath);
    if (root != RegistryRoot::HKEY_CURRENT_USER || key.empty()) return false;
    return change([&](IniFile& f) { return f.removeKey(key, valueKey(valueName)); });
}

RegistryBatch::RegistryBatch() {
    std::lock_guard lock(g_mutex);
    // Only the outermost batch loads the file and records its bytes; nested batches share that
    // copy.
    if (g_batchDepth++ == 0) {
        auto file = core::iniFileForChange(registryFilePath());
        g_pendingLoadFailed = !file;
        g_pending = file ? std::make_unique<IniFile>(std::move(*file)) : nullptr;
        g_pendingOriginal = g_pending ? g_pending->bytes() : std::string();
        g_pendingDirty = false;
    }
}

RegistryBatch::~RegistryBatch() {
    // Commits any batch not yet committed; a second commit returns true and does nothing.
    commit();
}

bool RegistryBatch::commit() {
    std::lock_guard lock(g_mutex);
    if (!m_open) return true;
    m_open = false;
    // An inner batch only closes itself; the outermost one decides about saving.
    if (--g_batchDepth > 0) return true;
    bool ok = !g_pendingLoadFailed;
    // Saves only when some edit succeeded and the bytes really differ from those loaded at the
    // start.
    if (g_pending && g_pendingDirty && g_pending->bytes() != g_pendingOriginal)
        ok = saveFile(std::move(*g_pending), registryFilePath());
    // The batch state is cleared in any case, so the next outermost batch loads the file anew.
    g_pending.reset();
    g_pendingOriginal.clear();
    g_pendingDirty = false;
    return ok;
}

std::string registryFileDamage() {
    auto file = core::cachedIniFile(registryFilePath());
    // Empty when there is no readable file.
    return file ? file->damage().describe() : std::string();
}

// Writes the program key and every key below it in the registry editor's .reg format, with CRLF
// line ends, through an atomic file write.
bool exportRegistryTree(const std::string& path) {
    const std::string root = kProgramKey;
    const std::string rootFolded = core::foldIniName(root);
    std::string out = "Windows Registry Editor Version 5.00\r\n\r\n";
    readWith([&](const IniFile* f) {
        std::vector<std::string> keys;
        if (f)
            for (const std::string& name : f->sections()) {
                const std::string fs = core::foldIniName(normalizeKey(name));
                if (fs == rootFolded || isBelow(fs, rootFolded)) keys.push_back(name);
            }
        // Tree order, like the registry editor: a key is followed by its subkeys.
        std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
            return splitKey(core::foldIniName(normalizeKey(a))) <
                   splitKey(core::foldIniName(normalizeKey(b)));
        });
        // The program key's header always comes first, even when the file has no section for it.
        if (keys.empty() || core::foldIniName(normalizeKey(keys.front())) != rootFolded)
            keys.insert(keys.begin(), root);
        for (const std::string& key : keys) {
            out += "[HKEY_CURRENT_USER\\" + normalizeKey(key) + "]\r\n";
            // Section names are written as found in the file, normalized; without a file only the
            // program key's empty header is written.
            for (const std::string& name : f ? f->keys(key) : std::vector<std::string>{}) {
                auto raw = f->rawValue(key, name);
                auto v = raw ? decode(*raw) : std::nullopt;
                if (!v) continue;
                std::string line = name == "@" ? "@=" : "\"" + name + "\"=";
                if (v->kind == Kind::Number) {
                    line += encodeNumber(v->number);
                } else if (v->kind == Kind::Binary) {
                    line += "hex:" + hexList(v->bytes.data(), v->bytes.size());
                } else if (v->text.find_first_of(std::string_view("\r\n\0", 3)) !=
                           std::string::npos) {
                    line += encodeText(v->text);
                } else {
                    // Backslashes and quotes get a backslash before them: a\"b is written as
                    // "a\\\"b".
                    std::string escaped;
                    for (char c : v->text) {
                        if (c == '\\' || c == '"') escaped += '\\';
                        escaped += c;
                    }
                    line += "\"" + escaped + "\"";
                }
                out += line + "\r\n";
            }
            out += "\r\n";
        }
        return 0;
    });
    return writeFileAtomic(path, out);
}

std::optional<int> cpuMhzFromCpuinfo(std::string_view cpuinfo) {
    // The clock is rounded: "cpu MHz : 2399.998" gives 2400; values of zero, below zero or above
    // 1e6 give nothing.
    auto v = core::parseDecimal(fieldValue(cpuinfo, "cpu MHz"));
    if (!v || *v <= 0 || *v > 1e6) return std::nullopt;
    return static_cast<int>(std::lround(*v));
}

std::string cpuNameFromCpuinfo(std::string_view cpuinfo) {
    // Field names are tried in this order and the first non-empty value wins.
    for (const char* field : {"model name", "Hardware", "Processor", "cpu model"}) {
        std::string_view v = fieldValue(cpuinfo, field);
        if (!v.empty()) return std::string(v);
    }
    return {};
}

std::optional<int> processorMhz() {
    if (auto mhz = cpuMhzFromCpuinfo(readProcFile("/proc/cpuinfo"))) return mhz;
    // ARM and some virtual machines leave the clock out of /proc/cpuinfo; cpufreq has it (kHz).
    auto khz = core::parseDecimal(
        core::trim(readProcFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq")));
    // The file gives kHz: 1800000 becomes 1800.
    if (khz && *khz > 0) return static_cast<int>(std::lround(*khz / 1000));
    return std::nullopt;
}

int processorCount() {
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    // A failing sysconf (-1) counts as one processor.
    return n > 0 ? static_cast<int>(n) : 1;
}

bool is64BitSystem() {
    utsname u{};
    // If uname fails, the pointer size of this build decides; otherwise a machine name containing
    // "64" (x86_64, aarch64) or s390x counts as 64-bit.
    if (::uname(&u) != 0) return sizeof(void*) == 8;
    return std::string_view(u.machine).find("64") != std::string_view::npos ||
           std::string_view(u.machine) == "s390x";
}

} // namespace ortavis::platform
