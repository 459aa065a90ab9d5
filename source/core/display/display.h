// The window: its creation, full-screen switching and the viewport that maps
// the game screen into the renderer output.
#pragma once

#include <cstdint>
#include <string>

#include "core/display/input.h"
#include "core/display/viewport.h"

struct SDL_Window;
struct SDL_Renderer;

namespace mengine {

struct Display {
    int screenWidth = 640;  // game units
    int screenHeight = 480;
    int windowWidth = 640;  // the window when not full screen
    int windowHeight = 480;
    // 0 stretch; 1 fit inside; 2 fill (cover); 3 fit the height; other values
    // fit the width.
    int aspectMode = 0;
    // The output size as last measured and where the game screen lands in it.
    Viewport viewport;
    bool fullscreen = false;
    bool portrait = false;  // always false on this platform
    // Output pixels per window coordinate (above 1 on high-DPI screens).
    float pixelRatioX = 1.0f;
    float pixelRatioY = 1.0f;
    SDL_Window* window = nullptr;
    // The renderer whose output is measured (owned by Renderer).
    SDL_Renderer* output = nullptr;
    uint32_t frameStart = 0;  // SDL ticks at the start of the last present
};

// Creates the window centred with the title: windowWidth x windowHeight, or
// the desktop size when fullscreen is set. Failures are reported (category
// "SDL").
bool displayCreateWindow(Display& display, const std::string& title);
void displayDestroyWindow(Display& display);

// Measures the output, recomputes the viewport and the pixel ratio, and logs
// what was chosen (category "Viewport").
void displayComputeViewport(Display& display);
// The current renderer output size; false when it cannot be measured.
bool displayMeasureOutput(const Display& display, int& width, int& height);

// Switches between full-screen desktop and windowed mode, resizes, centres
// and recomputes the viewport. False when the switch failed (reported).
bool displaySetFullscreen(Display& display, bool on);

// The desktop display mode's size; a failure is reported (category "SDL").
bool displayDesktopSize(int& width, int& height);
// Whether the current window still fits the desktop (the 7/6 rule).
bool displayWindowFitsDesktop(const Display& display);

bool displayHasInputFocus(const Display& display);
// The mapping that turns window coordinates of input events into game units.
PointerMapping displayPointerMapping(const Display& display);

}  // namespace mengine
