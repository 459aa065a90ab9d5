// The triangle batch, blends, fills, clipping and the mapping through the
// viewport and camera, drawn by SDL's software renderer and read back.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <limits>
#include <vector>

#include "core/display/renderer.h"

using namespace mengine;

namespace {

struct Rgb {
    int r, g, b;
};

class RendererTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    void TearDown() override {
        for (SDL_Texture* t : textures_) SDL_DestroyTexture(t);
        rendererDestroy(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // A window of the output size showing a game screen of the given size.
    void open(int outputW, int outputH, int screenW, int screenH, int aspectMode = 0) {
        window = SDL_CreateWindow("test", 0, 0, outputW, outputH, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        ASSERT_TRUE(rendererCreate(renderer, window, true));
        rendererSetViewport(renderer, computeViewport(screenW, screenH, outputW, outputH, aspectMode),
                            static_cast<float>(screenW), static_cast<float>(screenH));
        rendererBeginFrame(renderer);
    }

    SDL_Texture* solidTexture(Uint8 r, Uint8 g, Uint8 b, Uint8 a, int size = 4) {
        SDL_Texture* t =
            SDL_CreateTexture(renderer.sdl, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, size, size);
        std::vector<Uint8> pixels;
        for (int i = 0; i < size * size; ++i) pixels.insert(pixels.end(), {r, g, b, a});
        SDL_UpdateTexture(t, nullptr, pixels.data(), size * 4);
        textures_.push_back(t);
        return t;
    }

    Rgb pixel(int x, int y) {
        Uint8 rgb[3] = {};
        SDL_Rect one{x, y, 1, 1};
        EXPECT_EQ(SDL_RenderReadPixels(renderer.sdl, &one, SDL_PIXELFORMAT_RGB24, rgb, 3), 0);
        return {rgb[0], rgb[1], rgb[2]};
    }

    void quad(SDL_Texture* t, float x, float y, float w, float h, int blend = BlendAlpha,
              SDL_Color colour = {255, 255, 255, 255}) {
        const float positions[8] = {x, y, x + w, y, x + w, y + h, x, y + h};
        const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        rendererDrawQuad(renderer, t, positions, uv, colour, blend);
    }

    SDL_Window* window = nullptr;
    Renderer renderer;

private:
    std::vector<SDL_Texture*> textures_;
};

void expectNear(Rgb actual, Rgb expected, int tolerance, const char* what) {
    EXPECT_NEAR(actual.r, expected.r, tolerance) << what;
    EXPECT_NEAR(actual.g, expected.g, tolerance) << what;
    EXPECT_NEAR(actual.b, expected.b, tolerance) << what;
}

TEST_F(RendererTest, TrianglesWaitInTheBatchUntilTextureOrBlendChanges) {
    open(32, 32, 32, 32);
    SDL_Texture* a = solidTexture(255, 0, 0, 255);
    SDL_Texture* b = solidTexture(0, 255, 0, 255);
    struct Step {
        SDL_Texture* texture;
        int blend;
        int64_t callsAfter;  // geometry calls made once the quad is added
    };
    const Step steps[] = {
        {a, BlendAlpha, 0},     {a, BlendAlpha, 0},    {b, BlendAlpha, 1},  // new texture: a goes out
        {b, BlendAdditive, 2},  {b, BlendAdditive, 2}, {nullptr, BlendAdditive, 3},
        {nullptr, BlendAdditive, 3}, {nullptr, 7, 4},  // another blend value
    };
    for (const Step& s : steps) {
        quad(s.texture, 0, 0, 8, 8, s.blend);
        EXPECT_EQ(renderer.geometryCalls, s.callsAfter);
    }
    EXPECT_EQ(renderer.batchTriangles, 2);
    rendererFlush(renderer);
    EXPECT_EQ(renderer.geometryCalls, 5);
    EXPECT_EQ(renderer.batchTriangles, 0);
    EXPECT_FALSE(renderer.batchHasState);
    rendererFlush(renderer);  // nothing pending: no call
    EXPECT_EQ(renderer.geometryCalls, 5);
}

TEST_F(RendererTest, AFullBatchGoesOutAndKeepsItsState) {
    open(32, 32, 32, 32);
    SDL_Texture* t = solidTexture(255, 255, 255, 255);
    for (int i = 0; i < kBatchTriangles / 2; ++i) quad(t, 0, 0, 4, 4);
    EXPECT_EQ(renderer.batchTriangles, kBatchTriangles);
    EXPECT_EQ(renderer.geometryCalls, 0);
    quad(t, 0, 0, 4, 4, BlendAlpha);
    EXPECT_EQ(renderer.geometryCalls, 1);
    EXPECT_EQ(renderer.batchTriangles, 2);
    EXPECT_TRUE(renderer.batchHasState);
    EXPECT_EQ(renderer.batchTexture, t);
    // A triangle list longer than a batch is split, none is lost.
    rendererFlush(renderer);
    std::vector<float> positions(2 * 3 * (kBatchTriangles + 5), 1.0f);
    rendererDrawTriangles(renderer, nullptr, positions.data(), nullptr,
                          static_cast<int>(positions.size() / 2), {0, 0, 0, 255}, BlendAlpha);
    EXPECT_EQ(renderer.geometryCalls, 3);
    EXPECT_EQ(renderer.batchTriangles, 5);
    // Incomplete triangles and empty lists add nothing.
    rendererFlush(renderer);
    rendererDrawTriangles(renderer, nullptr, positions.data(), nullptr, 2, {0, 0, 0, 255}, BlendAlpha);
    rendererDrawTriangles(renderer, nullptr, nullptr, nullptr, 3, {0, 0, 0, 255}, BlendAlpha);
    EXPECT_EQ(renderer.batchTriangles, 0);
}

TEST_F(RendererTest, BlendKindsMixWithWhatIsBelow) {
    struct Case {
        const char* name;
        int blend;
        Rgb expected;  // texture (200, 50, 0) at alpha 128 over (100, 100, 100)
    };
    const Case cases[] = {
        {"alpha", BlendAlpha, {150, 75, 50}},
        {"additive", BlendAdditive, {200, 125, 100}},
        {"modulate", BlendModulate, {78, 20, 0}},
        {"unknown kind blends as alpha", 9, {150, 75, 50}},
    };
    open(16, 16, 16, 16);
    SDL_Texture* t = solidTexture(200, 50, 0, 128);
    for (const Case& c : cases) {
        rendererBeginFrame(renderer);
        rendererFillRect(renderer, 0, 0, 16, 16, {100, 100, 100, 255});
        quad(t, 0, 0, 16, 16, c.blend);
        rendererFlush(renderer);
        expectNear(pixel(8, 8), c.expected, 3, c.name);
    }
}

TEST_F(RendererTest, FlushDrawsTexturesUnmodulatedAndVertexColoursTint) {
    open(16, 16, 16, 16);
    SDL_Texture* t = solidTexture(200, 200, 200, 255);
    // Whatever modulation another user left on the texture is reset.
    SDL_SetTextureAlphaMod(t, 0);
    SDL_SetTextureColorMod(t, 0, 0, 0);
    quad(t, 0, 0, 16, 16);
    rendererFlush(renderer);
    expectNear(pixel(4, 4), {200, 200, 200}, 2, "unmodulated");

    quad(t, 0, 0, 16, 16, BlendAlpha, {255, 128, 0, 255});
    rendererFlush(renderer);
    expectNear(pixel(4, 4), {200, 100, 0}, 3, "tinted by the vertex colour");

    // Untextured triangles take the vertex colour.
    const float tri[6] = {0, 0, 16, 0, 0, 16};
    rendererDrawTriangles(renderer, nullptr, tri, nullptr, 3, {0, 0, 255, 255}, BlendAlpha);
    rendererFlush(renderer);
    expectNear(pixel(2, 2), {0, 0, 255}, 0, "plain colour");
    expectNear(pixel(14, 14), {200, 100, 0}, 3, "outside the triangle");
}

TEST_F(RendererTest, FillRectBlendsAndFlushesFirst) {
    open(16, 16, 16, 16);
    SDL_Texture* white = solidTexture(255, 255, 255, 255);
    quad(white, 0, 0, 16, 16);
    // The pending quad must be drawn before the fill lies over it.
    rendererFillRect(renderer, 0, 0, 16, 8, {0, 0, 0, 128});
    EXPECT_EQ(renderer.geometryCalls, 1);
    expectNear(pixel(4, 2), {127, 127, 127}, 2, "half black over white");
    expectNear(pixel(4, 12), {255, 255, 255}, 0, "below the fill");
    // A rectangle given with negative size covers the same place.
    rendererFillRect(renderer, 16, 16, -8, -8, {255, 0, 0, 255});
    expectNear(pixel(12, 12), {255, 0, 0}, 0, "negative size");
    expectNear(pixel(4, 12), {255, 255, 255}, 0, "outside it");
}

TEST_F(RendererTest, ClipRectangleIsClampedToTheGameScreen) {
    struct Case {
        const char* name;
        float x, y, w, h;
        int insideX, insideY;  // a pixel that is drawn (-1: none)
        int outsideX, outsideY;
    };
    const Case cases[] = {
        {"inside", 4, 4, 8, 8, 4, 4, 3, 3},
        {"negative corner", -10, -10, 20, 20, 0, 0, 10, 10},
        {"beyond the screen", 8, 8, 100, 100, 15, 15, 7, 7},
        {"wholly outside", 40, 40, 10, 10, -1, -1, 0, 0},
        {"negative size", 8, 8, -4, -4, -1, -1, 8, 8},
    };
    open(16, 16, 16, 16);
    for (const Case& c : cases) {
        rendererBeginFrame(renderer);
        rendererSetClipRect(renderer, c.x, c.y, c.w, c.h);
        rendererFillRect(renderer, -50, -50, 200, 200, {255, 255, 255, 255});
        rendererClearClipRect(renderer);
        if (c.insideX >= 0) expectNear(pixel(c.insideX, c.insideY), {255, 255, 255}, 0, c.name);
        expectNear(pixel(c.outsideX, c.outsideY), {0, 0, 0}, 0, c.name);
    }
    // A new frame starts without a clip.
    rendererSetClipRect(renderer, 0, 0, 1, 1);
    rendererBeginFrame(renderer);
    rendererFillRect(renderer, 0, 0, 16, 16, {255, 255, 255, 255});
    expectNear(pixel(15, 15), {255, 255, 255}, 0, "after the frame start");
}

TEST_F(RendererTest, GameUnitsGoThroughCameraAndViewport) {
    // A 64x48 game screen in a 128x48 output with bars: the screen lands at
    // x = 32..95.
    open(128, 48, 64, 48, 1);
    rendererFillRect(renderer, 0, 0, 64, 48, {255, 255, 255, 255});
    expectNear(pixel(31, 10), {0, 0, 0}, 0, "left bar");
    expectNear(pixel(32, 10), {255, 255, 255}, 0, "left edge");
    expectNear(pixel(95, 10), {255, 255, 255}, 0, "right edge");
    expectNear(pixel(96, 10), {0, 0, 0}, 0, "right bar");

    // A camera zoomed out by half shows the game screen in its middle half.
    rendererBeginFrame(renderer);
    CameraTransform camera;
    camera.zoomX = camera.zoomY = 0.5f;
    renderer.camera = &camera;
    SDL_Texture* white = solidTexture(255, 255, 255, 255);
    quad(white, 0, 0, 64, 48);
    rendererFlush(renderer);
    expectNear(pixel(32 + 15, 24), {0, 0, 0}, 0, "left of the zoomed screen");
    expectNear(pixel(32 + 17, 24), {255, 255, 255}, 0, "inside the zoomed screen");
    expectNear(pixel(32 + 47, 24), {255, 255, 255}, 0, "inside, right");
    expectNear(pixel(32 + 49, 24), {0, 0, 0}, 0, "right of the zoomed screen");
    expectNear(pixel(40, 10), {0, 0, 0}, 0, "above the zoomed screen");

    // The clip rectangle ignores the camera: game x 16..24 is output x
    // 48..56 (through the camera it would be 56..60).
    rendererBeginFrame(renderer);
    rendererSetClipRect(renderer, 16, 0, 8, 48);
    rendererFillRect(renderer, 0, 0, 64, 48, {255, 255, 255, 255});
    rendererClearClipRect(renderer);
    expectNear(pixel(50, 24), {255, 255, 255}, 0, "inside the clip");
    expectNear(pixel(58, 24), {0, 0, 0}, 0, "outside the clip");
    renderer.camera = nullptr;

    // Broken camera values draw nothing sensible but never crash.
    rendererBeginFrame(renderer);
    CameraTransform broken;
    broken.zoomX = std::numeric_limits<float>::quiet_NaN();
    broken.zoomY = 1e30f;
    renderer.camera = &broken;
    quad(white, 0, 0, 64, 48);
    rendererFillRect(renderer, 0, 0, 64, 48, {255, 255, 255, 255});
    rendererFlush(renderer);
    renderer.camera = nullptr;
}

}  // namespace
