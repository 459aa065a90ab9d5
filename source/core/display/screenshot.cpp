/*
 * Decides from a command-line request whether the coming frame is the one to capture, then reads
 * back the renderer's whole output as tightly packed RGB24 pixels, encodes them as a PNG and
 * writes the file in one atomic step. A request counts either frames of the process or play ticks,
 * as countsFrames selects.
 */
#include "core/display/screenshot.h"

#include <SDL.h>

#include <vector>

#include "core/pictures/png_write.h"
#include "platform/file_write.h"
#include "platform/log.h"

namespace mengine {

bool screenshotIsDue(const ScreenshotRequest& request, int64_t frame, bool playStarted, int64_t playTicks) {
    if (request.countsFrames) return frame == request.number;
    // The >= lets a tick request fire on a later frame when its exact tick fell between two
    // frames; a frame request needs the exact frame.
    return playStarted && playTicks >= request.number;
}

bool writeScreenshot(SDL_Renderer* renderer, const std::string& path) {
    int width = 0, height = 0;
    if (!renderer || SDL_GetRendererOutputSize(renderer, &width, &height) != 0 || width <= 0 || height <= 0) {
        report(LogError, "Renderer", "cannot take screenshot %s: no frame to read", path.c_str());
        return false;
    }
    // Three bytes per pixel with no row padding, matching SDL_PIXELFORMAT_RGB24 and the pitch
    // given to both the read and the encoder.
    const int stride = width * 3;
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * static_cast<size_t>(height));
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB24, pixels.data(), stride) != 0) {
        report(LogError, "Renderer", "cannot take screenshot %s: %s", path.c_str(), SDL_GetError());
        return false;
    }
    std::string png;
    if (!encodePng(pixels.data(), width, height, stride, false, png)) return false;
    if (!writeFileAtomically(path, png)) return false;
    report(LogInfo, "Renderer", "screenshot written: %s", path.c_str());
    return true;
}

}  // namespace mengine
