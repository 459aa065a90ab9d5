#include "core/assets/sprite_frame.h"

#include <algorithm>

#include "core/assets/image_asset.h"
#include "core/base/numbers.h"

namespace mengine {

namespace {

int64_t frameCount(const SpriteAnimation& animation) {
    return static_cast<int64_t>(std::max(1, animation.columns)) * std::max(1, animation.rows);
}

}  // namespace

SpriteAnimation spriteAnimationOf(const MImageAsset& asset) {
    SpriteAnimation animation;
    animation.columns = asset.columns;
    animation.rows = asset.rows;
    animation.startFrame = asset.startFrame;
    animation.framesPerSecond = asset.framesPerSecond;
    animation.delay = asset.delay;
    return animation;
}

int64_t spritePeriod(const SpriteAnimation& animation) {
    int64_t period = animation.delay < 0 ? -static_cast<int64_t>(animation.delay) : animation.delay;
    if (animation.framesPerSecond > 0)
        period += roundToInt(static_cast<double>(frameCount(animation)) * 100.0 / animation.framesPerSecond);
    return period;
}

int spriteFrameAt(const SpriteAnimation& animation, int64_t ticks) {
    const int64_t frames = frameCount(animation);
    if (frames <= 1) return 0;
    const int64_t period = spritePeriod(animation);
    const int64_t delay = animation.delay;
    int64_t index = 0;
    if (period >= 1) {
        // Times before 0 wrap into the period like any other.
        const int64_t p = (ticks % period + period) % period;
        if (delay <= 0) {
            // The last frame holds for the final |delay| ticks. With no
            // frame rate there is no running time to share out: the first
            // frame, as when there is no period at all.
            const int64_t running = period + delay;
            if (running > 0) index = std::min(frames - 1, frames * p / running);
        } else if (p >= delay && delay < period) {
            // The first frame holds for the first delay ticks.
            index = frames * (p - delay) / (period - delay);
        }
    }
    const int64_t frame = ((index + animation.startFrame) % frames + frames) % frames;
    return static_cast<int>(frame);
}

FrameRectangle frameRectangle(const SpriteAnimation& animation, float width, float height, int64_t ticks) {
    const int columns = std::max(1, animation.columns);
    const int rows = std::max(1, animation.rows);
    const int frame = spriteFrameAt(animation, ticks);
    const int column = frame % columns;
    const int row = frame / columns;
    // Frame sizes need not be whole pixels.
    const float frameWidth = width / static_cast<float>(columns);
    const float frameHeight = height / static_cast<float>(rows);
    const float left = static_cast<float>(column) * frameWidth;
    const float right = static_cast<float>(column + 1) * frameWidth;
    const float top = static_cast<float>(row) * frameHeight;
    const float bottom = static_cast<float>(row + 1) * frameHeight;
    FrameRectangle rectangle;
    rectangle.x[0] = left;
    rectangle.y[0] = top;
    rectangle.x[1] = right;
    rectangle.y[1] = top;
    rectangle.x[2] = right;
    rectangle.y[2] = bottom;
    rectangle.x[3] = left;
    rectangle.y[3] = bottom;
    return rectangle;
}

FrameRectangle frameRectangle(const MImageAsset& asset, int64_t ticks) {
    return frameRectangle(spriteAnimationOf(asset), static_cast<float>(asset.width()),
                          static_cast<float>(asset.height()), ticks);
}

}  // namespace mengine
