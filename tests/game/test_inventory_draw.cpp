// What drawing a bar hands to its sink: per item the reflection, glow and
// picture of its count picture, the close-up marker and the caption, with
// the alpha of visibility, presence, wobble and the bar.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "core/text/font.h"
#include "core/assets/image_asset.h"
#include "core/display/renderer.h"
#include "core/files/resource.h"
#include "core/display/viewport.h"
#include "core/particles/particle_system.h"
#include "game/inventory_fixture.h"
#include "scene/particles.h"
#include "support/test_support.h"

using namespace mengine;
using namespace inventory_test;

namespace {

class InventoryDrawTest : public InventoryFixture {
protected:
    void SetUp() override {
        if (!testing_support::haveProgram("convert")) GTEST_SKIP() << "ImageMagick convert is missing";
        load("BuildTexturesExt=png\n", {{"data/_interface/inventory/_inventory.sxcfg", "item_key=2,1,10\n"}});
        const std::string inventory = game.game.path() + "/data/_interface/inventory/";
        const std::string gui = game.game.path() + "/data/_interface/gui_images/";
        picture(inventory + "item_key.png", 20, 10);
        picture(inventory + "item_key_r.png", 22, 12);
        picture(inventory + "item_key_g.png", 24, 14);
        picture(inventory + "item_key_01.png", 26, 16);
        picture(gui + "active.png", 8, 8);
        picture(gui + "inactive.png", 6, 6);
        Element* key = addItem("item_key");
        key->definition->image = assets.getImage("data/_interface/inventory/item_key.png", true, true);
        addItem("plain");
        add("hud_item_active", *registry().guiImages)->definition->image =
            assets.getImage("data/_interface/gui_images/active.png", true, true);
        add("hud_item_inactive", *registry().guiImages)->definition->image =
            assets.getImage("data/_interface/gui_images/inactive.png", true, true);
        build();
        assets.applyPendingChanges();
        sink.image = [this](const InventoryImageDraw& d) {
            char line[160];
            const std::string& path = d.image->path();
            std::snprintf(line, sizeof line, "%s %.0f,%.0f %.1fx%.1f %.2f,%.2f a%.2f",
                          path.substr(path.rfind('/') + 1).c_str(), d.x, d.y, d.width, d.height, d.pivotX,
                          d.pivotY, d.alpha);
            drawn.push_back(line);
        };
        sink.caption = [this](const InventoryItem&, const std::string& text, float x, float y, float alpha) {
            char line[160];
            std::snprintf(line, sizeof line, "caption '%s' %.0f,%.0f a%.2f", text.c_str(), x, y, alpha);
            drawn.push_back(line);
        };
    }

