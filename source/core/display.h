// The window and its renderer.
#pragma once

#include <string>

struct SDL_Window;
struct SDL_Renderer;

namespace mengine {

struct Display {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    int screenWidth = 640;   // game units
    int screenHeight = 480;
    int windowWidth = 640;
    int windowHeight = 480;
    bool fullscreen = false;
    bool softwareOnly = false;  // headless machines have no GPU
    std::string rendererName;
};

// Creates the window with the title and the renderer (accelerated first,
// software otherwise). Failures are reported (category "SDL").
bool displayCreate(Display& display, const std::string& title);
void displayDestroy(Display& display);
// Clears the frame to opaque black.
void displayBeginFrame(Display& display);
void displayPresent(Display& display);
bool displayHasInputFocus(const Display& display);

}  // namespace mengine
