// Drawing the bars: each item's reflection, glow and picture, the marker of
// items with a close-up scene, the picked-item caption and the counter.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/text/font.h"
#include "core/assets/image_asset.h"
#include "core/display/renderer.h"
#include "game/inventory.h"
#include "game/inventory_internal.h"
#include "scene/font_text.h"
#include "scene/particles.h"
#include "script/names.h"

namespace mengine {

namespace {

// Used only to set function-local statics, so each key text is interned once, on first call.
Atom* permanent(const char* text) { return atoms().internPermanent(text); }

// Builds one draw record whose size is the image's pixel size times scale, so a 64x32 picture at
// scale 1.5 is sent as 96x48. The pivot fractions pass through unchanged for the sink to place the
// picture. Nothing is sent for a missing image, a sink without an image callback, or an alpha of
// zero or below.
void drawImage(const InventoryDrawSink& sink, const MImageAsset* image, float x, float y, float scale, float pivotX,
               float pivotY, float alpha) {
    if (!image || !sink.image || alpha <= 0) return;
    InventoryImageDraw d;
    d.image = image;
    d.x = x;
    d.y = y;
    d.width = static_cast<float>(image->width()) * scale;
    d.height = static_cast<float>(image->height()) * scale;
    d.pivotX = pivotX;
    d.pivotY = pivotY;
    d.alpha = alpha;
    sink.image(d);
}

// The marker picture: the item's own texture property, else the shared one.
const MImageAsset* markerImage(const Inventory& inv, const InventoryItem& marked) {
    static Atom* const activeTexture = permanent("active_texture");
    static Atom* const inactiveTexture = permanent("inactive_texture");
    // The marker counts as active only when the item has plus set and the global variable named by
    // nm::q_custom_plus_indication is either absent or at least 0.5. A value of 0 there therefore
    // gives every marked item the inactive picture.
    const Value cpi = globalValue(inv, nm::q_custom_plus_indication);
    const bool active = marked.plus && (cpi.isEmpty() || numberOr(cpi, 0) >= 0.5);
    const Value* own = marked.properties.find(active ? activeTexture : inactiveTexture);
    // An item property holding an element overrides the shared marker from the gui images scene. A
    // property whose value yields no element falls back to the shared marker too.
    const Element* e = own ? elementOf(*own) : nullptr;
    if (!e) e = active ? inv.activeMarker : inv.inactiveMarker;
    // With no element or no definition there is no picture, and drawImage then skips the marker.
    return e && e->definition ? e->definition->image : nullptr;
}

// Fills out with the counter caption and leaves it empty when no counter should show. A non-empty
// count_text property wins and is printed through the script runtime; without a runtime the
// caption stays empty. Otherwise at least two pieces must remain. With total 5 and 2 used, 3
// remain. If item_count_x is above 0.5 the caption is "x" plus shownCount, otherwise it is "2/3"
// when shownCount is 2.
void counterText(const Inventory& inv, const InventoryItem& item, std::string& out) {
    static Atom* const countText = permanent("count_text");
    static Atom* const countX = permanent("item_count_x");
    out.clear();
    if (const Value* t = item.properties.find(countText); t && !t->isEmpty()) {
        if (inv.rt) out = printValue(*inv.rt, *t);
        return;
    }
    if (item.total - item.usedCount < 2) return;
    char buffer[48];
    const Value* x = item.properties.find(countX);
    if (x && numberOr(*x, 0) > 0.5) std::snprintf(buffer, sizeof buffer, "x%d", item.shownCount());
    else std::snprintf(buffer, sizeof buffer, "%d/%d", item.shownCount(), item.total - item.usedCount);
    out = buffer;
}

// Clamps alpha into 0..1 and rounds to 0..255. For example 0.5 gives 127.5, which lround turns
// into 128.
uint8_t byteOf(float alpha) { return static_cast<uint8_t>(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255)); }

}  // namespace

