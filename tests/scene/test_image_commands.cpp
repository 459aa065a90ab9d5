// get_image_w / get_image_h read an element's picture size; render_image
// draws the picture at once through the software renderer and keeps the
// place it drew at as the element's absolute values.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/assets/image_asset.h"
#include "core/display/renderer.h"
#include "core/files/resource.h"
#include "core/display/viewport.h"
#include "scene/image_commands.h"
#include "scene/scene_draw.h"
#include "scene/scene_elements.h"
#include "script/names.h"
#include "script/registry.h"
#include "script/runtime.h"
#include "support/test_support.h"

using namespace mengine;

namespace {

// The window, the viewport and the read-back buffer are all kSize by kSize, so a Box coordinate is
// a window pixel, and a full cover is 64 × 64 = 4096 pixels.
constexpr int kSize = 64;

class ImageCommands : public ::testing::Test {
protected:
    void SetUp() override {
        registerScriptAtoms();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("image", 0, 0, kSize, kSize, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        ASSERT_TRUE(rendererCreate(renderer, window, true));
        // The screen size and the window size match, so the positions given to render_image land
        // on the same pixel numbers with no scaling.
        rendererSetViewport(renderer, computeViewport(kSize, kSize, kSize, kSize, 0), kSize, kSize);
        setTextureRenderer(renderer.sdl);
        testing_support::writeFile(game / "data/red.png", "");
        // An 8 × 4 picture in solid red. Every width, count and colour expected below comes from
        // it, for example 8 × 4 = 32 lit pixels.
        auto made = testing_support::runCommand("convert -size 8x4 xc:'#ff0000' " +
                                                testing_support::shellQuote(game / "data/red.png"));
        ASSERT_EQ(made.exitCode, 0) << made.output;
        // Mounts are dropped before the temporary folder becomes the game folder, so
        // "data/red.png" is looked up in that folder.
        resources().unmountAll();
        resources().setGameFolder(game.path());
        picture = std::make_unique<MImageAsset>("data/red.png");
        ASSERT_TRUE(picture->load());
        drawer.renderer = &renderer;
        registry.screenWidth = kSize;
        registry.screenHeight = kSize;
        registry.drawer = &drawer;
        scene.name = atoms().intern("room");
        rt.createScriptObject(atoms().intern("game"), true);
        bindCommands(rt);
        rt.host.owner = &registry;
        installImageCommands(rt);
        // sign carries the picture. plain has none and is the element that measures 0.
        sign = createElement(registry, scene, nullptr, atoms().intern("sign"), false);
        sign->definition->image = picture.get();
        plain = createElement(registry, scene, nullptr, atoms().intern("plain"), false);
    }

    void TearDown() override {
        // The picture is freed first. Then the texture renderer is cleared and the renderer, the
        // window and the video subsystem go, the reverse of the order in SetUp.
        picture.reset();
        setTextureRenderer(nullptr);
        rendererDestroy(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        resources().unmountAll();
    }

    // Draws with render_image (arguments after the element) and finds the
    // box of the pixels that are not black.
    struct Box {
        // The box starts inverted, with left and top at kSize and right and bottom at -1, so the
        // first lit pixel sets all four. A blank frame keeps count at 0 and right below left.
        int left = kSize, top = kSize, right = -1, bottom = -1, count = 0;
        Uint8 red = 0, green = 0;
    };
    // args[0] is always sign and the given values follow it. The list is padded with default
    // Values up to 13, so count is what tells the command how many are really given: {32, 20} goes
    // with a count of 3.
    Box render(std::vector<Value> rest, int count) {
        rendererBeginFrame(renderer);
        std::vector<Value> args{elementValue(sign)};
        args.insert(args.end(), rest.begin(), rest.end());
        args.resize(13);
        rt.commands[118].implementation(rt, args.data(), count);
        rendererFlush(renderer);
        std::vector<Uint8> rgb(kSize * kSize * 3);
        EXPECT_EQ(SDL_RenderReadPixels(renderer.sdl, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), kSize * 3), 0);
        Box b;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const Uint8* p = &rgb[(y * kSize + x) * 3];
                // A pixel under 8 on all three channels counts as background, so a picture tinted
                // to pure black adds nothing to the box.
                if (p[0] < 8 && p[1] < 8 && p[2] < 8) continue;
                ++b.count;
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
                // red and green keep the colour of the last lit pixel found. That is enough
                // because the picture is a single colour.
                b.red = p[0];
                b.green = p[1];
            }
        return b;
    }