    void picture(const std::string& path, int w, int h) {
        auto r = testing_support::runCommand("convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                                             " xc:blue " + testing_support::shellQuote(path));
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }

    InventoryDrawSink sink;
    std::vector<std::string> drawn;
};

TEST_F(InventoryDrawTest, LayersMarkerAndAlpha) {
    InventoryItem& key = item("item_key");
    key.total = 3;
    changeItem(inv, key, 1, 0, -1);
    changeItem(inv, item("plain"), 1, 0, -1);  // no pictures: nothing drawn
    layoutInventory(inv, ctx);
    key.presence = 0.5f;
    drawInventory(inv, 0.8f, sink);
    // Count picture 1 has its own picture; glow and reflection fall back to
    // picture 0. The marker is the inactive one (no plus flag).
    const std::vector<std::string> want = {
        "item_key_r.png 60,460 22.0x12.0 0.50,0.50 a0.40",
        "item_key_g.png 40,440 24.0x14.0 0.50,0.50 a0.40",
        "item_key_01.png 40,440 26.0x16.0 0.50,0.50 a0.40",
        "inactive.png 40,440 6.0x6.0 0.50,0.50 a0.40",
    };
    EXPECT_EQ(drawn, want);

    // Half a slot out of view: the fade of the edge; hover grows the
    // picture and the marker; the plus flag swaps the marker.
    drawn.clear();
    inv.bars[0].scrollPosition = 0.25f;
    inv.bars[0].scrollTarget = 0;
    layoutInventory(inv, ctx);
    key.presence = 1;
    key.hoverLevel = 0.5f;
    key.plus = true;
    drawInventory(inv, 1, sink);
    const std::vector<std::string> half = {
        "item_key_r.png 40,460 25.3x13.8 0.50,0.50 a0.50",
        "item_key_g.png 20,440 27.6x16.1 0.50,0.50 a0.50",
        "item_key_01.png 20,440 29.9x18.4 0.50,0.50 a0.50",
        "active.png 20,440 9.2x9.2 0.50,0.50 a0.50",
    };
    EXPECT_EQ(drawn, half);
}

TEST_F(InventoryDrawTest, CarriedAndCaptions) {
    InventoryItem& key = item("item_key");
    key.total = 3;
    changeItem(inv, key, 2, 0, -1);
    layoutInventory(inv, ctx);
    key.presence = 1;
    key.tooltipDuration = 200;
    key.tooltipTimer = 10;
    run("set ^item_key.tooltip_text \"Key\"");
    drawInventory(inv, 1, sink);
    ASSERT_EQ(drawn.size(), 5u);
    // Count picture 2 has no picture of its own: picture 0.
    EXPECT_EQ(drawn[2], "item_key.png 40,440 20.0x10.0 0.50,0.50 a1.00");
    EXPECT_EQ(drawn[4], "caption 'Key' 70,458 a0.40");
    // The pointer draws the carried item with its count picture.
    EXPECT_EQ(carriedItemImage(key)->path(), "data/_interface/inventory/item_key.png");
    key.count = 1;
    EXPECT_EQ(carriedItemImage(key)->path(), "data/_interface/inventory/item_key_01.png");
    key.tooltipTimer = 0;
    // Carried: presence 0, nothing in the bar.
    inv.hooks.carried = [&] { return itemValue(&key); };
    updateInventoryPresence(inv, ctx);
    drawn.clear();
    drawInventory(inv, 1, sink);
    EXPECT_TRUE(drawn.empty());
}

// Hover sparkles: the item's two emitters start when its particles turn on,
// follow the item, are drawn behind and in front of its picture with its
// alpha, stop emitting when the particles turn off and are let go once
// their last particle has died.
TEST_F(InventoryDrawTest, HoverSparklesFollowTheItemAndFrameItsPicture) {
    MParticleSystemAsset system{"data/_interface/particles/sparkle.particles", &assets};
    system.loadFromText("E 100\nL 0.1\n");  // one particle a tick, each living 10 ticks
    Element* back = add("ps_back", *registry().inventory);
    Element* front = add("ps_front", *registry().inventory);
    for (Element* e : {back, front}) {
        e->definition->particleSystem = &system;
        e->definition->kindBits |= kKindParticles;
    }
    InventoryItem& key = item("item_key");
    key.hoverPs = back;
    key.hoverFrontPs = front;
    changeItem(inv, key, 1, 0, -1);
    layoutInventory(inv, ctx);
    key.presence = 1;
    installInventoryParticles(inv);
    setGlobal("hover_inventory_ps_on_hovered_item", 1);
    inv.visibility = InventoryShown;
    inv.hovered = &key;
    key.hoverLevel = 1;
    updateInventoryPlus(inv, ctx);
    ASSERT_TRUE(key.hoverParticlesOn);
    ParticleEmitter* behind = key.hoverEmitters[0];
    ParticleEmitter* inFront = key.hoverEmitters[1];
    ASSERT_NE(behind, nullptr);
    ASSERT_NE(inFront, nullptr);
    for (int i = 0; i < 5; ++i) advanceInventoryParticles(inv);
    EXPECT_EQ(behind->particles.size(), 5u);
    EXPECT_EQ(inFront->particles.size(), 5u);
    key.x += 30;
    advanceInventoryParticles(inv);
    EXPECT_FLOAT_EQ(behind->x, key.x);
    EXPECT_FLOAT_EQ(inFront->y, key.y);

    sink.particles = [&](const ParticleEmitter& em, float alpha) {
        char line[80];
        std::snprintf(line, sizeof line, "%s a%.2f", &em == behind ? "sparkles behind" : "sparkles in front", alpha);
        drawn.push_back(line);
    };
    key.presence = 0.5f;
    drawInventory(inv, 1, sink);
    ASSERT_EQ(drawn.size(), 6u);
    EXPECT_EQ(drawn[0], "sparkles behind a0.50");
    EXPECT_EQ(drawn[3].substr(0, 16), "item_key_01.png ");
    EXPECT_EQ(drawn[4], "sparkles in front a0.50");

    // Off: no new particles; the emitters go with the last one.
    inv.hovered = nullptr;
    updateInventoryPlus(inv, ctx);
    EXPECT_FALSE(key.hoverParticlesOn);
    size_t live = behind->particles.size();
    for (int i = 0; i < 10 && key.hoverEmitters[0]; ++i) {
        advanceInventoryParticles(inv);
        if (!key.hoverEmitters[0]) break;
        EXPECT_LE(key.hoverEmitters[0]->particles.size(), live);
        live = key.hoverEmitters[0]->particles.size();
    }
    EXPECT_EQ(key.hoverEmitters[0], nullptr);
    EXPECT_EQ(key.hoverEmitters[1], nullptr);
    // On again: fresh emitters.
    inv.hovered = &key;
    updateInventoryPlus(inv, ctx);
    ASSERT_NE(key.hoverEmitters[0], nullptr);
    advanceInventoryParticles(inv);
    EXPECT_EQ(key.hoverEmitters[0]->particles.size(), 1u);
    for (ParticleEmitter*& em : key.hoverEmitters) releaseEmitter(registry(), em);
    for (Element* e : {back, front}) e->definition->particleSystem = nullptr;
}

}  // namespace

namespace {

class InventoryCounterTest : public InventoryFixture {
protected:
    void SetUp() override {
        const std::string data = testing_support::sourceDir() + "/tests/data/fonts/";
        Files files;
        for (const char* name : {"font_0.font", "_font_0_0.png"})
            files.push_back({"data/_interface/fonts/" + std::string(name), testing_support::readFile(data + name)});
        load("", files);
        loadFonts(fonts, &assets, "png");
        ASSERT_NE(fonts.lookup(0), nullptr);
        inv.fonts = &fonts;
        addItem("a");
        build();
        sink.glyph = [this](const GlyphQuad& q) {
            // The text pass is white; the outline passes before it are black.
            if (q.colour.r == 255) text += static_cast<char>(q.code);
            else ++outlineGlyphs;
            alpha = q.colour.a;
        };
    }
    std::string counter() {
        text.clear();
        outlineGlyphs = 0;
        layoutInventory(inv, ctx);
        drawInventory(inv, 1, sink);
        return text;
    }

