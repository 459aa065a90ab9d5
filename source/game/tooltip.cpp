// The tooltip next to the pointer: which text, its fade in and out, and
// drawing it over its stretched background with the characters appearing
// one after another.
#include <algorithm>
#include <cmath>

#include "core/assets/config.h"
#include "core/text/font.h"
#include "core/assets/image_asset.h"
#include "core/text/localization.h"
#include "core/base/numbers.h"
#include "core/display/renderer.h"
#include "core/base/utf8.h"
#include "game/pointer_internal.h"
#include "scene/element_properties.h"
#include "scene/font_text.h"
#include "script/names.h"
#include "script/values.h"

namespace mengine {

namespace {

// Fading out also scales alpha by fadeOut times this step.
constexpr float kFadeStep = 0.04f;  // 25 ticks from nothing to full
const SDL_Color kTooltipColour{199, 171, 138, 255};  // red 0.78, green 0.67, blue 0.54

// The element's tooltip: the localized tooltip_key and/or tooltip_text.
void elementTooltip(const PointerState& s, const Element& e, const LocalizationTable* localization,
                    std::string& out) {
    out.clear();
    const Atom* localized = nullptr;
    // The localized text is used only for a tooltip_key that is a text with an atom and when a
    // table is given; the table lookup itself may give null.
    if (const Value* key = e.property(nm::tooltip_key); key && key->isText() && key->atom && localization)
        localized = localization->text(key->atom);
    const Value* own = e.property(nm::tooltip_text);
    const Atom* text = own && own->isText() && own->atom && own->atom->length > 0 ? own->atom : nullptr;
    // Without a config, merging is on. When both texts exist, merging gives the localized text
    // followed by the element's own text; without merging, only the element's own text is used.
    const bool merge = !s.config || s.config->getBool("BuildMergeTextKeyAndText", true);
    if (localized && (!text || merge)) out.append(localized->view());
    if (text) out.append(text->view());
}

Element* tooltipBackground(const PointerState& s) {
    Scene* gui = s.registry ? s.registry->guiImages : nullptr;
    if (!gui) return nullptr;
    // The first element named hud_tooltip_back in the GUI images scene; null entries are skipped.
    for (Element* e : gui->elements)
        if (e && e->name == nm::hud_tooltip_back) return e;
    return nullptr;
}

void drawBackground(Renderer& renderer, const Element& back, float x0, float y0, float x1, float alpha) {
    const MImageAsset* image = elementImage(back);
    if (!image) return;
    // For an atlas region, the texture coordinates come from the page size and the region's
    // offset; a standalone image spans 0 to 1.
    const MImageAsset& page = image->atlasPage ? *image->atlasPage : *image;
    if (!page.image.texture || page.image.width <= 0 || page.image.height <= 0) return;
    const float pw = static_cast<float>(page.image.width), ph = static_cast<float>(page.image.height);
    const float rx = image->atlasPage ? static_cast<float>(image->regionX) : 0.0f;
    const float ry = image->atlasPage ? static_cast<float>(image->regionY) : 0.0f;
    const float iw = static_cast<float>(image->width()), ih = static_cast<float>(image->height());
    // A 100x20 region at (64,32) on a 256x128 page gives u from 0.25 to 0.640625 and v from 0.25
    // to 0.40625.
    const float u0 = rx / pw, v0 = ry / ph, u1 = (rx + iw) / pw, v1 = (ry + ih) / ph;
    // The height is the image's own; only the width stretches from x0 to x1.
    const float y1 = y0 + ih;
    const float quad[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    const float uv[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
    const SDL_Color colour{255, 255, 255, static_cast<Uint8>(roundToInt(std::clamp(alpha, 0.0f, 1.0f) * 255))};
    rendererDrawQuad(renderer, page.image.texture, quad, uv, colour, BlendAlpha);
}

}  // namespace

void updateTooltip(PointerState& s, const LocalizationTable* localization) {
    TooltipState& t = s.tooltip;
    std::string text;
    // While an element is carried, the item tooltip hook is not asked.
    const bool elementCarried = s.take.takenObject.kind() == KindElement;
    bool fromItem = !elementCarried && s.hooks.itemTooltip && s.hooks.itemTooltip(text);
    if (!fromItem) {
        const PointerInput& in = s.input;
        // The targets are tried in priority order; the first one with an element supplies the
        // text, even when that text is empty.
        const PointerTarget* targets[] = {&in.useTarget, &in.invalidUseTarget, &in.clickTarget, &in.lookTarget};
        for (const PointerTarget* target : targets) {
            if (!target->element) continue;
            elementTooltip(s, *target->element, localization, text);
            break;
        }
    }
    // The text is cut on a UTF-8 character boundary, so no partial sequence is kept.
    cutAtUtf8Character(text, kTooltipMaxBytes);
    if (!text.empty()) {
        // A new or changed text restarts the fade-in and cancels any fade-out; the same text keeps
        // counting up.
        if (!t.visible || text != t.text) {
            t.text = text;
            t.fadeIn = 0;
            t.fadeOut = 0;
        }
        t.visible = true;
    } else if (t.visible) {
        // t.text is kept, so drawTooltip can still draw it while it fades out.
        t.fadeOut = kTooltipFadeOutTicks;
        t.visible = false;
    }
    if (t.fadeIn < INT32_MAX) ++t.fadeIn;
    if (t.fadeOut > 0) --t.fadeOut;
}

void hideTooltip(PointerState& s) {
    s.tooltip.visible = false;
    // Hides at once, without a fade-out; the cleared text makes drawTooltip return early.
    s.tooltip.fadeOut = 0;
    s.tooltip.text.clear();
}

MFont* tooltipFont(const PointerState& s, const FontTable& fonts) {
    const int fontIndex = s.config ? s.config->getInt(nm::hud_tooltip_font, 0) : 0;
    // A negative index means no font; the lookup may also give null.
    return fontIndex < 0 ? nullptr : fonts.lookup(fontIndex);
}

void drawTooltipBox(const PointerState& s, Renderer& renderer, MFont& font, const std::string& text, float x, float y,
                    float alpha, int revealTicks) {
    const float textWidth = font.TextWidth(text, 0, 1, EncodingUtf8);
    const CameraTransform* savedCamera = renderer.camera;
    // With no camera, the box is drawn in screen coordinates; the camera is restored after the
    // flush.
    renderer.camera = nullptr;
    if (const Element* back = tooltipBackground(s)) drawBackground(renderer, *back, x - 2, y - 5, x + textWidth + 6, alpha);
    // Characters appear one after another.
    const size_t length = utf8CharacterCount(text);
    // About ticks times max(length, 10) / 50 characters are shown, so any text is complete after
    // 50 ticks. A 30-character text shows 0.6 more characters per tick, and a 5-character one
    // shows all five by tick 25.
    const double shown = static_cast<double>(revealTicks) * static_cast<double>(std::max<size_t>(length, 10)) / 50.0;
    // Clamped before the cast so that a long fade-in cannot overflow int.
    const int maxCharacters = static_cast<int>(std::min<double>(shown, INT32_MAX));
    SDL_Color colour = kTooltipColour;
    colour.a = static_cast<Uint8>(roundToInt(std::clamp(alpha, 0.0f, 1.0f) * 255));
    font.SetColor(colour);
    font.DrawText(rendererGlyphSink(renderer), text, x, y, 0, 1, 1, EncodingUtf8, maxCharacters);
    rendererFlush(renderer);
    renderer.camera = savedCamera;
}

void drawTooltip(PointerState& s, Renderer& renderer, const FontTable& fonts, const PointerFrame& frame) {
    const TooltipState& t = s.tooltip;
    // No pointer, no tooltip.
    if (frame.paused || !s.chosenPointer || t.text.empty() || !(t.visible || t.fadeOut > 0)) return;
    MFont* font = tooltipFont(s, fonts);
    if (!font) return;
    const float offsetX = s.config ? static_cast<float>(s.config->getFloat(nm::tooltip_x, 40)) : 40.0f;
    const float offsetY = s.config ? static_cast<float>(s.config->getFloat(nm::tooltip_y, 20)) : 20.0f;
    float alpha = std::min(1.0f, t.fadeIn * kFadeStep);
    // With fadeIn at 30 and fadeOut at 10, alpha is 1.0 × 0.4 = 0.4.
    if (!t.visible) alpha *= t.fadeOut * kFadeStep;
    const float textWidth = font->TextWidth(t.text, 0, 1, EncodingUtf8);
    const float lineHeight = static_cast<float>(font->LineHeight());
    // The screen size falls back to 640x480 without a registry.
    const float w = s.registry ? s.registry->screenWidth : 640, h = s.registry ? s.registry->screenHeight : 480;
    float x = static_cast<float>(roundToInt(s.input.x + offsetX));
    float y = static_cast<float>(roundToInt(s.input.y + offsetY));
    // Keeps the text plus 6 pixels on screen; text wider than the screen is pinned to x = 0.
    x = std::max(0.0f, std::min(x, w - textWidth - 6));
    y = std::max(0.0f, std::min(y, h - lineHeight - 6));
    drawTooltipBox(s, renderer, *font, t.text, x, y, alpha, t.fadeIn);
}

}  // namespace mengine
