/*
 * Opens the game window and attaches a renderer to it, preferring an accelerated one with vsync
 * and falling back to software. It also wraps the per-frame clear and present, which do nothing
 * while no renderer exists; displayDestroy releases both objects.
 */
#include "core/display.h"

#include <SDL.h>

#include "platform/log.h"

namespace mengine {

bool displayCreate(Display& display, const std::string& title) {
    Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_INPUT_FOCUS | SDL_WINDOW_ALLOW_HIGHDPI;
    if (display.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    display.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      display.windowWidth, display.windowHeight, flags);
    if (!display.window) {
        report(LogError, "SDL", "window could not be created! SDL_Error: %s", SDL_GetError());
        return false;
    }
    SDL_RaiseWindow(display.window);
    // The scale-quality hint is read when textures are created, so it is set before the renderer
    // and any texture exist.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    if (!display.softwareOnly) {
        display.renderer = SDL_CreateRenderer(
            display.window, -1,
            SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    }
    // Reached with no renderer either when softwareOnly is set or when the accelerated renderer
    // failed.
    if (!display.renderer) {
        display.renderer = SDL_CreateRenderer(display.window, -1,
                                              SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    }
    if (!display.renderer) {
        report(LogError, "SDL", "renderer could not be created! SDL Error: %s", SDL_GetError());
        return false;
    }
    SDL_RendererInfo info{};
    // rendererName keeps its previous value when the backend cannot be queried.
    if (SDL_GetRendererInfo(display.renderer, &info) == 0 && info.name) display.rendererName = info.name;
    report(LogInfo, "Renderer", "successfully created and using: %s backend",
           display.rendererName.c_str());
    return true;
}

void displayDestroy(Display& display) {
    // The renderer goes before the window it draws to, and both pointers are nulled so a second
    // call does nothing.
    if (display.renderer) SDL_DestroyRenderer(display.renderer);
    display.renderer = nullptr;
    if (display.window) SDL_DestroyWindow(display.window);
    display.window = nullptr;
}

void displayBeginFrame(Display& display) {
    if (!display.renderer) return;
    // Clearing respects the clip rectangle, so it is removed first to clear the whole target.
    SDL_RenderSetClipRect(display.renderer, nullptr);
    SDL_SetRenderDrawColor(display.renderer, 0, 0, 0, 255);
    SDL_RenderClear(display.renderer);
}

void displayPresent(Display& display) {
    if (display.renderer) SDL_RenderPresent(display.renderer);
}

bool displayHasInputFocus(const Display& display) {
    return display.window && (SDL_GetWindowFlags(display.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

}  // namespace mengine