    testing_support::TempDir game;
    SDL_Window* window = nullptr;
    Renderer renderer;
    SceneDrawer drawer;
    SceneRegistry registry;
    Scene scene;
    ScriptRuntime rt;
    std::unique_ptr<MImageAsset> picture;
    Element* sign = nullptr;
    Element* plain = nullptr;
};

TEST_F(ImageCommands, ImageSizeOfAnElement) {
    Value args[3];
    args[1] = elementValue(sign);
    // Each call returns 1, the one value it writes, and puts its result into args[0]. Slot 66
    // gives the width 8 and slot 67 gives the height 4.
    EXPECT_EQ(rt.commands[66].implementation(rt, args, 2), 1u);
    EXPECT_EQ(args[0].number, 8);
    EXPECT_EQ(rt.commands[67].implementation(rt, args, 2), 1u);
    EXPECT_EQ(args[0].number, 4);
    // An element without a picture measures 0; anything else leaves dest.
    args[1] = elementValue(plain);
    rt.commands[66].implementation(rt, args, 2);
    EXPECT_EQ(args[0].number, 0);
    args[0] = Value::makeNumber(7);
    args[1] = Value::makeNumber(3);
    // With a number in place of an element the call returns 0, and args[0] keeps its 7.
    EXPECT_EQ(rt.commands[66].implementation(rt, args, 2), 0u);
    EXPECT_EQ(args[0].number, 7);
}

TEST_F(ImageCommands, RenderImageDrawsWhereItIsToldAndKeepsThePlace) {
    // Only the position: the picture's own size, centred on the pivot.
    Box b = render({Value::makeNumber(32), Value::makeNumber(20)}, 3);
    EXPECT_EQ(b.count, 8 * 4);
    // The 8 × 4 picture is centred on (32, 20): left = 32 − 8 / 2 = 28 and top = 20 − 4 / 2 = 18.
    EXPECT_EQ(b.left, 28);
    EXPECT_EQ(b.top, 18);
    EXPECT_EQ(b.red, 255);
    EXPECT_FLOAT_EQ(sign->absX, 32);
    EXPECT_FLOAT_EQ(sign->absW, 8);

    // A size, a quarter turn and a pivot at the top-left corner.
    b = render({Value::makeNumber(32), Value::makeNumber(32), Value::makeNumber(16), Value::makeNumber(8), Value(),
                Value(), Value(), Value(), Value(), Value::makeNumber(90), Value::makeNumber(0), Value::makeNumber(0)},
               13);
    EXPECT_EQ(b.count, 16 * 8);
    EXPECT_EQ(b.right - b.left + 1, 8) << "turned by 90 degrees";
    EXPECT_EQ(b.bottom - b.top + 1, 16);
    EXPECT_FLOAT_EQ(sign->absAngle, 90);
    EXPECT_FLOAT_EQ(sign->anchorX, 0);
    EXPECT_FLOAT_EQ(sign->absH, 8);

    // Colour factors: half red gives 128, no red leaves the red picture black.
    b = render({Value::makeNumber(32), Value::makeNumber(32), Value(), Value(), Value::makeNumber(0.5)}, 6);
    EXPECT_EQ(b.count, 8 * 4);
    // The fifth value after the element scales red: 255 × 0.5 = 127.5, so the expected value is
    // 128 within 1.
    EXPECT_NEAR(b.red, 128, 1);
    b = render({Value::makeNumber(32), Value::makeNumber(32), Value(), Value(), Value::makeNumber(0)}, 6);
    EXPECT_EQ(b.count, 0);
}

TEST_F(ImageCommands, RenderImageWithWildNumbersStaysInBounds) {
    const double nan = std::nan("");
    // Huge and NaN places, sizes and angles: drawn or not, but no crash and
    // no endless rasterizing.
    render({Value::makeNumber(1e30), Value::makeNumber(-1e30), Value::makeNumber(1e12), Value::makeNumber(1e12)}, 5);
    render({Value::makeNumber(nan), Value::makeNumber(nan), Value::makeNumber(nan), Value::makeNumber(nan), Value(),
            Value(), Value(), Value(), Value(), Value::makeNumber(nan), Value::makeNumber(nan), Value::makeNumber(nan)},
           13);
    render({Value::makeNumber(32), Value::makeNumber(32), Value::makeNumber(1e9), Value::makeNumber(1e9), Value(),
            Value(), Value(), Value(), Value(), Value::makeNumber(45)},
           11);
    // A picture far larger than the screen covers all of it.
    Box b = render({Value::makeNumber(32), Value::makeNumber(32), Value::makeNumber(4000), Value::makeNumber(4000),
                    Value(), Value(), Value(), Value(), Value(), Value::makeNumber(45)},
                   11);
    // A 4000 × 4000 square turned 45 degrees around (32, 32) reaches past every corner, so all 64
    // × 64 = 4096 pixels are lit.
    EXPECT_EQ(b.count, kSize * kSize);
}

}  // namespace
