// The triangle batch, blends, fills, clipping and the mapping through the
// viewport and camera, drawn by SDL's software renderer and read back.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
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


// A picture of four solid quadrants (red, green / blue, white), turned by an
// angle about its centre: what the software renderer draws must match the
// picture sampled at each pixel centre, however large or far off it is, and
// nothing outside the output reaches SDL.
TEST_F(RendererTest, TurnedPicturesOfAnySizeAreClippedToTheOutputAndDrawnUnchanged) {
    struct Case {
        const char* name;
        double centreX, centreY, width, height, degrees;
        bool drawsSomething;
        // SDL's software triangles place texture coordinates on whole
        // texels, so a picture magnified hundreds of times is checked for
        // coverage only: inside it every pixel is one of its colours.
        bool exactPixels = true;
    };
    constexpr double kIntMin = -2147483648.0;
    const Case cases[] = {
        {"small, inside", 32, 24, 20, 16, 30, true},
        {"full screen, turned", 32, 24, 64, 48, 30, true},
        {"full screen, straight", 32, 24, 64, 48, 0, true},
        {"half off the left, straight", 0, 24, 40, 30, 0, true},
        {"twice the screen, upside down", 20, 30, 128, 96, 180, true},
        {"20000 x 20000, turned", 32, 24, 20000, 20000, 30, true, false},
        {"2000 x 1500, straight, cut on whole texels", 40, 20, 2000, 1500, 0, true},
        {"20000 x 20000, straight", 40, 20, 20000, 20000, 0, true, false},
        {"65536 high", 30, 24, 40, 65536, 10, true, false},
        {"far off near INT_MIN", kIntMin + 16, kIntMin + 16, 32, 32, 30, false},
        {"just beyond the right side", 64 + 30, 24, 40, 40, 0, false},
    };
    open(64, 48, 64, 48);
    constexpr int kTexSize = 64;  // about one texel a pixel, as game pictures are
    SDL_Texture* texture =
        SDL_CreateTexture(renderer.sdl, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, kTexSize, kTexSize);
    std::vector<Uint8> pixels;
    const Rgb quadrants[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int y = 0; y < kTexSize; ++y) {
        for (int x = 0; x < kTexSize; ++x) {
            const Rgb& q = quadrants[(y >= kTexSize / 2) * 2 + (x >= kTexSize / 2)];
            pixels.insert(pixels.end(), {Uint8(q.r), Uint8(q.g), Uint8(q.b), 255});
        }
    }
    SDL_UpdateTexture(texture, nullptr, pixels.data(), kTexSize * 4);
    // Sharp quadrant borders: a cut that moved the picture would show.
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rendererBeginFrame(renderer);
        const double angle = c.degrees * M_PI / 180.0;
        const double cosA = std::cos(angle), sinA = std::sin(angle);
        const double local[4][2] = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}};
        float positions[8];
        for (int i = 0; i < 4; ++i) {
            const double lx = local[i][0] * c.width, ly = local[i][1] * c.height;
            positions[2 * i] = static_cast<float>(c.centreX + lx * cosA - ly * sinA);
            positions[2 * i + 1] = static_cast<float>(c.centreY + lx * sinA + ly * cosA);
        }
        const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        rendererDrawQuad(renderer, texture, positions, uv, {255, 255, 255, 255}, BlendAlpha);

        // Nothing beyond the output is handed on, except a straight picture
        // (SDL copies those): cut on whole texels, it may reach out a texel,
        // never more than the output's own size.
        const float band = c.degrees == 0 || c.degrees == 180 ? 1.0f : 0.0f;
        for (const SDL_Vertex& v : renderer.batch) {
            EXPECT_GE(v.position.x, -64.0f * band);
            EXPECT_LE(v.position.x, 64.0f + 64.0f * band);
            EXPECT_GE(v.position.y, -48.0f * band);
            EXPECT_LE(v.position.y, 48.0f + 48.0f * band);
        }
        EXPECT_EQ(renderer.batchTriangles > 0, c.drawsSomething);
        rendererFlush(renderer);

        int checked = 0;
        for (int py = 1; py < 48; py += 3) {
            for (int px = 1; px < 64; px += 3) {
                // The pixel centre in the picture's own frame, in pixels from
                // its centre.
                const double dx = px + 0.5 - c.centreX, dy = py + 0.5 - c.centreY;
                const double lx = dx * cosA + dy * sinA, ly = -dx * sinA + dy * cosA;
                const double halfW = c.width / 2, halfH = c.height / 2;
                // Only pixels clearly inside, clearly outside, and clear of
                // the quadrants' borders: edges may round either way.
                const double margin = 3.5;
                const bool inside = std::fabs(lx) < halfW - margin && std::fabs(ly) < halfH - margin;
                const bool outside = std::fabs(lx) > halfW + margin || std::fabs(ly) > halfH + margin;
                if (!inside && !outside) continue;
                if (inside && (std::fabs(lx) < margin || std::fabs(ly) < margin)) continue;
                const Rgb expected = outside ? Rgb{0, 0, 0} : quadrants[(ly > 0) * 2 + (lx > 0)];
                const Rgb got = pixel(px, py);
                if (c.exactPixels || outside) {
                    expectNear(got, expected, 8, c.name);
                } else {
                    bool oneOfItsColours = false;
                    for (const Rgb& q : quadrants)
                        oneOfItsColours = oneOfItsColours || (std::abs(got.r - q.r) <= 8 && std::abs(got.g - q.g) <= 8 &&
                                                              std::abs(got.b - q.b) <= 8);
                    EXPECT_TRUE(oneOfItsColours) << c.name << " at " << px << ", " << py;
                }
                ++checked;
            }
        }
        EXPECT_GT(checked, 100);
    }
    SDL_DestroyTexture(texture);
}

