// Which frame of a sprite sheet shows at a point in time, and where that
// frame lies in the texture.
#pragma once

#include <cstdint>

namespace mengine {

class MImageAsset;

struct SpriteAnimation {
    int columns = 1;
    int rows = 1;
    int startFrame = 0;
    float framesPerSecond = 0;
    int delay = 0;  // ticks: > 0 holds the first frame that long, < 0 the last
};

// Corners in texture pixels: top-left, top-right, bottom-right, bottom-left.
struct FrameRectangle {
    float x[4] = {};
    float y[4] = {};
};

SpriteAnimation spriteAnimationOf(const MImageAsset& asset);

// Ticks of one run of the animation (0 when it does not run).
int64_t spritePeriod(const SpriteAnimation& animation);

// The frame (0 .. columns × rows − 1) to show at time ticks.
int spriteFrameAt(const SpriteAnimation& animation, int64_t ticks);

// The rectangle of that frame in a picture of width × height pixels.
FrameRectangle frameRectangle(const SpriteAnimation& animation, float width, float height, int64_t ticks);

// The same for an image asset, with its width and height (an atlas region's
// size; the caller adds the region's position on the page).
FrameRectangle frameRectangle(const MImageAsset& asset, int64_t ticks);

}  // namespace mengine
