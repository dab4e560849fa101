#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ini_file.h"

namespace ortavis::platform {

// The registry of the program. HKEY_CURRENT_USER lives in the registry file (registryFilePath()),
// one section per key path, for example
//     [Software\Ortavis\Programm]
//     Directory="/home/anna/.local/share/Ortavis"
//     Count=dword:0000002a
//     Blob=hex:01,ff
// Text values stand in double quotes (text with line breaks or zero bytes as hex(1):...), number
// values as dword:, binary values as hex:, the unnamed value as "@". Names of keys and values
// are compared without regard to case. Every write replaces the file atomically; a new file is
// readable by its user only.
//
// HKEY_LOCAL_MACHINE is read-only and answered from the system: the number value "~MHz" and the
// text value "ProcessorNameString" under HARDWARE\DESCRIPTION\System\CentralProcessor\0 (from
// /proc/cpuinfo), the keys CentralProcessor\0..n-1 (one per processor), and the key
// Software\WOW6432Node, which exists on a 64-bit system.
enum class RegistryRoot { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

// The program's root key under HKEY_CURRENT_USER ("Software\" + the program name).
constexpr const char* kProgramKey = "Software\\Ortavis";
// The program key joined with a subkey: programKey("Programm") = "Software\Ortavis\Programm".
std::string programKey(std::string_view subkey = {});

// The program's settings folder: $XDG_CONFIG_HOME/Ortavis (default ~/.config/Ortavis).
std::string configFolder();

// $ORTAVIS_REGISTRY when set (tests, portable installs), else
// $XDG_CONFIG_HOME/Ortavis/registry.ini (default ~/.config/Ortavis/registry.ini).
std::string registryFilePath();

// A text value; the default when the key or value is missing or the value is not text. The text
// ends at its first zero byte.
std::string RegistryReadText(RegistryRoot root, std::string_view keyPath,
                             std::string_view valueName, const std::string& def = "");
// Creates the key when needed. False when the value could not be stored.
bool RegistryWriteText(RegistryRoot root, std::string_view keyPath, std::string_view valueName,
                       const std::string& text);
// A 32-bit number value; the default when missing or not a number value.
std::int32_t RegistryReadNumber(RegistryRoot root, std::string_view keyPath,
                                std::string_view valueName, std::int32_t def = 0);
bool RegistryWriteNumber(RegistryRoot root, std::string_view keyPath, std::string_view valueName,
                         std::int32_t value);
bool RegistryWriteBinary(RegistryRoot root, std::string_view keyPath, std::string_view valueName,
                         const std::vector<std::uint8_t>& bytes);
// The binary value; no value when missing or of another type.
std::optional<std::vector<std::uint8_t>>
RegistryReadBinary(RegistryRoot root, std::string_view keyPath, std::string_view valueName);

std::vector<std::string> RegistryListKeys(RegistryRoot root, std::string_view keyPath);
std::vector<std::string> RegistryListValues(RegistryRoot root, std::string_view keyPath);
// The key can be opened (exists, or has subkeys).
bool RegistryKeyExists(RegistryRoot root, std::string_view keyPath);
bool RegistryCreateKey(RegistryRoot root, std::string_view keyPath);
// Deletes a key that has no subkeys; false when it has some or does not exist.
bool RegistryDeleteKey(RegistryRoot root, std::string_view keyPath);
// Deletes a key with all its subkeys.
bool RegistryDeleteTree(RegistryRoot root, std::string_view keyPath);
bool RegistryDeleteValue(RegistryRoot root, std::string_view keyPath, std::string_view valueName);

// While a batch is open, writes collect in memory and the registry file is written once when
// the batch ends (the settings dialog stores several hundred values at once). Reads see the
// pending writes. Batches nest; the outermost one writes.
class RegistryBatch {
public:
    RegistryBatch();
    ~RegistryBatch();
    RegistryBatch(const RegistryBatch&) = delete;
    RegistryBatch& operator=(const RegistryBatch&) = delete;
    // Writes the collected changes now; false when the file could not be written.
    bool commit();

private:
    bool m_open = true;
};

// What is wrong with the registry file ("" when nothing or when there is no file).
std::string registryFileDamage();

// Writes the program's whole tree (kProgramKey and everything under it) to path in the text
// format of the Windows registry editor ("Windows Registry Editor Version 5.00", one
// [HKEY_CURRENT_USER\...] block per key). False when the file could not be written.
bool exportRegistryTree(const std::string& path);

// System values behind HKEY_LOCAL_MACHINE, also usable directly.
std::optional<int> processorMhz(); // no value when the system does not say
int processorCount();              // at least 1
bool is64BitSystem();              // from uname's machine name
// The clock of the first processor in a /proc/cpuinfo text ("cpu MHz : 2399.998" -> 2400).
std::optional<int> cpuMhzFromCpuinfo(std::string_view cpuinfo);
// "model name" (or "Hardware"/"Processor" on ARM) of the first processor.
std::string cpuNameFromCpuinfo(std::string_view cpuinfo);

} // namespace ortavis::platform
