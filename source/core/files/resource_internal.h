// Helpers shared by the archive kinds; not for use outside the resource files.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/resource.h"

namespace mengine {

// Whole-file reads stop here: a file this large is never read into memory.
constexpr int64_t kMaxWholeFileSize = INT32_MAX;
// The most one archive entry may hold once read whole, by its kind, so that
// a small damaged or hostile archive cannot inflate one entry to gigabytes.
// Each cap admits the largest file of its kind a real game has, with room:
// settings (.cfg, .ini) 16 MiB; scripts and scene descriptions (.script,
// .scene, .mscene, .json) 64 MiB; texts (.txt: localization tables of a
// million keys, subtitles, lists; .srt, .csv, .xml) 512 MiB; pictures,
// sounds, videos, fonts and anything else the whole-file limit.
constexpr int64_t kMaxSettingsEntrySize = int64_t{16} << 20;
constexpr int64_t kMaxScriptEntrySize = int64_t{64} << 20;
constexpr int64_t kMaxTextEntrySize = int64_t{512} << 20;
int64_t entrySizeCap(std::string_view name);

// Longest archive entry name kept (longer names are skipped with a report).
constexpr size_t kMaxEntryNameLength = 4096;
// Most path parts in one entry name.
constexpr size_t kMaxEntryNameDepth = 256;

char lowerAscii(char c);
std::string lowerAscii(std::string_view text);
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// Splits a normalized name at '/'.
std::vector<std::string_view> splitPath(std::string_view normalized);

// Size of a stream, or -1.
int64_t streamSize(SDL_RWops* stream);

// Reads until count bytes arrived or the stream ends; returns the bytes read.
size_t readFully(SDL_RWops* stream, void* buffer, size_t count);

// A file held whole in memory. Reads before the start or past the end are
// zero-filled and fail; the position always advances by the request.
std::unique_ptr<MResourceFile> makeMemoryFile(std::vector<uint8_t> bytes);

// A file read straight from a stream of its own (the plain folder).
std::unique_ptr<MResourceFile> makeStreamFile(SDL_RWops* stream);

// Shared read rule of files that know their size: zero-fills what lies
// before the start or past the end and tells which byte range of the file
// the request covers. Returns true when the whole request lies in the file.
struct FileSpan {
    int64_t fileOffset = 0;   // first file byte to copy
    size_t bufferOffset = 0;  // where it goes in the caller's buffer
    size_t count = 0;         // bytes to copy from the file
};
bool spanForRead(int64_t position, int64_t fileSize, void* buffer, size_t count, FileSpan& span);

// New position for seek(origin, offset); false for a bad origin or overflow.
bool seekTarget(int origin, int64_t offset, int64_t current, int64_t size, int64_t& target);

}  // namespace mengine
