/*
 * Places the fixed-size game screen inside the renderer output and converts points between game
 * units and output pixels. computeViewport builds the Viewport that the gameToPixel, pixelToGame
 * and hiddenMargin functions read back. fitWindowToDesktop picks a windowed size by testing sizes
 * with sizeFitsDesktop. applyCamera moves a game point before the viewport mapping is applied.
 */
#include "core/display/viewport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace mengine {

Viewport computeViewport(int screenWidth, int screenHeight, int outputWidth, int outputHeight,
                         int aspectMode) {
    const int sw = std::max(1, screenWidth);
    const int sh = std::max(1, screenHeight);
    const int ow = std::max(0, outputWidth);
    const int oh = std::max(0, outputHeight);

    Viewport v;
    v.outputWidth = ow;
    v.outputHeight = oh;
    const double screenAspect = static_cast<double>(sw) / sh;
    const double windowAspect = oh == 0 ? 1.0 : static_cast<double>(ow) / oh;

    // Aspects within 0.01 count as equal and stretch instead of adding bars: 1280x720 (1.7778) in
    // a 1366x768 window (1.7786) differs by 0.0008.
    if (aspectMode == 0 || std::fabs(windowAspect - screenAspect) < 0.01) {
        v.fit = ViewportFit::Stretch;
        v.scaleX = static_cast<float>(static_cast<double>(ow) / sw);
        v.scaleY = static_cast<float>(static_cast<double>(oh) / sh);
        v.width = ow;
        v.height = oh;
        v.scaled = ow != sw || oh != sh;
        return v;
    }

    bool fitHeight;
    // Mode 1 fits the height when the window is wider than the game screen, so a 4:3 screen in a
    // 16:9 window gets side bars; mode 2 picks the other axis, so the screen covers the window and
    // is cut.
    if (aspectMode == 1)
        fitHeight = screenAspect < windowAspect;
    else if (aspectMode == 2)
        fitHeight = !(screenAspect < windowAspect);
    else
        fitHeight = aspectMode == 3;

    const double scale = fitHeight ? static_cast<double>(oh) / sh : static_cast<double>(ow) / sw;
    v.fit = fitHeight ? ViewportFit::FitHeight : ViewportFit::FitWidth;
    v.scaleX = v.scaleY = static_cast<float>(scale);
    // Worked example, 800x600 fitting the height of 1920x1080: scale 1.8, width 1440, height 1080,
    // x = (1920 - 1440) / 2 = 240.
    v.width = static_cast<int>(std::floor(sw * scale));
    v.height = static_cast<int>(std::floor(sh * scale));
    // Integer division toward zero: negative when the game screen is cut.
    v.x = fitHeight ? (ow - v.width) / 2 : 0;
    v.y = fitHeight ? 0 : (oh - v.height) / 2;
    v.scaled = true;
    return v;
}

float gameToPixelX(const Viewport& v, float gameX) { return gameX * v.scaleX + static_cast<float>(v.x); }
float gameToPixelY(const Viewport& v, float gameY) { return gameY * v.scaleY + static_cast<float>(v.y); }

float pixelToGameX(const Viewport& v, float pixelX) {
    const float scale = v.scaleX == 0.0f ? 1.0f : v.scaleX;
    return (pixelX - static_cast<float>(v.x)) / scale;
}

float pixelToGameY(const Viewport& v, float pixelY) {
    const float scale = v.scaleY == 0.0f ? 1.0f : v.scaleY;
    return (pixelY - static_cast<float>(v.y)) / scale;
}

float hiddenMarginX(const Viewport& v) {
    if (v.x >= 0 || v.scaleX == 0.0f) return 0.0f;
    return static_cast<float>(-v.x) / v.scaleX;
}

float hiddenMarginY(const Viewport& v) {
    if (v.y >= 0 || v.scaleY == 0.0f) return 0.0f;
    return static_cast<float>(-v.y) / v.scaleY;
}

bool sizeFitsDesktop(int width, int height, int desktopWidth, int desktopHeight) {
    // Cross-multiplied in 64 bits, with no floats and no overflow: a 1920-wide desktop takes
    // widths up to 1645, since 1920*6 = 11520 >= 1645*7 = 11515.
    return int64_t{desktopWidth} * 6 >= int64_t{width} * 7 && int64_t{desktopHeight} * 6 >= int64_t{height} * 7;
}

WindowFit fitWindowToDesktop(int screenWidth, int screenHeight, int desktopWidth, int desktopHeight,
                             bool desktopKnown) {
    const int sw = std::max(1, screenWidth);
    const int sh = std::max(1, screenHeight);
    WindowFit fit{sw, sh, false};
    if (desktopKnown && sizeFitsDesktop(sw, sh, desktopWidth, desktopHeight)) {
        fit.fits = true;
        return fit;
    }
    // Example, screen 1280x1000: the first height tried is 992, with width 1280*992/1000 = 1269
    // after integer truncation. A start below 400 (for instance a height of 410 gives 384) skips
    // the loop and keeps the screen size.
    for (int n = sh / 32 * 32; n >= 400; n -= 32) {
        fit.width = static_cast<int>(int64_t{sw} * n / sh);
        fit.height = n;
        if (desktopKnown && sizeFitsDesktop(fit.width, fit.height, desktopWidth, desktopHeight)) {
            fit.fits = true;
            return fit;
        }
    }
    // No height fitted, or the desktop is unknown: the size is the last one tried, or the screen
    // size when the loop never ran.
    return fit;
}

void applyCamera(const CameraTransform& c, float screenWidth, float screenHeight, float& x, float& y) {
    const float halfW = screenWidth * 0.5f;
    const float halfH = screenHeight * 0.5f;
    // Zoom acts about the screen centre; the offset moves the point before scaling and the pan
    // moves it after.
    x = (x - halfW + c.offsetX) * c.zoomX + halfW + c.panX;
    y = (y - halfH + c.offsetY) * c.zoomY + halfH + c.panY;
}

}  // namespace mengine
