/*
 * Creates and destroys the game window, switches full screen, and turns the renderer output size
 * into a viewport plus window-to-pixel ratios. Input mapping reads these through
 * displayPointerMapping. Window creation installs an event filter that holds the window, so
 * displayDestroyWindow must remove it before the window goes. displayComputeViewport needs
 * display.output, set by the renderer, to measure; without it, it reuses the last measured output
 * size. displaySetFullscreen resizes the window and then recomputes the viewport.
 */
#include "core/display/display.h"

#include <SDL.h>

#include "platform/log.h"

namespace mengine {
namespace {

// The system (Windows) keys minimise the window and never reach the game.
int SDLCALL filterSystemKeys(void* userdata, SDL_Event* event) {
    // Returning 0 drops the GUI key press from the queue; every other event is kept.
    if (event->type == SDL_KEYDOWN && (event->key.keysym.scancode == SDL_SCANCODE_LGUI ||
                                       event->key.keysym.scancode == SDL_SCANCODE_RGUI)) {
        // userdata is the window passed to SDL_SetEventFilter at creation.
        if (auto* window = static_cast<SDL_Window*>(userdata)) SDL_MinimizeWindow(window);
        return 0;
    }
    return 1;
}

}  // namespace

bool displayDesktopSize(int& width, int& height) {
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
        report(LogError, "SDL", "failed to get display information! SDL_Error: %s", SDL_GetError());
        return false;
    }
    width = mode.w;
    height = mode.h;
    return true;
}

bool displayCreateWindow(Display& display, const std::string& title) {
    int width = display.windowWidth;
    int height = display.windowHeight;
    // In full screen the window takes the desktop size; if that cannot be read, no window is
    // created.
    if (display.fullscreen && !displayDesktopSize(width, height)) return false;

    SDL_SetHint(SDL_HINT_ORIENTATIONS,
                display.portrait ? "Portrait PortraitUpsideDown" : "LandscapeLeft LandscapeRight");
    // The window icon comes from the desktop entry on this platform, not
    // from a resource of the program.
    Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_INPUT_FOCUS | SDL_WINDOW_ALLOW_HIGHDPI;
    if (display.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    display.window =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!display.window) {
        report(LogError, "SDL", "window could not be created! SDL_Error: %s", SDL_GetError());
        return false;
    }
    SDL_RaiseWindow(display.window);
    // Events queued while the window was being created are pumped and discarded before the filter
    // is installed, so the game starts with an empty queue.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_SetEventFilter(filterSystemKeys, display.window);
    return true;
}

void displayDestroyWindow(Display& display) {
    if (!display.window) return;
    SDL_SetEventFilter(nullptr, nullptr);  // the filter holds the window
    SDL_DestroyWindow(display.window);
    display.window = nullptr;
    // The measured output belongs to this window, so its pointer is dropped along with it.
    display.output = nullptr;
}

bool displayMeasureOutput(const Display& display, int& width, int& height) {
    if (!display.output) return false;
    return SDL_GetRendererOutputSize(display.output, &width, &height) == 0;
}

void displayComputeViewport(Display& display) {
    int outputWidth = display.viewport.outputWidth;
    int outputHeight = display.viewport.outputHeight;
    // A failed measurement leaves the previous output size in place, and the viewport is
    // recomputed from that last known size.
    displayMeasureOutput(display, outputWidth, outputHeight);
    report(LogInfo, "Viewport", "game screen size: %dx%d", display.screenWidth, display.screenHeight);
    report(LogInfo, "Viewport", "game window size: %dx%d", outputWidth, outputHeight);

    const Viewport& v = display.viewport =
        computeViewport(display.screenWidth, display.screenHeight, outputWidth, outputHeight, display.aspectMode);
    switch (v.fit) {
        case ViewportFit::Stretch:
            report(LogInfo, "Viewport", "game screen and game window are in the same aspect ratio");
            report(LogInfo, "Viewport", "disabling aspect correction, actual game window resized to %dx%d",
                   v.outputWidth, v.outputHeight);
            break;
        case ViewportFit::FitHeight:
            report(LogInfo, "Viewport", "game window is widescreen compared to game screen");
            break;
        case ViewportFit::FitWidth:
            report(LogInfo, "Viewport", "game window is narrow compared to game screen");
            break;
    }
    if (v.fit != ViewportFit::Stretch)
        report(LogInfo, "Viewport", "enabling aspect correction, actual game window resized to %dx%d", v.width,
               v.height);

    // High-DPI windows report input in window coordinates, not pixels.
    int windowWidth = 0, windowHeight = 0;
    if (display.window) SDL_GetWindowSize(display.window, &windowWidth, &windowHeight);
    // Example: a 1280-wide window whose output is 2560 pixels gives a ratio of 2; a zero size on
    // either side gives 1.
    display.pixelRatioX = windowWidth > 0 && outputWidth > 0 ? static_cast<float>(outputWidth) / windowWidth : 1.0f;
    display.pixelRatioY =
        windowHeight > 0 && outputHeight > 0 ? static_cast<float>(outputHeight) / windowHeight : 1.0f;
}

bool displaySetFullscreen(Display& display, bool on) {
    if (!display.window) return false;
    if (SDL_SetWindowFullscreen(display.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        report(LogError, "SDL", "failed to get display information! SDL_Error: %s", SDL_GetError());
        return false;
    }
    display.fullscreen = on;
    // Full screen sizes the window to the last measured output; windowed mode goes back to
    // windowWidth x windowHeight.
    if (on)
        SDL_SetWindowSize(display.window, display.viewport.outputWidth, display.viewport.outputHeight);
    else
        SDL_SetWindowSize(display.window, display.windowWidth, display.windowHeight);
    SDL_SetWindowPosition(display.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    // The output size has changed, so the viewport and ratios are recomputed after the resize.
    displayComputeViewport(display);
    return true;
}

bool displayWindowFitsDesktop(const Display& display) {
    // No window counts as fitting; a desktop size that cannot be read counts as not fitting.
    if (!display.window) return true;
    int desktopWidth = 0, desktopHeight = 0;
    if (!displayDesktopSize(desktopWidth, desktopHeight)) return false;
    int width = 0, height = 0;
    SDL_GetWindowSize(display.window, &width, &height);
    return sizeFitsDesktop(width, height, desktopWidth, desktopHeight);
}

bool displayHasInputFocus(const Display& display) {
    return display.window && (SDL_GetWindowFlags(display.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

PointerMapping displayPointerMapping(const Display& display) {
    PointerMapping mapping;
    // This is a copy, so input mapping keeps the values of the last recompute until a new mapping
    // is fetched.
    mapping.viewport = display.viewport;
    mapping.pixelRatioX = display.pixelRatioX;
    mapping.pixelRatioY = display.pixelRatioY;
    return mapping;
}

}  // namespace mengine
