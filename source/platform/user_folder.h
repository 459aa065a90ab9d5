// The per-user folder: every file the engine writes for the player lies
// below it, and links planted below it are never followed.
#pragma once

#include <string>

namespace mengine {

// Remembers the per-user folder for the checks below, resolving links in its
// own path once (the folder itself may be a link). Returns the resolved path,
// or the given one when it cannot be resolved. An empty path forgets it.
std::string adoptUserFolder(const std::string& fileSystemPath);
const std::string& adoptedUserFolder();

// True when path lies below folder: it begins with folder and '/', and no
// part after that is empty, "." or "..". Only the text is looked at.
bool isBelowFolder(const std::string& folder, const std::string& path);

// The same for a path the engine formed inside a folder to write there:
// false, with a report naming what the path was for, when it escapes.
bool checkStaysInside(const std::string& folder, const std::string& path, const char* what);

// True when some existing part of path below the adopted per-user folder,
// the last one included, is a symbolic link. Paths outside it are not
// looked at, and neither is the folder's own path.
bool hasLinkBelowUserFolder(const std::string& path);

// Removes path when it is a link below the per-user folder (the link, never
// its target), with a report; for files the engine recreates at start.
void removePlantedLink(const std::string& path);

}  // namespace mengine
