// Drawing scenes with SDL's software renderer under the dummy driver and
// reading the pixels back: occlusion, blackness, clipping, colours, sprite
// frames, atlas regions, the nine-cell stretch, wave strips, text placement
// through a fake font and script renderers. Pictures are made by
// ImageMagick at test time.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/assets/asset.h"
#include "core/assets/image_asset.h"
#include "core/text/localization.h"
#include "core/files/resource.h"
#include "scene/scene_draw.h"
#include "scene/scene_elements.h"
#include "scene/scene_fixture.h"
#include "scene/script_module.h"
#include "script/names.h"
#include "script/runtime.h"
#include "script/values.h"
#include "support/test_support.h"

using namespace mengine;
using testing_support::shellQuote;

namespace {

struct Rgb {
    int r, g, b;
};

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kLime{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kCyan{0, 255, 255};
constexpr Rgb kWhite{255, 255, 255};

::testing::AssertionResult near(Rgb actual, Rgb expected, int tolerance = 2) {
    // Passes when each channel is within the tolerance, so blending round-off (for example 127
    // against an expected 128) does not fail a check; the default allows 2 per channel.
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    // On failure the message carries both triples, so a mismatch shows what was actually drawn.
    return ::testing::AssertionFailure() << "got (" << actual.r << ", " << actual.g << ", " << actual.b
                                         << "), expected (" << expected.r << ", " << expected.g << ", "
                                         << expected.b << ")";
}

// A video as drawing sees it: only its file name matters.
class FakeVideo : public MAsset {
public:
    // The asset kind is AssetVideo and the path is kept exactly as given, backslashes included, so
    // occluder checks see the raw file name.
    explicit FakeVideo(std::string path) : MAsset(AssetVideo, std::move(path)) {}
    // Nothing is read from disk; loading just reports success.
    bool load() override { return true; }
};

// Fixture: a hidden 640 × 480 window with its renderer, a temporary game folder as resource root,
// a registry and one scene named park, and a drawer pointed at the renderer. Each test adds
// elements, calls draw() and reads pixels back.
class SceneDraw : public ::testing::Test {
protected:
    void SetUp() override {
        // picture() shells out to convert, so without it no test here can build its images.
        if (!testing_support::haveProgram("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
        registerScriptAtoms();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("draw", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        // The renderer must exist before any texture is made; picture() loads textures through it.
        ASSERT_TRUE(rendererCreate(renderer, window, true));
        // Logical size equals window size, so a scene coordinate passed to pixel() is the same
        // screen pixel.
        rendererSetViewport(renderer, computeViewport(640, 480, 640, 480, 0), 640, 480);
        // Image assets loaded later create their textures on this renderer.
        setTextureRenderer(renderer.sdl);
        // The current game folder is kept for TearDown, then resources are pointed at the
        // temporary folder so the data/ paths used by picture() resolve there.
        previousFolder = resources().gameFolder();
        resources().unmountAll();
        resources().setGameFolder(game.path());
        // Screen size matches the window; the occluder tests expect an element of exactly 640 ×
        // 480 centred at (320, 240) to cover it.
        registry.screenWidth = 640;
        registry.screenHeight = 480;
        // The scene name reappears in the free particles hook call in MediaGoThroughTheirHooks.
        scene.name = atoms().intern("park");
        drawer.renderer = &renderer;
    }

    void TearDown() override {
        pictures.clear();  // textures go before their renderer
        // Cleared before the renderer is destroyed, so no pointer to it is left set.
        setTextureRenderer(nullptr);
        rendererDestroy(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        resources().unmountAll();
        // An empty previous folder is not restored; mounts were cleared above either way.
        if (!previousFolder.empty()) resources().setGameFolder(previousFolder);
    }

    // A picture made by convert from the arguments, loaded into a texture.
    MImageAsset* picture(const std::string& name, const std::string& arguments) {
        // Relative to the game folder set in SetUp, which is the resource root.
        const std::string path = "data/" + name;
        // An empty file is written at the path first; convert then overwrites it with the picture.
        testing_support::writeFile(game / path, "");
        // Only the output path is quoted; the arguments reach the shell as written, so they can
        // carry escaped parentheses and other ImageMagick syntax.
        auto made = testing_support::runCommand("convert " + arguments + " " + shellQuote(game / path));
        // EXPECT rather than ASSERT because the function returns a value; a failed command is
        // still reported, and load() below fails too.
        EXPECT_EQ(made.exitCode, 0) << made.output;
        auto asset = std::make_unique<MImageAsset>(path);
        EXPECT_TRUE(asset->load()) << path;
        EXPECT_NE(asset->image.texture, nullptr) << path;
        // The fixture owns every picture, so textures outlive the elements pointing at them until
        // TearDown.
        pictures.push_back(std::move(asset));
        return pictures.back().get();
    }

    // The file name is built from colour and size: solid("lime", 100, 100) writes
    // data/lime100x100.png filled by xc:lime. The same call twice writes the same file.
    MImageAsset* solid(const std::string& colour, int w, int h) {
        return picture(colour + std::to_string(w) + "x" + std::to_string(h) + ".png",
                       "-size " + std::to_string(w) + "x" + std::to_string(h) + " xc:" + colour);
    }

    // 3 × 3 cells of 10 pixels: red, lime, blue / yellow, cyan, magenta /
    // white, black, orange.
    MImageAsset* grid() {
        // -size makes each xc: a 10 × 10 square, +append joins three into a 30 × 10 row, and
        // -append stacks the rows to 30 × 30, so the centre cell (cyan) covers pixels 10 .. 20
        // both ways.
        return picture("grid.png",
                       "-size 10x10 \\( xc:red xc:lime xc:blue +append \\) "
                       "\\( xc:yellow xc:cyan xc:magenta +append \\) "
                       "\\( xc:white xc:black xc:orange +append \\) -append");
    }

    // An element with its abs values set as the scene update would; index
    // 0 (the first made) is the front.
    Element* element(const char* name, MImageAsset* image, float x, float y, float w, float h, float scale = 1) {
        // Appends to scene.elements, so the returned element's index is the number of elements
        // made before it in this scene.
        Element* e = createElement(registry, scene, nullptr, atoms().intern(name), false);
        e->definition->image = image;
        e->definition->width = w;
        e->definition->height = h;
        // Set directly because no scene update runs in these tests. absX and absY are the centre,
        // as the span comments show: width 100 at x 320 spans 270 .. 370.
        e->absX = x;
        e->absY = y;
        e->absSx = e->absSy = scale;
        // On-screen size is definition size times scale: 100 at scale 2 gives 200.
        e->absW = w * scale;
        e->absH = h * scale;
        return e;
    }

    // One frame: the scene's occluder is found, then it is drawn.
    void draw(float sceneAlpha = 1, float blackness = 0) {
        // In these tests, pixels that no element covers read back black after this.
        rendererBeginFrame(renderer);
        // Must come before drawScene: it sets firstToDraw and the scene alpha that drawing uses.
        setSceneAlphaAndBlackness(registry, scene, sceneAlpha, blackness);
        drawScene(drawer, registry, scene);
    }

    Rgb pixel(int x, int y) {
        Uint8 rgb[3] = {};
        SDL_Rect one{x, y, 1, 1};
        // RGB24 gives three bytes, so the pitch of a one-pixel row is 3.
        EXPECT_EQ(SDL_RenderReadPixels(renderer.sdl, &one, SDL_PIXELFORMAT_RGB24, rgb, 3), 0);
        return {rgb[0], rgb[1], rgb[2]};
    }

    // Temporary game folder, the resource root while a test runs.
    testing_support::TempDir game;
    // Game folder from before SetUp, restored in TearDown.
    std::string previousFolder;
    SDL_Window* window = nullptr;
    Renderer renderer;
    // Owns every picture made; cleared first in TearDown.
    std::vector<std::unique_ptr<MImageAsset>> pictures;
    SceneRegistry registry;
    Scene scene;
    // Drawer with its hooks; tests install fake media, text and settings on it.
    SceneDrawer drawer;
};

TEST_F(SceneDraw, ClippingNamedElementStopsDrawingBehindIt) {
    // A full-screen picture with a transparent hole at the top-left.
    MImageAsset* holed =
        picture("holed.png", "-size 640x480 xc:red -alpha set \\( -size 100x100 xc:none \\) -compose Copy -composite");
    MImageAsset* green = solid("lime", 100, 100);
    // firstToDraw is the expected occluder index (-1 for none); throughTheHole is the colour
    // expected at (50, 50) inside the transparent hole.
    struct Case {
        const char* name;
        int firstToDraw;
        Rgb throughTheHole;
    };
    // Named clipping, the full-screen element occludes, so the element behind it (index 2) is
    // skipped and the hole shows black. Named curtain, it does not occlude, and the lime element
    // behind shows through.
    const Case cases[] = {{"clipping", 1, kBlack}, {"curtain", -1, kLime}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both lists are cleared so each case builds indices from 0: front 0, the holed picture 1,
        // behind 2.
        scene.elements.clear();
        scene.updateList.clear();
        element("front", green, 320, 240, 20, 20);
        element(c.name, holed, 320, 240, 640, 480);
        // Spans 0 .. 100 both ways, entirely inside the 100 × 100 hole.
        element("behind", green, 50, 50, 100, 100);
        draw();
        EXPECT_EQ(scene.firstToDraw, c.firstToDraw);
        EXPECT_TRUE(near(pixel(50, 50), c.throughTheHole));
        EXPECT_TRUE(near(pixel(320, 240), kLime)) << "the front element is drawn";
        // Outside the hole, the red picture covers the screen.
        EXPECT_TRUE(near(pixel(500, 400), kRed));
    }
}

TEST_F(SceneDraw, OccluderRules) {
    MImageAsset* red = solid("red", 8, 8);
    MImageAsset* black = solid("black", 8, 8);
    FakeVideo plainVideo("data/movies/intro.ogv"), stackedVideo("data/movies/intro_va_.ogv"),
        stackedAtEnd("data\\movies\\glow_va.ogv");
    // Made first, at index 0, and registered as the engine's black element, so its image counts as
    // the black image below.
    Element* engineBlack = element("black", black, 4, 4, 8, 8);
    registry.blackElement = engineBlack;
    struct Case {
        const char* name;
        void (*change)(Element&);
        float sceneAlpha;
        bool occludes;
    };
    // Only the first row occludes: named clipping, scene alpha 1, full effective alpha, visible,
    // blend mode 0, no angle, and covering exactly 640 × 480 at the centre. Each later row breaks
    // one condition; for example absX 330 leaves the strip 0 .. 10 at the left uncovered.
    const Case cases[] = {
        {"clipping", [](Element&) {}, 1, true},
        {"backdrop", [](Element&) {}, 1, false},
        {"clipping", [](Element&) {}, 0.99f, false},
        {"clipping", [](Element& e) { e.effectiveAlpha = 1023; }, 1, false},
        {"clipping", [](Element& e) { e.flags &= ~kElementVisible; }, 1, false},
        {"clipping", [](Element& e) { e.blendMode = 1; }, 1, false},
        {"clipping", [](Element& e) { e.absAngle = 0.4f; }, 1, false},
        {"clipping", [](Element& e) { e.absW = 600; }, 1, false},
        {"clipping", [](Element& e) { e.absX = 330; }, 1, false},
    };
    for (const Case& c : cases) {
        // resize(1) keeps only the black element, so each case's element is index 1, and
        // firstToDraw is 1 when it occludes.
        scene.elements.resize(1);
        Element* e = element(c.name, red, 320, 240, 640, 480);
        c.change(*e);
        setSceneAlphaAndBlackness(registry, scene, c.sceneAlpha, 0);
        EXPECT_EQ(scene.firstToDraw, c.occludes ? 1 : -1) << c.name << " alpha " << c.sceneAlpha;
        // The scene alpha is stored as passed, whether or not an occluder was found.
        EXPECT_EQ(scene.sceneAlpha, c.sceneAlpha);
    }

    // The engine's black image, shown by any element, occludes; so does a
    // video without stacked alpha.
    struct Shown {
        const char* what;
        MImageAsset* image;
        MAsset* video;
        bool occludes;
    };
    // The black image occludes whatever the element's name. A video in the definition occludes
    // unless its file name is one of the two stacked-alpha forms listed, with either slash style.
    const Shown shown[] = {
        {"engine black picture", black, nullptr, true},
        {"other picture", red, nullptr, false},
        {"plain video", red, &plainVideo, true},
        {"stacked-alpha video", red, &stackedVideo, false},
        {"stacked-alpha video, name end", red, &stackedAtEnd, false},
    };
    for (const Shown& s : shown) {
        scene.elements.resize(1);
        Element* e = element("cover", s.image, 320, 240, 640, 480);
        e->definition->video = s.video;
        // isOccluder is called on its own, with no scene pass; the name cover is neither clipping
        // nor backdrop.
        EXPECT_EQ(isOccluder(registry, *e), s.occludes) << s.what;
    }
    // The first occluder from the front wins.
    scene.elements.resize(1);
    element("other", red, 320, 240, 640, 480);
    element("clipping", red, 320, 240, 640, 480);
    element("clipping", red, 320, 240, 640, 480);
    setSceneAlphaAndBlackness(registry, scene, 1, 0);
    // The elements are other (1), clipping (2) and clipping (3); index 2 is the occluder nearest
    // the front.
    EXPECT_EQ(scene.firstToDraw, 2);
}

TEST_F(SceneDraw, BlacknessAndAlpha) {
    MImageAsset* white = solid("white", 8, 8);
    struct Case {
        const char* what;
        float sceneAlpha, blackness;
        int16_t effectiveAlpha;
        Rgb element, background;  // background was white
    };
    // Blackness darkens what was on screen before the scene (the white fill) but not the element
    // drawn over it: half blackness turns the white background to 127. Element alpha is out of
    // 1024, so 512 is half: white at half over black gives 128, as does full alpha at scene alpha
    // 0.5.
    const Case cases[] = {
        {"plain", 1, 0, 1024, kWhite, kWhite},
        {"half blackness", 1, 0.5f, 1024, kWhite, {127, 127, 127}},
        {"full blackness", 1, 1, 1024, kWhite, kBlack},
        {"half alpha over blackness", 1, 1, 512, {128, 128, 128}, kBlack},
        {"half scene alpha", 0.5f, 1, 1024, {128, 128, 128}, kBlack},
        {"invisible alpha", 1, 1, 0, kBlack, kBlack},
    };
    // One white 100 × 100 element at the centre; only its alpha changes between cases.
    Element* e = element("lamp", white, 320, 240, 100, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e->effectiveAlpha = c.effectiveAlpha;
        rendererBeginFrame(renderer);
        // The white fill comes first so the blackness has something to darken; pixel (10, 10) lies
        // outside the element.
        rendererFillRect(renderer, 0, 0, 640, 480, {255, 255, 255, 255});
        setSceneAlphaAndBlackness(registry, scene, c.sceneAlpha, c.blackness);
        drawScene(drawer, registry, scene);
        EXPECT_TRUE(near(pixel(320, 240), c.element, 3));
        EXPECT_TRUE(near(pixel(10, 10), c.background, 3));
    }
}

TEST_F(SceneDraw, TintAndColourValues) {
    MImageAsset* white = solid("white", 8, 8);
    Element* e = element("lamp", white, 320, 240, 100, 100);
    struct Case {
        const char* what;
        bool tinted;
        uint8_t tint[3];
        float rgb[3];
        Rgb expected;
    };
    // With the tint flag, tint bytes and colour values multiply: tint (255, 255, 0) times (0.5, 1,
    // 1) gives (128, 255, 0). Without the flag the tint is ignored, so colour (0, 1, 0) alone
    // gives lime.
    const Case cases[] = {
        {"untinted", false, {255, 0, 0}, {1, 1, 1}, kWhite},
        {"tinted red", true, {255, 0, 0}, {1, 1, 1}, kRed},
        {"tint and colour", true, {255, 255, 0}, {0.5f, 1, 1}, {128, 255, 0}},
        {"colour alone", false, {0, 0, 0}, {0, 1, 0}, kLime},
    };
    for (const Case& c : cases) {
        // Sets or clears only the tint bit, leaving other flags such as visibility as they are.
        e->flags = c.tinted ? (e->flags | kElementTinted) : (e->flags & ~kElementTinted);
        for (int i = 0; i < 3; ++i) {
            e->tint[i] = c.tint[i];
            // ValueRed and the two slots after it hold the colour multipliers, from 0 to 1.
            e->values[ValueRed + i] = c.rgb[i];
        }
        draw();
        EXPECT_TRUE(near(pixel(320, 240), c.expected, 3)) << c.what;
    }
}

TEST_F(SceneDraw, CropElementsAndCropOffsetsClip) {
    MImageAsset* green = solid("lime", 8, 8);
    // Has no image, so it draws nothing and only supplies the clip rectangle, 250 .. 350 by 190 ..
    // 290.
    Element* window = element("crop_window", nullptr, 300, 240, 100, 100);  // 250 .. 350
    Element* picture = element("view", green, 320, 240, 200, 200);          // 220 .. 420
    picture->cropElement = window;
    draw();
    // Lime where both rectangles overlap; at x 355 and x 240 the picture is present but clipped to
    // black, and y 185 lies above the window's top at 190.
    EXPECT_TRUE(near(pixel(260, 240), kLime));
    EXPECT_TRUE(near(pixel(340, 240), kLime));
    EXPECT_TRUE(near(pixel(355, 240), kBlack));
    EXPECT_TRUE(near(pixel(240, 240), kBlack));
    EXPECT_TRUE(near(pixel(300, 200), kLime));
    EXPECT_TRUE(near(pixel(300, 185), kBlack));

    // Without a crop element, crop offsets clip the element to itself moved
    // by the offsets: 270 .. 370 shifted 30 right.
    picture->cropElement = nullptr;
    picture->absW = picture->absH = 100;
    picture->definition->width = picture->definition->height = 100;
    // The offset is a property, read from the element's properties rather than from a field.
    picture->properties.getOrCreate(nm::crop_offset_x) = Value::makeNumber(30);
    draw();
    // The clip becomes 300 .. 400 against a picture at 270 .. 370: 285 is clipped, while 310 and
    // 365 lie in both.
    EXPECT_TRUE(near(pixel(285, 240), kBlack));
    EXPECT_TRUE(near(pixel(310, 240), kLime));
    EXPECT_TRUE(near(pixel(365, 240), kLime));

    // The clip goes through the element's camera with it.
    scene.sceneCamera.shiftX = 100;
    // With the camera shifted 100, the picture is drawn at 370 .. 470 and the clip at 400 .. 500,
    // so 385 is clipped, 410 is shown and 310 is empty.
    draw();
    EXPECT_TRUE(near(pixel(385, 240), kBlack));
    EXPECT_TRUE(near(pixel(410, 240), kLime));
    EXPECT_TRUE(near(pixel(310, 240), kBlack));

    // An element drawn after a clipped one, without a clip of its own, is
    // drawn on the whole screen again.
    scene.sceneCamera.shiftX = 0;
    element("free", green, 100, 100, 40, 40);
    // Moves the new element to index 0, the front, so it is drawn after the clipped picture; lime
    // at (100, 100) shows the earlier clip was not left in place.
    std::rotate(scene.elements.begin(), scene.elements.end() - 1, scene.elements.end());
    draw();
    EXPECT_TRUE(near(pixel(100, 100), kLime));
}

TEST_F(SceneDraw, CameraSceneDrawsWithAnotherCamera) {
    MImageAsset* green = solid("lime", 8, 8);
    // The element borrows the camera of the interface scene (registry
    // index 0, camera scene 1).
    registry.build(nullptr, nullptr);
    ASSERT_GE(registry.size(), 1u);
    Scene& borrowed = registry.at(0);
    // A shift of 100 moves an element at y 100 down to y 200 when it draws with this camera.
    borrowed.sceneCamera.shiftY = 100;
    Element* e = element("sign", green, 320, 100, 40, 40);
    draw();
    EXPECT_TRUE(near(pixel(320, 100), kLime));
    e->cameraScene = 1;
    draw();
    EXPECT_TRUE(near(pixel(320, 100), kBlack));
    EXPECT_TRUE(near(pixel(320, 200), kLime));
    e->cameraScene = 999;  // no such scene: its own camera
    draw();
    EXPECT_TRUE(near(pixel(320, 100), kLime));
}

TEST_F(SceneDraw, SpriteFramesFollowTheElementTime) {
    // Four 16 × 16 frames side by side make a 64 × 16 strip.
    MImageAsset* strip = picture("strip.png", "-size 16x16 xc:red xc:lime xc:blue xc:yellow +append");
    // 4 columns by 1 row: one frame per colour, left to right.
    strip->columns = 4;
    strip->rows = 1;
    strip->framesPerSecond = 10;
    strip->delay = 0;
    Element* e = element("flag", strip, 320, 240, 64, 64);
    struct Case {
        float time;
        Rgb colour;
    };
    // Period 40 ticks, 10 ticks a frame.
    const Case cases[] = {{0, kRed}, {9.4f, kRed}, {10, kLime}, {25, kBlue}, {35, kYellow}, {40, kRed}, {-5, kYellow}};
    for (const Case& c : cases) {
        e->time = c.time;
        draw();
        EXPECT_TRUE(near(pixel(320, 240), c.colour)) << "time " << c.time;
        // (295, 215) lies near the top-left of the 64 × 64 quad (288 .. 352 by 208 .. 272);
        // matching the centre colour there shows that one frame fills the quad, not the whole
        // strip.
        EXPECT_TRUE(near(pixel(295, 215), c.colour)) << "time " << c.time;
    }
}

TEST_F(SceneDraw, AtlasRegionsDrawTheirPartOfThePage) {
    MImageAsset* page = grid();
    // The region asset has no texture of its own; it draws from atlasPage.
    MImageAsset region("data/atlas/centre.png");
    region.atlasPage = page;
    // Region (10, 10, 10, 10) is the grid's centre cell, cyan.
    region.regionX = 10;
    region.regionY = 10;
    region.regionWidth = 10;
    region.regionHeight = 10;
    element("centre", &region, 320, 240, 60, 60);
    draw();
    // The quad spans 290 .. 350 by 210 .. 270; cyan at the centre and near both corners shows the
    // whole quad gets only that cell.
    EXPECT_TRUE(near(pixel(320, 240), kCyan));
    EXPECT_TRUE(near(pixel(295, 215), kCyan));
    EXPECT_TRUE(near(pixel(345, 265), kCyan));
}

TEST_F(SceneDraw, NineCellsInsideOrAroundTheQuad) {
    MImageAsset* cells = grid();
    // 100 × 100 at (320, 240): the quad spans 270 .. 370 and 190 .. 290.
    struct Case {
        const char* what;
        int xstretch;
        float scale;
        int x, y;
        Rgb colour;
    };
    // Grid cells are 10 pixels. Negative xstretch puts the border inside the quad, with corners at
    // 270 .. 280; positive draws the quad as the centre cell and adds the border outside, with
    // corners at 260 .. 270, so 258 is past it. At scale 2, |xstretch| 1 keeps 10-pixel corners
    // (210 .. 220) and 2 doubles them (200 .. 220); -2 makes the inner corner 220 .. 240, while -1
    // leaves it 220 .. 230, so 235 falls in the top edge.
    const Case cases[] = {
        {"negative: corner inside the quad", -1, 1, 275, 195, kRed},
        {"negative: edge stretched", -1, 1, 320, 195, kLime},
        {"negative: centre", -1, 1, 320, 240, kCyan},
        {"negative: right edge", -1, 1, 365, 240, {255, 0, 255}},
        {"negative: bottom-right corner", -1, 1, 365, 285, {255, 165, 0}},
        {"negative: nothing outside", -1, 1, 265, 185, kBlack},
        {"positive: the quad is the centre cell", 1, 1, 275, 195, kCyan},
        {"positive: corner outside the quad", 1, 1, 265, 185, kRed},
        {"positive: top edge above the quad", 1, 1, 320, 185, kLime},
        {"positive: bottom-left corner", 1, 1, 265, 295, kWhite},
        {"positive: border ends at 10 pixels", 1, 1, 258, 178, kBlack},
        // Scale 2: quad 220 .. 420 and 140 .. 340.
        {"|xstretch| 1 keeps the corner size", 1, 2, 205, 125, kBlack},
        {"|xstretch| 1 corner", 1, 2, 215, 135, kRed},
        {"|xstretch| 2 scales the corner", 2, 2, 205, 125, kRed},
        {"-2 scales inside", -2, 2, 235, 145, kRed},
        {"-1 keeps inside", -1, 2, 235, 145, kLime},
    };
    for (const Case& c : cases) {
        // Cleared each case because scale changes the element's size.
        scene.elements.clear();
        Element* e = element("frame", cells, 320, 240, 100, 100, c.scale);
        e->xstretch = static_cast<int8_t>(c.xstretch);
        draw();
        EXPECT_TRUE(near(pixel(c.x, c.y), c.colour, 3)) << c.what;
    }
}

TEST_F(SceneDraw, WaveStripsKeepPinnedEdges) {
    MImageAsset* strip = picture("bands.png", "-size 16x16 xc:red xc:lime xc:blue xc:yellow +append");
    // 200 × 100 at (320, 240): 220 .. 420.
    Element* e = element("water", strip, 320, 240, 200, 100);
    // Four strips over the 200-wide quad (220 .. 420) are 50 pixels each, centred at 245, 295, 345
    // and 395; with amplitude 0 each strip shows its own band.
    e->definition->waveStripsX = 4;
    e->definition->waveAmplitudeX = 0;
    draw();
    const int columns[4] = {245, 295, 345, 395};
    const Rgb bands[4] = {kRed, kLime, kBlue, kYellow};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(near(pixel(columns[i], 240), bands[i])) << "still band " << i;

    // A large sway moves the inner edges; pinned outer edges stay.
    e->definition->waveAmplitudeX = 50;
    // With both pin bits set, the outer edges stay at 220 and 420 whatever the tick; 218 and 422,
    // just outside, stay black.
    e->definition->kindBits |= kWavePinFirstX | kWavePinLastX;
    // Several ticks, so the edges must hold at more than one phase of the sway.
    for (int64_t tick : {0, 13, 77}) {
        scene.tickCounter = tick;
        draw();
        EXPECT_TRUE(near(pixel(221, 240), kRed)) << tick;
        EXPECT_TRUE(near(pixel(218, 240), kBlack)) << tick;
        EXPECT_TRUE(near(pixel(418, 240), kYellow)) << tick;
        EXPECT_TRUE(near(pixel(422, 240), kBlack)) << tick;
    }

    // Strips along y cut the quad the other way.
    e->definition->waveStripsX = 0;
    // Two strips cut along y; with amplitude 0 the colours still run left to right, red at the
    // left and yellow at the right.
    e->definition->waveStripsY = 2;
    e->definition->waveAmplitudeY = 0;
    draw();
    EXPECT_TRUE(near(pixel(245, 200), kRed));
    EXPECT_TRUE(near(pixel(395, 280), kYellow));
}

TEST_F(SceneDraw, MediaGoThroughTheirHooks) {
    FakeVideo video("data/movies/intro.ogv"), skeleton("data/spine/hero.json"), particles("data/ps/smoke.particles");
    std::vector<std::string> calls;
    float videoQuad[8] = {};
    // Each hook records its call in order; the video hook also keeps the quad it was given.
    drawer.media.drawVideo = [&](Renderer&, Element& e, const float quad[8], SDL_Color colour, int blend) {
        calls.push_back("video " + std::string(e.name->view()) + " alpha " + std::to_string(colour.a) + " blend " +
                        std::to_string(blend));
        std::copy(quad, quad + 8, videoQuad);
    };
    drawer.media.drawSkeleton = [&](Renderer&, Element& e, SDL_Color) {
        calls.push_back("skeleton " + std::string(e.name->view()));
    };
    drawer.media.drawEmitter = [&](Renderer&, Element& e, float sceneAlpha) {
        calls.push_back("emitter " + std::string(e.name->view()) + " " + std::to_string(sceneAlpha));
    };
    drawer.media.drawFreeParticles = [&](Renderer&, Scene& s) { calls.push_back("free particles " + std::string(s.name->view())); };
    // Made in the order smoke (index 0, the front), hero (1), movie (2). The expected calls run
    // back to front, movie first, with free particles for the scene after every element.
    Element* smoke = element("ps_smoke", nullptr, 100, 100, 10, 10);
    smoke->definition->particleSystem = &particles;
    smoke->effectiveAlpha = 0;  // the emitter applies the element's alpha itself
    Element* hero = element("spine_hero", nullptr, 200, 200, 10, 10);
    hero->definition->skeleton = &skeleton;
    Element* movie = element("movie_intro", nullptr, 320, 240, 100, 50);
    movie->definition->video = &video;
    movie->blendMode = 1;
    movie->effectiveAlpha = 512;
    // Scene alpha 0.5 times element alpha 512 of 1024 gives a quarter: 255 × 0.25 ≈ 64 in the
    // video colour.
    draw(0.5f);
    const std::vector<std::string> expected = {"video movie_intro alpha 64 blend 1", "skeleton spine_hero",
                                               "emitter ps_smoke 0.500000", "free particles park"};
    EXPECT_EQ(calls, expected);
    // Corners of the 100 × 50 quad at (320, 240), clockwise from the top-left: 270 .. 370 by 215
    // .. 265.
    const float quad[8] = {270, 215, 370, 215, 370, 265, 270, 265};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(videoQuad[i], quad[i]) << i;
}

// A font that measures every text as 40 × 20 and records what it draws.
struct FakeFont {
    // One recorded draw call, with every argument the tests check.
    struct Drawn {
        std::string text;
        TextBox box;
        SDL_Color colour;
        TextLineAlign align;
        int charsShown;
        float lineHeight, scaleX, scaleY;
    };
    std::vector<Drawn> drawn;
    // Box width passed to the most recent measure call.
    float measuredBoxWidth = 0;

    void install(SceneDrawer& d) {
        // Sizes are fixed, so box placement in the tests depends only on the element box and its
        // alignment.
        d.text.measure = [this](int, const char*, float boxWidth, float, float, float, float& w, float& h) {
            measuredBoxWidth = boxWidth;
            w = 40;
            h = 20;
        };
        d.text.draw = [this](Renderer&, int, const char* text, const TextBox& box, SDL_Color colour,
                             TextLineAlign align, int chars, float lineHeight, float sx, float sy) {
            // Draw only records; nothing reaches the screen.
            drawn.push_back({text, box, colour, align, chars, lineHeight, sx, sy});
        };
    }
};

// Adds the fake font and a text element named label, with no image and the text Hello.
class ElementTextDraw : public SceneDraw {
protected:
    void SetUp() override {
        SceneDraw::SetUp();
        // GTEST_SKIP in the base SetUp only returns from that function, so this guard stops the
        // rest of setup.
        if (IsSkipped()) return;
        font.install(drawer);
        // The element's box spans 270 .. 370 and 215 .. 265.
        label = element("label", nullptr, 320, 240, 100, 50);
        label->properties.getOrCreate(nm::text) = Value::makeText(atoms().intern("Hello"));
    }
    FakeFont font;
    Element* label = nullptr;
};

TEST_F(ElementTextDraw, AlignmentPlacesTheBox) {
    struct Case {
        uint8_t alignment;
        float x, y, width;
        TextLineAlign align;
    };
    // Tens digit picks vertical placement (1 top, 3 bottom) and units digit picks line alignment
    // (1 left, 3 right). Centred both ways uses the measured 40 × 20: x 320 − 20 = 300, y 240 − 10
    // = 230. Otherwise the box takes the element's width of 100 from 270, and bottom placement
    // puts its top at 265 − 20 = 245.
    const Case cases[] = {
        {22, 300, 230, 40, TextLineCentre},   // centred on the anchor point both ways
        {11, 270, 215, 100, TextLineLeft},    // from the box's top-left corner
        {33, 270, 245, 100, TextLineRight},   // lines end at the right edge, the last at the bottom
        {0, 270, 240, 100, TextLineLeft},     // other digits: the box, from the anchor point down
        {13, 270, 215, 100, TextLineRight},
        {31, 270, 245, 100, TextLineLeft},
    };
    for (const Case& c : cases) {
        font.drawn.clear();
        label->alignment = c.alignment;
        draw();
        ASSERT_EQ(font.drawn.size(), 1u) << int(c.alignment);
        const auto& d = font.drawn[0];
        EXPECT_EQ(d.text, "Hello");
        EXPECT_FLOAT_EQ(d.box.x, c.x) << int(c.alignment);
        EXPECT_FLOAT_EQ(d.box.y, c.y) << int(c.alignment);
        EXPECT_FLOAT_EQ(d.box.width, c.width) << int(c.alignment);
        EXPECT_FLOAT_EQ(d.box.height, 20) << int(c.alignment);
        EXPECT_EQ(d.align, c.align) << int(c.alignment);
    }
    // The last measure call, for alignment 31, received the element's width as the box width.
    EXPECT_FLOAT_EQ(font.measuredBoxWidth, 100);

    // Text offsets move the anchor point.
    font.drawn.clear();
    label->alignment = 22;
    // With alignment 22 the box moves from (300, 230) to (300 + 5, 230 − 10) = (305, 220).
    label->properties.getOrCreate(nm::text_offset_x) = Value::makeNumber(5);
    label->properties.getOrCreate(nm::text_offset_y) = Value::makeNumber(-10);
    draw();
    ASSERT_EQ(font.drawn.size(), 1u);
    EXPECT_FLOAT_EQ(font.drawn[0].box.x, 305);
    EXPECT_FLOAT_EQ(font.drawn[0].box.y, 220);
}

TEST_F(ElementTextDraw, OutlineColoursCharsAndScale) {
    label->textColour[0] = 200;
    label->textColour[1] = 100;
    label->textColour[2] = 50;
    // Half of 1024, so the drawn colour's alpha is 128.
    label->effectiveAlpha = 512;
    // Fractional counts are cut down: 3.4 shows 3 characters.
    label->charsCount = 3.4f;
    label->properties.getOrCreate(nm::font_height) = Value::makeNumber(30);
    // Element scale reaches the font only when fontScaling is on, so it is 1 in this first draw.
    label->absSx = 2;
    label->absSy = 3;
    draw();
    ASSERT_EQ(font.drawn.size(), 1u) << "no outline without flag 0x400";
    const auto& plain = font.drawn[0];
    EXPECT_EQ(plain.colour.r, 200);
    EXPECT_EQ(plain.colour.g, 100);
    EXPECT_EQ(plain.colour.b, 50);
    EXPECT_EQ(plain.colour.a, 128);
    EXPECT_EQ(plain.charsShown, 3);
    EXPECT_FLOAT_EQ(plain.lineHeight, 30);
    EXPECT_FLOAT_EQ(plain.scaleX, 1);
    EXPECT_FLOAT_EQ(plain.scaleY, 1);

    // The outline is drawn first, four times around, black or (for the
    // click target) half the text colour.
    label->flags |= kElementOutline;
    label->alignment = 11;
    // Drawn once with no click target and once with the label itself as click target.
    for (const Element* target : {static_cast<const Element*>(nullptr), static_cast<const Element*>(label)}) {
        font.drawn.clear();
        drawer.clickTarget = target;
        draw();
        ASSERT_EQ(font.drawn.size(), 5u);
        // Outline passes come in this order, each shifted one pixel diagonally from the 11-aligned
        // box at (270, 215).
        const float shifts[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(font.drawn[i].box.x, 270 + shifts[i][0]);
            EXPECT_FLOAT_EQ(font.drawn[i].box.y, 215 + shifts[i][1]);
            // For the click target the outline is half the text colour (200 and 100 become 100 and
            // 50), otherwise black; alpha stays 128 either way.
            EXPECT_EQ(font.drawn[i].colour.r, target ? 100 : 0);
            EXPECT_EQ(font.drawn[i].colour.g, target ? 50 : 0);
            EXPECT_EQ(font.drawn[i].colour.a, 128);
        }
        EXPECT_FLOAT_EQ(font.drawn[4].box.x, 270);
        EXPECT_EQ(font.drawn[4].colour.r, 200);
    }

    // Font scaling follows the element; the global factor applies always.
    font.drawn.clear();
    label->flags &= ~kElementOutline;
    // A count of 0 reaches the font as -1.
    label->charsCount = 0;
    label->properties.getOrCreate(nm::font_height) = Value::makeNumber(0.5);
    drawer.settings.fontScaling = true;
    drawer.settings.globalFontScaling = 0.5f;
    draw();
    ASSERT_EQ(font.drawn.size(), 1u);
    EXPECT_FLOAT_EQ(font.drawn[0].scaleX, 1);
    // Scale is element scale times globalFontScaling: 2 × 0.5 = 1 and 3 × 0.5 = 1.5.
    EXPECT_FLOAT_EQ(font.drawn[0].scaleY, 1.5f);
    EXPECT_EQ(font.drawn[0].charsShown, -1);
    EXPECT_FLOAT_EQ(font.drawn[0].lineHeight, 0) << "below 1: the font's own";
}

TEST_F(ElementTextDraw, WhatIsShownAndWhenNothingIs) {
    LocalizationTable table;
    // The translation ends with a space, which separates it from the text when the two are merged.
    table.setText(atoms().intern("greeting"), atoms().intern("Bonjour "));
    drawer.localization = &table;
    struct Case {
        const char* what;
        const char* key;  // nullptr: no text_key
        bool hasText;
        bool merge;
        const char* shown;  // nullptr: nothing drawn
    };
    // Merging puts the looked-up key text before the text; without merging, text wins when both
    // are set. A key that finds nothing, with no text, draws nothing, and an empty key leaves the
    // text alone.
    const Case cases[] = {
        {"text alone", nullptr, true, true, "Hello"},
        {"key and text merged", "greeting", true, true, "Bonjour Hello"},
        {"key and text, no merging", "greeting", true, false, "Hello"},
        {"key alone", "greeting", false, true, "Bonjour "},
        {"key alone, no merging", "greeting", false, false, "Bonjour "},
        {"missing key", "nothing_here", false, true, nullptr},
        {"empty key", "", true, true, "Hello"},
        {"nothing", nullptr, false, true, nullptr},
    };
    for (const Case& c : cases) {
        font.drawn.clear();
        // Reset each case so properties from the previous case do not linger.
        label->properties = MemberMap();
        if (c.key) label->properties.getOrCreate(nm::text_key) = Value::makeText(atoms().intern(c.key));
        if (c.hasText) label->properties.getOrCreate(nm::text) = Value::makeText(atoms().intern("Hello"));
        drawer.settings.mergeTextKeyAndText = c.merge;
        draw();
        if (!c.shown) {
            EXPECT_TRUE(font.drawn.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(font.drawn.size(), 1u) << c.what;
        EXPECT_EQ(font.drawn[0].text, c.shown) << c.what;
    }

    // A missing font, a faded element or no font hooks draw no text.
    label->properties.getOrCreate(nm::text) = Value::makeText(atoms().intern("Hello"));
    font.drawn.clear();
    // Reports every font except 3 as present.
    drawer.text.fontExists = [](int font) { return font != 3; };
    label->font = 3;
    draw();
    EXPECT_TRUE(font.drawn.empty());
    label->font = 0;
    // Alpha 1 of 1024 counts as faded, so nothing is drawn.
    label->effectiveAlpha = 1;
    draw();
    EXPECT_TRUE(font.drawn.empty());
    label->effectiveAlpha = 1024;
    // Default hooks are empty, so the FakeFont lambdas no longer run.
    drawer.text = ElementTextHooks();
    draw();
    EXPECT_TRUE(font.drawn.empty());
}

// The Renderer property: a script function draws the element instead.
class SceneScriptRenderer : public SceneDraw {};

TEST_F(SceneScriptRenderer, FunctionReplacesThePictureAndGetsTheAlpha) {
    // Loaded through the fixture's renderer, like the other pictures.
    MImageAsset* white = picture("white.png", "-size 8x8 xc:white");
    scene_test::GameFixture fixture;
    testing_support::TempDir user;
    // A minimal game: one scene, park, under ch1, whose script defines paint, a function that
    // writes its %alpha argument to out.log with flog.
    ASSERT_TRUE(fixture.mount({{"data/scenes.cfg", "data/ch1/park\n"},
                               {"data/_interface/_scripts/common_all.script", ""},
                               {"data/_interface/_scripts/common_all_post.script", ""},
                               {"data/_interface/_game.scene", "O root\n"},
                               {"data/ch1/park/_park.scene", "O root\n"},
                               {"data/ch1/park/_park.script", "fun paint %alpha {\n flog \"out.log\" %alpha\n}\n"}},
                              scene_test::Packing::Folder));
    auto config = scene_test::buildConfig("");
    SceneScripts scripts;
    buildSceneScripts(scripts, config.get(), nullptr, nullptr);
    // flog writes relative to this folder, which is read back below.
    scripts.rt.engine.userFolder = user.path();
    size_t cursor = 0;
    // Steps advance cursor; the empty loop repeats until a step reports that compilation is done.
    while (!compileSceneScriptsStep(scripts, cursor, [] { return false; })) {
    }
    linkSceneScripts(scripts);
    // This registry, not the fixture's, holds park; the drawing below uses it.
    SceneRegistry& reg = scripts.registry;
    reg.screenWidth = 640;
    reg.screenHeight = 480;
    Scene* park = reg.find(std::string_view("park"));
    ASSERT_NE(park, nullptr);
    // The function variable is looked up in park's script; its value becomes the element's
    // Renderer property.
    Variable* paint = scripts.rt.findVariable(park->script, PrefixFunction, atoms().intern("paint"));
    ASSERT_NE(paint, nullptr);

    Element* e = createElement(reg, *park, nullptr, atoms().intern("painted"), false);
    e->definition->image = white;
    e->absX = 320;
    e->absY = 240;
    e->absW = e->absH = 100;
    // 512 of 1024: the function receives 0.5, which is logged as 0.50 with a CRLF ending.
    e->effectiveAlpha = 512;
    e->properties.getOrCreate(nm::Renderer) = paint->value();
    FakeFont font;
    font.install(drawer);
    e->properties.getOrCreate(nm::text) = Value::makeText(atoms().intern("Hi"));

    rendererBeginFrame(renderer);
    setSceneAlphaAndBlackness(reg, *park, 1, 0);
    drawScene(drawer, reg, *park);
    // The function ran in place of normal drawing, so both the picture and the text are skipped.
    EXPECT_EQ(testing_support::readFile(user / "out.log"), "0.50\r\n");
    EXPECT_TRUE(near(pixel(320, 240), kBlack)) << "the picture is not drawn";
    EXPECT_TRUE(font.drawn.empty()) << "nor the text";

    // A value that is not a function with a body draws as usual.
    e->properties.getOrCreate(nm::Renderer) = Value::makeNumber(1);
    // setSceneAlphaAndBlackness is not called again; scene alpha 1 from the first pass still
    // holds.
    rendererBeginFrame(renderer);
    drawScene(drawer, reg, *park);
    // White at half alpha over black gives 128, and the text is drawn once.
    EXPECT_TRUE(near(pixel(320, 240), {128, 128, 128}, 3));
    EXPECT_EQ(font.drawn.size(), 1u);
}

}  // namespace