    FontTable fonts;
    InventoryDrawSink sink;
    std::string text;
    int outlineGlyphs = 0;
    int alpha = 0;
};

TEST_F(InventoryCounterTest, CounterTexts) {
    InventoryItem& a = item("a");
    a.total = 5;
    changeItem(inv, a, 3, 1, -1);
    a.presence = 1;
    EXPECT_EQ(counter(), "3/4");
    EXPECT_EQ(outlineGlyphs, 4 * 3);
    EXPECT_EQ(alpha, 255);
    a.inFlight = 1;  // a piece still flying is not counted yet
    EXPECT_EQ(counter(), "2/4");
    a.inFlight = 0;
    run("set ^a.item_count_x 1");
    EXPECT_EQ(counter(), "x3");
    run("set ^a.count_text \"many\"");
    EXPECT_EQ(counter(), "many");
    run("set ^a.count_text 7");
    EXPECT_EQ(counter(), "7");
    // One piece left to hold: no counter; a negative font: none at all.
    run("set ^a.count_text 0\nset ^a.item_count_x 0");
    a.properties.entries.clear();
    a.total = 2;
    changeItem(inv, a, 0, 0, -1);
    EXPECT_EQ(counter(), "");
    a.total = 5;
    inv.settings.font = -1;
    EXPECT_EQ(counter(), "");
}

}  // namespace

namespace {

// The renderer's sink under SDL's software renderer (dummy video driver).
class InventoryRendererSinkTest : public testing::Test {
protected:
    void SetUp() override {
        if (!testing_support::haveProgram("convert")) GTEST_SKIP() << "ImageMagick convert is missing";
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("inventory", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        ASSERT_TRUE(rendererCreate(renderer, window, true));
        rendererSetViewport(renderer, computeViewport(640, 480, 640, 480, 0), 640, 480);
        setTextureRenderer(renderer.sdl);
        resources().unmountAll();
        resources().setGameFolder(game.path());
        testing_support::writeFile(game / "data/halves.png", "");
        auto made = testing_support::runCommand("convert -size 10x10 xc:red xc:blue +append " +
                                                testing_support::shellQuote(game / "data/halves.png"));
        ASSERT_EQ(made.exitCode, 0) << made.output;
        image = std::make_unique<MImageAsset>("data/halves.png");
        ASSERT_TRUE(image->load());
    }
    void TearDown() override {
        image.reset();
        setTextureRenderer(nullptr);
        rendererDestroy(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        resources().unmountAll();
    }
    SDL_Color pixel(int x, int y) {
        Uint8 rgb[3] = {};
        SDL_Rect one{x, y, 1, 1};
        EXPECT_EQ(SDL_RenderReadPixels(renderer.sdl, &one, SDL_PIXELFORMAT_RGB24, rgb, 3), 0);
        return {rgb[0], rgb[1], rgb[2], 255};
    }

    testing_support::TempDir game;
    SDL_Window* window = nullptr;
    Renderer renderer;
    std::unique_ptr<MImageAsset> image;
};

TEST_F(InventoryRendererSinkTest, PicturesArePlacedByTheirPivotInScreenCoordinates) {
    rendererBeginFrame(renderer);
    InventoryDrawSink sink = rendererInventorySink(renderer);
    // A scene camera in effect is not applied to the bar.
    CameraTransform zoomed;
    zoomed.panX = 50;
    zoomed.zoomX = zoomed.zoomY = 2;
    renderer.camera = &zoomed;
    InventoryImageDraw d;
    d.image = image.get();
    d.x = 100;
    d.y = 100;
    d.width = 40;   // twice the picture
    d.height = 20;
    sink.image(d);
    d.x = 300;
    d.pivotX = d.pivotY = 0;
    d.alpha = 0.5f;
    sink.image(d);
    rendererFlush(renderer);
    EXPECT_EQ(renderer.camera, &zoomed);
    auto is = [](SDL_Color c, int r, int g, int b) {
        return std::abs(c.r - r) <= 3 && std::abs(c.g - g) <= 3 && std::abs(c.b - b) <= 3;
    };
    EXPECT_TRUE(is(pixel(85, 100), 255, 0, 0));
    EXPECT_TRUE(is(pixel(115, 100), 0, 0, 255));
    EXPECT_TRUE(is(pixel(77, 100), 0, 0, 0));
    EXPECT_TRUE(is(pixel(123, 100), 0, 0, 0));
    EXPECT_TRUE(is(pixel(100, 88), 0, 0, 0));
    // Pivot 0, 0: the picture starts at the point; half alpha over black.
    EXPECT_TRUE(is(pixel(305, 105), 128, 0, 0));
    EXPECT_TRUE(is(pixel(335, 115), 0, 0, 128));
    EXPECT_TRUE(is(pixel(295, 105), 0, 0, 0));
}

}  // namespace
