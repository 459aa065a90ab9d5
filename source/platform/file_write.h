// Writing files for the player without ever losing the old content.
#pragma once

#include <string>
#include <string_view>

namespace mengine {

// Writes the whole content to "path.tmp", flushes and syncs it, renames it
// over path and syncs the folder. On failure the old file is untouched, the
// temporary file is removed and the reason is reported (category "File").
bool writeFileAtomically(const std::string& fileSystemPath, std::string_view content);

// Reads a whole file of the file system; false when it cannot be read.
bool readFileSystemFile(const std::string& fileSystemPath, std::string& out);

// Creates a folder and every missing parent. True when it exists afterwards.
bool createFolders(const std::string& fileSystemPath);

// Moves an unreadable file aside as "path.bad" (replacing an older one) and
// reports it.
bool moveAsideAsBad(const std::string& fileSystemPath);

// The folder part of a path ("" when it has none).
std::string parentFolder(const std::string& fileSystemPath);

}  // namespace mengine
