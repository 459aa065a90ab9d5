// Element texts drawn with real fonts (made by tools/make_font.sh) through
// the software renderer: the text and its outline reach the screen, the
// text box follows the element, get_text_w / get_text_h measure it, and
// show_ios_keyboard / hide_ios_keyboard switch text input.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "core/assets/asset_manager.h"
#include "core/text/font.h"
#include "core/assets/image_asset.h"
#include "core/display/renderer.h"
#include "core/files/resource.h"
#include "core/display/viewport.h"
#include "scene/font_text.h"
#include "scene/scene_draw.h"
#include "scene/scene_elements.h"
#include "scene/text_commands.h"
#include "script/names.h"
#include "script/registry.h"
#include "script/runtime.h"
#include "support/test_support.h"

using namespace mengine;

namespace {

// Draws scenes through a hidden 320 × 120 SDL window and reads the frame back; fonts come from
// tests/data/fonts, copied into a temporary game folder, and the background is an 8 × 8 image made
// by ImageMagick's convert.
class FontText : public ::testing::Test {
protected:
    void SetUp() override {
        // Registered first, since atoms().intern is used for every name below.
        registerScriptAtoms();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("text", 0, 0, 320, 120, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        ASSERT_TRUE(rendererCreate(renderer, window, true));
        // Logical and window sizes are equal, which the exact pixel positions checked below rely
        // on.
        rendererSetViewport(renderer, computeViewport(320, 120, 320, 120, 0), 320, 120);
        // Set before any font or image is loaded below; TearDown clears it after the background is
        // released.
        setTextureRenderer(renderer.sdl);
        const std::string data = testing_support::sourceDir() + "/tests/data/fonts/";
        // The font description and its page image go to data/_interface/fonts, the folder the
        // second test also writes font 1 into before loadFonts finds it.
        for (const char* name : {"font_0.font", "_font_0_0.png"})
            testing_support::writeFile(game / ("data/_interface/fonts/" + std::string(name)),
                                       testing_support::readFile(data + name));
        // An empty file first, then convert overwrites it with a solid 0x2040c0, the exact colour
        // drawAndCount tallies as blue.
        testing_support::writeFile(game / "data/blue.png", "");
        auto made = testing_support::runCommand("convert -size 8x8 xc:'#2040c0' " +
                                                testing_support::shellQuote(game / "data/blue.png"));
        // The convert output is shown on failure, since the test needs the tool installed.
        ASSERT_EQ(made.exitCode, 0) << made.output;
        resources().unmountAll();
        // The asset manager and game folder are set before fonts and the background load, whose
        // paths are relative to this folder.
        resources().setGameFolder(game.path());
        setCurrentAssetManager(&assets);
        loadFonts(fonts, &assets, "png");
        // Font 0 is the one every test text uses by default.
        ASSERT_NE(fonts.lookup(0), nullptr);
        useFontsForText(drawer, fonts);
        drawer.renderer = &renderer;
        // Matches the window, so scene and screen coordinates agree.
        registry.screenWidth = 320;
        registry.screenHeight = 120;
        registry.drawer = &drawer;
        scene.name = atoms().intern("sign");
        background = std::make_unique<MImageAsset>("data/blue.png");
        ASSERT_TRUE(background->load());
    }

    // Releases in reverse: the background before the asset manager and texture renderer are
    // cleared, the renderer before its window.
    void TearDown() override {
        background.reset();
        fonts.fonts.clear();
        setCurrentAssetManager(nullptr);
        setTextureRenderer(nullptr);
        rendererDestroy(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        resources().unmountAll();
    }

    // Sets the definition size and the abs values directly, as a scene update would, since the
    // tests draw without updating.
    Element* element(const char* name, float x, float y, float w, float h) {
        Element* e = createElement(registry, scene, nullptr, atoms().intern(name), false);
        e->definition->width = w;
        e->definition->height = h;
        e->absX = x;
        e->absY = y;
        e->absW = w;
        e->absH = h;
        return e;
    }

    // Counts the white, black and blue pixels of the frame.
    struct Counts {
        int white = 0, black = 0, blue = 0;
        // Start past any column so the first white pixel sets both bounds; with no white pixel
        // they stay as they are.
        int left = 1 << 30, right = -1;  // columns holding white pixels
    };
    // Begins a frame at full alpha and no blackness, draws, reads back RGB24 with a pitch of 320 ×
    // 3 bytes, then sorts pixels by thresholds: above 240 on all channels is white, below 16
    // black, exact background colour blue; blended edge pixels fall in none.
    Counts drawAndCount() {
        rendererBeginFrame(renderer);
        setSceneAlphaAndBlackness(registry, scene, 1, 0);
        drawScene(drawer, registry, scene);
        std::vector<Uint8> rgb(320 * 120 * 3);
        EXPECT_EQ(SDL_RenderReadPixels(renderer.sdl, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), 320 * 3), 0);
        Counts c;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 320; ++x) {
                const Uint8* p = &rgb[(y * 320 + x) * 3];
                if (p[0] > 240 && p[1] > 240 && p[2] > 240) {
                    ++c.white;
                    c.left = std::min(c.left, x);
                    c.right = std::max(c.right, x);
                } else if (p[0] < 16 && p[1] < 16 && p[2] < 16) {
                    ++c.black;
                } else if (p[0] == 0x20 && p[1] == 0x40 && p[2] == 0xC0) {
                    ++c.blue;
                }
            }
        return c;
    }

