#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace ortavis::core {

// Replaces the file at path with bytes so that the path always holds either the complete old
// content or the complete new one: the bytes go to a temporary file in the same folder, reach
// the disk, and only then take the file's name. A symbolic link is followed, so the file it
// points to is replaced and the link stays. An existing file keeps its permissions; a new one
// gets newFileMode.
// False when anything failed; the old file is then untouched and no temporary file is left.
bool writeFileAtomic(const std::string& path, std::string_view bytes, unsigned newFileMode = 0600);

// Appends one record (a line with its CR LF) so that a power cut leaves whole lines: the bytes go
// out in a single write and reach the disk (fdatasync) before the call returns. When the file
// ends in a line without its line end (an earlier cut), that line gets CR LF first, so the new
// record starts a line of its own. The file is created with newFileMode when missing.
bool appendRecordDurable(const std::string& path, std::string_view record,
                         unsigned newFileMode = 0600);

// Replaces the content of a file without waiting for the disk, for a transient copy that a
// power cut may lose (it is made again). A new file gets newFileMode.
bool writeFileQuick(const std::string& path, std::string_view bytes, unsigned newFileMode = 0600);

// The whole content of a file; false when it cannot be read.
bool readWholeFile(const std::string& path, std::string& bytes);

// A write that was killed before its rename leaves its temporary file ".NAME.tmpXXXXXX" behind.
// Removes those in folder and (down to a few levels) its subfolders that were last written more
// than kStaleTempAge before now; a younger one may belong to a write of another instance that
// is still running. Returns how many were removed.
constexpr std::chrono::minutes kStaleTempAge{10};
int removeStaleTempFiles(const std::string& folder, std::chrono::system_clock::time_point now);
// The same for the temporary files of one file only, in the folder beside it (the registry file
// may sit in a folder of other programs).
int removeStaleTempFilesOf(const std::string& file, std::chrono::system_clock::time_point now);
// Whether a file name is one of those temporary names.
bool isAtomicWriteTempName(std::string_view name);

enum class ExistingFolder { Close, Leave };

// Creates folder (and its parents) so that only the user may enter it: mode 0700. With Close, a
// folder of ours that exists already and lets others in is made private too (an AppDir made
// before), but never a shared one with the sticky bit such as /tmp. Leave is for the folder of a
// file the user named: it may be any folder of theirs. False when it is no folder afterwards.
bool makePrivateFolder(const std::string& folder, ExistingFolder existing = ExistingFolder::Close);

} // namespace ortavis::core
