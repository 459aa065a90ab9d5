#include "core/display/system_cursor.h"

#include <SDL.h>

#include "core/pictures/cursor_file.h"
#include "platform/log.h"

namespace mengine {

struct SystemCursor {
    SDL_Cursor* sdl = nullptr;
};

SystemCursor* createSystemCursor(const CursorImage& image) {
    if (image.width <= 0 || image.height <= 0 || image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4)
        return nullptr;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return nullptr;
    // A video driver without cursors (the dummy one of headless runs) gets
    // none, quietly: the game then draws its pointer itself.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && SDL_strcmp(driver, "dummy") == 0) return nullptr;
    // SDL only reads the pixels while it makes the cursor.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(image.rgba.data()), image.width,
                                                              image.height, 32, image.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        report(LogWarning, "SDL", "%s", SDL_GetError());
        return nullptr;
    }
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, image.hotspotX, image.hotspotY);
    SDL_FreeSurface(surface);
    if (!cursor) {
        report(LogWarning, "SDL", "%s", SDL_GetError());
        return nullptr;
    }
    return new SystemCursor{cursor};
}

void destroySystemCursor(SystemCursor* cursor) {
    if (!cursor) return;
    if (cursor->sdl) SDL_FreeCursor(cursor->sdl);
    delete cursor;
}

void setSystemCursor(SystemCursor* cursor) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_SetCursor(cursor && cursor->sdl ? cursor->sdl : SDL_GetDefaultCursor());
}

void showSystemCursor(bool show) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace mengine