    testing_support::TempDir game;
    SDL_Window* window = nullptr;
    Renderer renderer;
    AssetManager assets;
    FontTable fonts;
    SceneDrawer drawer;
    SceneRegistry registry;
    Scene scene;
    std::unique_ptr<MImageAsset> background;
};

TEST_F(FontText, TextWithAnOutlineIsDrawnInItsBox) {
    // A 300 × 40 box centred on (160, 60) spans x = 10 to 310.
    Element* label = element("label", 160, 60, 300, 40);
    label->properties.getOrCreate(nm::text) = Value::makeText(atoms().intern("Lighthouse"));
    label->alignment = 22;
    // The full-screen background makes every pixel not covered by text blue, so covering it by the
    // outline shows as fewer blue pixels.
    Element* back = element("back", 160, 60, 320, 120);
    back->definition->image = background.get();

    Counts plain = drawAndCount();
    EXPECT_GT(plain.white, 60);
    EXPECT_EQ(plain.black, 0);
    // Centred on the anchor: the white columns sit around x = 160.
    EXPECT_NEAR((plain.left + plain.right) / 2.0, 160.0, 3.0);

    label->flags |= kElementOutline;
    Counts outlined = drawAndCount();
    // The outline adds black pixels around the letters and hides some of the background.
    EXPECT_GT(outlined.black, plain.white / 2) << "the outline rings the letters";
    EXPECT_LT(outlined.blue, plain.blue);

    // Alignment 11 starts the text at the box's left edge (x = 10).
    label->alignment = 11;
    label->flags &= ~kElementOutline;
    Counts left = drawAndCount();
    EXPECT_NEAR(left.left, 10, 3);
}

TEST_F(FontText, GlyphsLandOnWholePixelsWithTheOutlineRightAroundThem) {
    // Font 1: one glyph, a solid white block of 8 x 12 pixels.
    const std::string fonts1 = "data/_interface/fonts/";
    testing_support::writeFile(game / (fonts1 + "font_1.font"), "FONT 1 1 1\n65 0 0 7 11 8 12 0 0 0\n");
    testing_support::writeFile(game / (fonts1 + "_font_1_0.png"), "");
    // A transparent 16 × 16 page with a white rectangle from 0,0 to 7,11 inclusive, 8 × 12 pixels.
    auto made = testing_support::runCommand("convert -size 16x16 xc:none -fill white -draw 'rectangle 0,0 7,11' " +
                                            testing_support::shellQuote(game / (fonts1 + "_font_1_0.png")));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // Loaded again so font 1 is found next to font 0.
    loadFonts(fonts, &assets, "png");
    ASSERT_NE(fonts.lookup(1), nullptr);

    // Alignment 11 lays the glyph out at the box's top-left corner (110, 40).
    Element* label = element("label", 160, 60, 100, 40);
    label->properties.getOrCreate(nm::text) = Value::makeText(atoms().intern("A"));
    label->alignment = 11;
    label->font = 1;
    Element* back = element("back", 160, 60, 320, 120);
    back->definition->image = background.get();
    struct Box {
        int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
        void add(int x, int y) {
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
            ++count;
        }
    };
    // Counts only exact white and black, so any glyph drawn off whole pixels would blend into
    // other colours and change the counts and bounds.
    auto draw = [&](Box& white, Box& black) {
        rendererBeginFrame(renderer);
        setSceneAlphaAndBlackness(registry, scene, 1, 0);
        drawScene(drawer, registry, scene);
        std::vector<Uint8> rgb(320 * 120 * 3);
        ASSERT_EQ(SDL_RenderReadPixels(renderer.sdl, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), 320 * 3), 0);
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 320; ++x) {
                const Uint8* p = &rgb[(y * 320 + x) * 3];
                if (p[0] == 255 && p[1] == 255 && p[2] == 255) white.add(x, y);
                else if (p[0] == 0 && p[1] == 0 && p[2] == 0) black.add(x, y);
            }
    };
    Box white, black;
    draw(white, black);
    EXPECT_EQ(white.left, 110);
    EXPECT_EQ(white.top, 40);
    EXPECT_EQ(white.right, 117);
    EXPECT_EQ(white.bottom, 51);
    EXPECT_EQ(white.count, 8 * 12);
    EXPECT_EQ(black.count, 0);

    // The outline's four diagonal copies make a ring one pixel wide.
    label->flags |= kElementOutline;
    Box ringWhite, ring;
    draw(ringWhite, ring);
    // The white count is unchanged: the glyph is drawn over its outline.
    EXPECT_EQ(ringWhite.count, 8 * 12);
    EXPECT_EQ(ring.left, 109);
    EXPECT_EQ(ring.top, 39);
    EXPECT_EQ(ring.right, 118);
    EXPECT_EQ(ring.bottom, 52);
    // The ring spans 109 to 118 by 39 to 52, 10 × 14 = 140 pixels, minus the 96 of the glyph
    // leaves 44.
    EXPECT_EQ(ring.count, 10 * 14 - 8 * 12);
}