// Draws the bar's items in list order, each in layers so later ones cover earlier ones: back hover
// emitter, reflection at the settings offset, glow, the picture itself, front hover emitter, scene
// marker, caption, then counter.
void drawInventoryBar(Inventory& inv, const InventoryBar& bar, float barAlpha, const InventoryDrawSink& sink) {
    const InventorySettings& s = inv.settings;
    const InventoryItem* carried = itemOf(carriedValue(inv));
    // A missing font table or a negative font index only disables the counters; the pictures still
    // draw.
    MFont* font = inv.fonts && s.font >= 0 ? inv.fonts->lookup(s.font) : nullptr;
    std::string text;
    for (const InventoryItem* item : bar.items) {
        float wobbleAlpha = 1, wobbleScale = 1;
        itemWobble(inv, bar, *item, wobbleAlpha, wobbleScale);
        // The final opacity multiplies bar visibility, presence, the bar's fade and the wobble,
        // e.g. 0.5 * 1 * 0.8 * 1 = 0.4. An item at zero skips every layer, caption and counter
        // included.
        const float alpha = item->visibilityInBar * item->presence * barAlpha * wobbleAlpha;
        if (alpha <= 0) continue;
        // Hover enlarges the picture: hoverLevel 1 with upscaleSize 0.3 draws at 1.3 times the
        // wobble scale.
        const float scale = wobbleScale * (1 + item->hoverLevel * s.upscaleSize);
        // The carried item is drawn from its taken version.
        const InventoryVersion& version = currentVersion(*item, item == carried);
        // The count selects the picture row, clamped into the rows a version keeps. versionImage
        // falls back to row 0 when that row has no picture.
        const int c = std::clamp(item->shownCount(), 0, kCountPictures - 1);
        if (item->hoverEmitters[0] && sink.particles) sink.particles(*item->hoverEmitters[0], alpha);
        drawImage(sink, versionImage(version, c, ImageReflection), item->x + s.reflectionOffsetX,
                  item->y + s.reflectionOffsetY, scale, s.reflectionPivotX, s.reflectionPivotY, alpha);
        drawImage(sink, versionImage(version, c, ImageGlow), item->x, item->y, scale, s.itemPivotX, s.itemPivotY,
                  alpha);
        drawImage(sink, versionImage(version, c, ImageNormal), item->x, item->y, scale, s.itemPivotX, s.itemPivotY,
                  alpha);
        if (item->hoverEmitters[1] && sink.particles) sink.particles(*item->hoverEmitters[1], alpha);

        // A replaced item is marked using its replacement's scene and texture properties, but at
        // the old item's place.
        const InventoryItem* marked = item->replacement ? item->replacement : item;
        // The marker ignores the wobble and grows only with hover, by plusUpscaleSize, centred on
        // the item.
        if (marked->itemScene)
            drawImage(sink, markerImage(inv, *marked), item->x, item->y, 1 + item->hoverLevel * s.plusUpscaleSize,
                      0.5f, 0.5f, alpha);

        // The caption shows while the timer is in 1..duration and fades in and out over 25 ticks
        // each, at 0.04 per tick. With duration 100, timer 10 gives 0.4 from the fade-in and timer
        // 90 gives 0.4 from the fade-out. The caption's opacity uses only the bar's fade, not the
        // item's alpha.
        if (item->tooltipTimer > 0 && item->tooltipTimer <= item->tooltipDuration && sink.caption) {
            const float in = std::min(1.0f, item->tooltipTimer * 0.04f);
            const float out = std::min(1.0f, (item->tooltipDuration - item->tooltipTimer) * 0.04f);
            sink.caption(*item, itemDisplayName(inv, *item), item->x + 30, item->y + 18,
                         std::min(in, out) * barAlpha);
        }

        if (!font || !sink.glyph) continue;
        counterText(inv, *item, text);
        if (text.empty()) continue;
        TextBoxRequest request;
        // Rounded so the counter text sits on whole pixels.
        request.x = static_cast<float>(std::lround(item->x + s.counterX));
        request.y = static_cast<float>(std::lround(item->y + s.counterY));
        // White text with a black outline, both taking the item's alpha.
        request.colour = SDL_Color{255, 255, 255, byteOf(alpha)};
        request.outline = SDL_Color{0, 0, 0, byteOf(alpha)};
        drawTextInBox(*font, text, request, sink.glyph);
    }
}

void drawInventory(Inventory& inv, float alpha, const InventoryDrawSink& sink) {
    // Bars are drawn in order, so a later bar covers an earlier one where they overlap.
    for (const InventoryBar& bar : inv.bars) drawInventoryBar(inv, bar, alpha, sink);
}

void drawCarriedItemPicture(const InventoryItem& item, float x, float y, float scale, const InventoryDrawSink& sink) {
    // Centred on the given point at full opacity, using the taken version and the item's count.
    drawImage(sink, carriedItemImage(item), x, y, scale, 0.5f, 0.5f, 1);
}

// The callbacks capture the renderer by pointer, so the returned sink must not outlive it.
InventoryDrawSink rendererInventorySink(Renderer& renderer) {
    InventoryDrawSink sink;
    Renderer* r = &renderer;
    sink.image = [r](const InventoryImageDraw& d) {
        // A picture packed on an atlas page draws its sub-rectangle of the page texture; a
        // standalone picture uses its whole texture.
        const MImageAsset& page = d.image->atlasPage ? *d.image->atlasPage : *d.image;
        // A page without a texture or with zero size draws nothing, which also keeps the uv
        // divisions below away from zero.
        if (!page.image.texture || page.image.width <= 0 || page.image.height <= 0) return;
        const float pw = static_cast<float>(page.image.width), ph = static_cast<float>(page.image.height);
        const float left = d.image->atlasPage ? static_cast<float>(d.image->regionX) : 0.0f;
        const float top = d.image->atlasPage ? static_cast<float>(d.image->regionY) : 0.0f;
        const float right = left + static_cast<float>(d.image->width());
        const float bottom = top + static_cast<float>(d.image->height());
        // The pivot is a fraction of the drawn size: pivot 0.5 on a 96-wide picture at x 200 puts
        // the left edge at 152.
        const float x0 = d.x - d.pivotX * d.width, y0 = d.y - d.pivotY * d.height;
        const float x1 = x0 + d.width, y1 = y0 + d.height;
        const float positions[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
        // Texture coordinates are normalised to the page, so a region starting at 64 on a 256-wide
        // page begins at 0.25.
        const float uv[8] = {left / pw, top / ph, right / pw, top / ph, right / pw, bottom / ph, left / pw, bottom / ph};
        // The camera is cleared only for this quad and restored afterwards, so later scene drawing
        // keeps its camera.
        const CameraTransform* saved = r->camera;
        r->camera = nullptr;  // items sit in screen coordinates
        rendererDrawQuad(*r, page.image.texture, positions, uv, SDL_Color{255, 255, 255, byteOf(d.alpha)},
                         d.image->blend);
        r->camera = saved;
    };
    sink.glyph = rendererGlyphSink(renderer);
    sink.particles = [r](const ParticleEmitter& emitter, float alpha) {
        const CameraTransform* saved = r->camera;
        r->camera = nullptr;  // the emitters follow the items on screen
        drawEmitter(*r, emitter, alpha);
        r->camera = saved;
    };
    return sink;
}

}  // namespace mengine
