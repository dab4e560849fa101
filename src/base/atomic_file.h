#pragma once

#include <string>
#include <string_view>

namespace ortavis::core {

// Replaces the file at path with bytes so that the path always holds either the complete old
// content or the complete new one: the bytes go to a temporary file in the same folder, reach
// the disk, and only then take the file's name. A symbolic link is followed, so the file it
// points to is replaced and the link stays. An existing file keeps its permissions; a new one
// gets newFileMode.
// False when anything failed; the old file is then untouched and no temporary file is left.
bool writeFileAtomic(const std::string& path, std::string_view bytes, unsigned newFileMode = 0644);

// The whole content of a file; false when it cannot be read.
bool readWholeFile(const std::string& path, std::string& bytes);

} // namespace ortavis::core
