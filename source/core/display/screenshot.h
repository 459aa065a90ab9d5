// Screenshots asked for on the command line: which frame each one takes, and
// writing the frame the renderer holds as a PNG file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/command_line.h"

struct SDL_Renderer;

namespace mengine {

// Whether a request takes the frame about to be presented: frame counts the
// frames of the process from 1, including this one; a tick request waits
// until play has started and playTicks has reached its tick.
bool screenshotIsDue(const ScreenshotRequest& request, int64_t frame, bool playStarted, int64_t playTicks);

// Reads the whole renderer output and writes it to the file-system path as a
// PNG. Reports "screenshot written: %s", or why it was not.
bool writeScreenshot(SDL_Renderer* renderer, const std::string& path);

}  // namespace mengine
