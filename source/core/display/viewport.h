// Where the game screen lands in the window: the mapping between game units
// and output pixels, aspect correction, fitting the window to the desktop and
// the camera's view transform. Pure arithmetic, no SDL.
#pragma once

namespace mengine {

enum class ViewportFit {
    Stretch,    // same aspect (or mode 0): the whole output
    FitHeight,  // the window is wide for the game screen
    FitWidth,   // the window is narrow for the game screen
};

struct Viewport {
    int outputWidth = 0;  // renderer output in pixels, as measured
    int outputHeight = 0;
    int x = 0;  // where the game screen lands in the output, in pixels;
    int y = 0;  // negative when it is cut at that side
    int width = 0;
    int height = 0;
    float scaleX = 1.0f;  // pixels per game unit
    float scaleY = 1.0f;
    bool scaled = false;  // not drawn 1:1
    ViewportFit fit = ViewportFit::Stretch;
};

// Aspect modes: 0 stretch, 1 fit inside, 2 fill (cover), 3 fit the height,
// any other value fit the width. Screen sizes below 1 count as 1, so a broken
// build configuration cannot divide by zero.
Viewport computeViewport(int screenWidth, int screenHeight, int outputWidth, int outputHeight,
                         int aspectMode);

// Game units to output pixels and back (a scale of 0 counts as 1 on the way
// back, as for a minimised window).
float gameToPixelX(const Viewport& viewport, float gameX);
float gameToPixelY(const Viewport& viewport, float gameY);
float pixelToGameX(const Viewport& viewport, float pixelX);
float pixelToGameY(const Viewport& viewport, float pixelY);

// Game units of the game screen cut off at the left and at the top (0 when
// nothing is cut).
float hiddenMarginX(const Viewport& viewport);
float hiddenMarginY(const Viewport& viewport);

// A window fits the desktop when the desktop is at least 7/6 of it in both
// directions.
bool sizeFitsDesktop(int width, int height, int desktopWidth, int desktopHeight);

struct WindowFit {
    int width = 0;
    int height = 0;
    bool fits = false;  // false: the last size tried, and full screen is due
};

// The windowed size for the game screen: the screen size when it fits, else
// the first of the heights from the screen height (cut to a multiple of 32)
// down to 400 in steps of 32 that fits, with the width kept in proportion.
// desktopKnown false counts as never fitting.
WindowFit fitWindowToDesktop(int screenWidth, int screenHeight, int desktopWidth, int desktopHeight,
                             bool desktopKnown);

// The view transform a scene's camera supplies; applied before the viewport.
struct CameraTransform {
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float zoomX = 1.0f;
    float zoomY = 1.0f;
    float panX = 0.0f;
    float panY = 0.0f;
};

// x' = (x - W/2 + offsetX) * zoomX + W/2 + panX, the same for y with H.
void applyCamera(const CameraTransform& camera, float screenWidth, float screenHeight, float& x, float& y);

}  // namespace mengine
