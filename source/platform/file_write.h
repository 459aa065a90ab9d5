// Writing files for the player without ever losing the old content.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mengine {

// Writes the whole content to "path.tmp" (a stale one, or a link of that
// name, is removed first and the new one never follows a link), flushes and syncs it, renames it
// over path and syncs the folder. On failure the old file is untouched, the
// temporary file is removed and the reason is reported (category "File").
bool writeFileAtomically(const std::string& fileSystemPath, std::string_view content);

// Reads a whole file of the file system; false when it cannot be read.
// Below the per-user folder links are refused and only plain files are read.
bool readFileSystemFile(const std::string& fileSystemPath, std::string& out);

enum FileReadResult { FileReadOk, FileMissing, FileReadFailed, FileTooLarge };
// The same, telling a missing file from one that cannot be read and from one
// of more than maxBytes (out is empty unless the result is FileReadOk).
FileReadResult readFileSystemFileCapped(const std::string& fileSystemPath, size_t maxBytes, std::string& out);

// Appends to a file, creating it; below the per-user folder never through a
// link and only to a plain file. False when it cannot be written (the
// caller reports).
bool appendToFile(const std::string& fileSystemPath, std::string_view content);

// Creates a folder and every missing parent. True when it exists afterwards.
// A link below the per-user folder on the way is refused.
bool createFolders(const std::string& fileSystemPath);

// Moves an unreadable file aside as "path.bad" (replacing an older one) and
// reports it.
bool moveAsideAsBad(const std::string& fileSystemPath);

// The folder part of a path ("" when it has none).
std::string parentFolder(const std::string& fileSystemPath);

}  // namespace mengine