TEST_F(FontText, TextCommandsMeasureTheElementsText) {
    ScriptRuntime rt;
    ScriptObject* g = rt.createScriptObject(atoms().intern("game"), true);
    (void)g;
    // Commands are bound before the text commands are installed into them.
    bindCommands(rt);
    installTextCommands(registry, rt);
    Element* label = element("label", 160, 60, 300, 40);
    label->properties.getOrCreate(nm::text) = Value::makeText(atoms().intern("Lighthouse"));

    MFont* font = fonts.lookup(0);
    // Measured with the same font and arguments, so the command's result must match it exactly.
    const float expected = font->TextWidth("Lighthouse", 0, 1, EncodingUtf8);
    // The command writes its result into args[0], takes the element from args[1]; a count of 2
    // covers these two slots and it returns 1.
    Value args[3];
    args[1] = elementValue(label);
    ASSERT_NE(rt.commands[68].implementation, nullptr);
    EXPECT_EQ(rt.commands[68].implementation(rt, args, 2), 1u);
    EXPECT_FLOAT_EQ(static_cast<float>(args[0].number), expected);
    // With a count of 3 the third argument limits the measure to the first five characters.
    args[2] = Value::makeNumber(5);  // "Light"
    rt.commands[68].implementation(rt, args, 3);
    EXPECT_FLOAT_EQ(static_cast<float>(args[0].number), font->TextWidth("Light", 0, 1, EncodingUtf8));
    // Command 69 answers the font's line height for the same element.
    rt.commands[69].implementation(rt, args, 2);
    EXPECT_FLOAT_EQ(static_cast<float>(args[0].number), static_cast<float>(font->LineHeight()));
    // Global font scaling applies to the measure.
    drawer.settings.globalFontScaling = 2;
    rt.commands[68].implementation(rt, args, 2);
    EXPECT_FLOAT_EQ(static_cast<float>(args[0].number), 2 * expected);
}

TEST_F(FontText, KeyboardCommandsStartTextInput) {
    ScriptRuntime rt;
    ScriptObject* g = rt.createScriptObject(atoms().intern("game"), true);
    bindCommands(rt);
    installTextCommands(registry, rt);
    // Looks the name up among the game object's function variables; a missing variable or one that
    // is not a function yields nullptr.
    auto native = [&](const char* name) {
        Variable* v = rt.findVariable(g, PrefixFunction, atoms().intern(name));
        FunctionRecord* f = v ? objectOfKind<FunctionRecord>(*v->slot, KindFunction) : nullptr;
        return f ? f->native : nullptr;
    };
    ASSERT_NE(native("show_ios_keyboard"), nullptr);
    Element* field = element("field", 160, 60, 100, 20);
    // Stopped first, so the check after show proves that show started text input.
    SDL_StopTextInput();
    Value args[1] = {elementValue(field)};
    native("show_ios_keyboard")(rt, args, 1);
    EXPECT_TRUE(SDL_IsTextInputActive());
    // Without a screen keyboard, input stays on: typed characters still count.
    ASSERT_FALSE(SDL_HasScreenKeyboardSupport());
    // Called with no arguments; the expectation after it holds only without screen keyboard
    // support, which the assertion above requires.
    native("hide_ios_keyboard")(rt, args, 0);
    EXPECT_TRUE(SDL_IsTextInputActive());
}

}  // namespace
