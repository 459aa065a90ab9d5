// The player's options: full screen, aspect ratio, hardware cursor and four
// volumes, read from "options.cfg" in the per-user folder before the window
// exists and written back when the program ends.
#pragma once

#include <string>

#include "core/base/value.h"

namespace mengine {

// The seven option values (numbers) the options file holds.
struct OptionSlots {
    Value* fullscreen = nullptr;      // 0 windowed, 1 or 2 full screen
    Value* aspectRatio = nullptr;     // 0..2
    Value* hardwareCursor = nullptr;  // 0 or 1
    Value* music = nullptr;           // volumes 0..1
    Value* ambient = nullptr;
    Value* sfx = nullptr;
    Value* voice = nullptr;
};

// The defaults: full screen, aspect 0, software pointer, volumes 0.7 (as a
// single-precision value).
void setDefaultOptions(const OptionSlots& slots);

// Applies the lines of an options file over the slots: exact keys, a later
// line wins, values clamped to their ranges. forceAspectRatio >= 0 then
// replaces the aspect ratio.
void readOptionsText(const std::string& text, const OptionSlots& slots, int forceAspectRatio);

// The seven lines of the file, CR LF ended.
std::string optionsFileText(const OptionSlots& slots);

// Reads the file (a missing file keeps the values; one that cannot be read,
// is too large or is not text is moved aside as "options.cfg.bad" with a
// warning and keeps them too) and logs the values; writes it through a temporary file. Writing reports nothing
// when it fails.
void loadOptionsFile(const std::string& fileSystemPath, const OptionSlots& slots, int forceAspectRatio);
bool saveOptionsFile(const std::string& fileSystemPath, const OptionSlots& slots);

}  // namespace mengine