TEST_F(RendererTest, TrianglesReachingTowardsIntMinOrBrokenAreClippedOrDropped) {
    open(64, 48, 64, 48);
    SDL_Texture* white = solidTexture(255, 255, 255, 255);
    constexpr float kMin = -2147483648.0f, kMax = 2147483647.0f;
    // One huge triangle covering the whole output, from near INT_MIN.
    const float huge[6] = {kMin, kMin, kMax, kMin * 0.5f, kMin * 0.5f, kMax};
    const float uv[6] = {0, 0, 1, 0, 0, 1};
    rendererDrawTriangles(renderer, white, huge, uv, 3, {255, 255, 255, 255}, BlendAlpha);
    EXPECT_GT(renderer.batchTriangles, 0);
    EXPECT_LE(renderer.batchTriangles, 5);  // a triangle cut by four sides has at most 7 corners
    for (const SDL_Vertex& v : renderer.batch) {
        EXPECT_TRUE(v.position.x >= 0.0f && v.position.x <= 64.0f && v.position.y >= 0.0f && v.position.y <= 48.0f);
    }
    rendererFlush(renderer);
    expectNear(pixel(0, 0), {255, 255, 255}, 0, "top left");
    expectNear(pixel(63, 47), {255, 255, 255}, 0, "bottom right");
    expectNear(pixel(31, 20), {255, 255, 255}, 0, "middle");

    // Wholly outside, or not a number: nothing is batched.
    rendererBeginFrame(renderer);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float dropped[] = {kMin, kMin, kMin + 1000, kMin, kMin, kMin + 1000,  // far off
                             100, 0, 200, 0, 100, 40,                            // right of the output
                             nan, 0, 10, 0, 0, 10,                               // NaN corner
                             -inf, 0, inf, 0, 0, inf};                           // endless corners
    rendererDrawTriangles(renderer, white, dropped, nullptr, 12, {255, 255, 255, 255}, BlendAlpha);
    EXPECT_EQ(renderer.batchTriangles, 0);
    EXPECT_EQ(renderer.clippedPolygons, 3);  // the huge one and the two wholly outside
}


// SDL's software renderer overflows (and crashed) on a textured triangle of
// a turned full-screen picture; such triangles reach it halved until small.
TEST_F(RendererTest, ATurnedFullScreenPictureDrawsInSmallTriangles) {
    open(1024, 768, 1024, 768);
    SDL_Texture* white = solidTexture(255, 255, 255, 255, 1024);
    const double angle = 30 * M_PI / 180, cosA = std::cos(angle), sinA = std::sin(angle);
    const double local[4][2] = {{-512, -384}, {512, -384}, {512, 384}, {-512, 384}};
    float positions[8];
    for (int i = 0; i < 4; ++i) {
        positions[2 * i] = static_cast<float>(512 + local[i][0] * cosA - local[i][1] * sinA);
        positions[2 * i + 1] = static_cast<float>(384 + local[i][0] * sinA + local[i][1] * cosA);
    }
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    rendererDrawQuad(renderer, white, positions, uv, {255, 255, 255, 255}, BlendAlpha);
    ASSERT_GT(renderer.batchTriangles, 2);
    for (int t = 0; t < renderer.batchTriangles; ++t) {
        const SDL_Vertex* v = &renderer.batch[3 * t];
        const double doubledArea =
            std::fabs((v[1].position.x - v[0].position.x) * (v[2].position.y - v[0].position.y) -
                      (v[1].position.y - v[0].position.y) * (v[2].position.x - v[0].position.x));
        // Doubled area in half pixels times the widest texel coordinate.
        EXPECT_LT(doubledArea * 4 * 1024, 2147483648.0 / 2);
    }
    rendererFlush(renderer);
    expectNear(pixel(512, 384), {255, 255, 255}, 0, "middle");
    expectNear(pixel(700, 500), {255, 255, 255}, 0, "inside, lower right");
    expectNear(pixel(2, 2), {0, 0, 0}, 0, "top left corner, outside the turned picture");
}

}  // namespace
