/*
 * Wraps SDL text input and does nothing until SDL's video subsystem is set up; zero or negative
 * sizes become 1 pixel.
 */
#include "platform/text_input.h"

#include <SDL.h>

namespace mengine {

void textInputStart(int x, int y, int width, int height) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_Rect area{x, y, width > 0 ? width : 1, height > 0 ? height : 1};
    SDL_SetTextInputRect(&area);
    SDL_StartTextInput();
}

void textInputStop() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (SDL_HasScreenKeyboardSupport()) SDL_StopTextInput();
}

}  // namespace mengine
