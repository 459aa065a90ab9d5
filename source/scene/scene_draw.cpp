#include "scene/scene_draw.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/base/angle_tables.h"
#include "core/assets/image_asset.h"
#include "core/text/localization.h"
#include "core/base/numbers.h"
#include "core/assets/sprite_frame.h"
#include "scene/element_properties.h"
#include "scene/hit_test.h"
#include "scene/scene_camera.h"
#include "script/names.h"
#include "script/script_api.h"
#include "script/values.h"

namespace mengine {

namespace {

// Longest element text drawn, in bytes.
constexpr size_t kMaxElementTextBytes = 1 << 20;

Atom* clippingName() {
    static Atom* const name = atoms().internPermanent("clipping");
    return name;
}

// Videos with "_va_" or "_va." in their file name carry their alpha in a
// stacked half and may show what lies behind them.
bool isStackedAlphaVideo(const MAsset& video) {
    std::string_view path = video.path();
    const size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    return path.find("_va_") != std::string_view::npos || path.find("_va.") != std::string_view::npos;
}

bool showsEngineImage(const SceneRegistry& registry, const Element& e) {
    // Null solids are skipped. An element matches when it is the black or white element itself or
    // shows the same image.
    const Element* solids[2] = {registry.blackElement, registry.whiteElement};
    const MImageAsset* image = elementImage(e);
    for (const Element* solid : solids) {
        if (!solid) continue;
        if (solid == &e) return true;
        if (image && image == elementImage(*solid)) return true;
    }
    return false;
}

float numberProperty(const Element& e, const Atom* name) {
    const Value* v = e.property(name);
    // A missing property gives 0, and other values go through numberOr0.
    return v ? static_cast<float>(numberOr0(*v)) : 0.0f;
}

// The fraction is clamped to 0..1 before scaling; 0.2 gives 51.
Uint8 channel(float fraction) { return static_cast<Uint8>(roundToInt(std::clamp(fraction, 0.0f, 1.0f) * 255.0f)); }

// The clip element's quad is shifted by e's crop offsets, mapped through the camera, and reduced
// to its axis-aligned bounding box, so a rotated clip becomes a larger upright rectangle.
void setClip(SceneDrawer& drawer, SceneRegistry& registry, const Element& e, const Element& clip) {
    float q[8];
    elementQuad(clip, q);
    const float shiftX = numberProperty(e, nm::crop_offset_x);
    const float shiftY = numberProperty(e, nm::crop_offset_y);
    float left = 0, top = 0, right = 0, bottom = 0;
    for (int i = 0; i < 4; ++i) {
        float x = q[2 * i] + shiftX, y = q[2 * i + 1] + shiftY;
        applyCamera(drawer.camera, registry.screenWidth, registry.screenHeight, x, y);
        left = i == 0 ? x : std::min(left, x);
        right = i == 0 ? x : std::max(right, x);
        top = i == 0 ? y : std::min(top, y);
        bottom = i == 0 ? y : std::max(bottom, y);
    }
    rendererSetClipRect(*drawer.renderer, left, top, right - left, bottom - top);
}

// A function in the element's Renderer property draws the element instead.
bool drawThroughScript(SceneRegistry& registry, Element& e, float drawAlpha) {
    const Value* v = e.property(nm::Renderer);
    FunctionRecord* function = v ? objectOfKind<FunctionRecord>(*v, KindFunction) : nullptr;
    if (!function || !function->body) return false;
    ScriptRuntime* rt = registry.runtime;
    // Without a runtime it still returns true, so an element with a script renderer is never drawn
    // the normal way.
    if (!rt) return true;
    callScript(*rt, {}, function, {Value::makeNumber(drawAlpha)});
    return true;
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }

// A 16-bit number of the element's name (or its hstretching_owner's), so
// that elements of one owner wave together and neighbours do not.
uint32_t waveNumber(const Element& e) {
    const Atom* name = e.name;
    if (const Value* owner = e.property(nm::hstretching_owner))
        if (const Element* o = elementOf(*owner)) name = o->name;
    if (!name) return 0;
    // The upper half of the hash is folded into the lower half and masked to 16 bits; an element
    // with no name gets 0.
    const uint32_t w = superFastHash(name->text, name->length);
    return (w ^ (w >> 16)) & 0xFFFF;
}

// Wave strips along x (alongX) or y: the quad cut into strips whose edges
// sway with the scene's tick counter.
void drawWaveStrips(Renderer& r, const Scene& scene, const Element& e, const float quad[8],
                    const PictureFrame& t, SDL_Color colour, bool alongX) {
    const ElementDefinition& d = *e.definition;
    const int n = alongX ? d.waveStripsX : d.waveStripsY;
    const double speed = alongX ? d.waveSpeedX : d.waveSpeedY;
    const double amplitude = alongX ? d.waveAmplitudeX : d.waveAmplitudeY;
    const bool pinFirst = d.kindBits & (alongX ? kWavePinFirstX : kWavePinFirstY);
    const bool pinLast = d.kindBits & (alongX ? kWavePinLastX : kWavePinLastY);
    // The scene's tick counter sets the phase, and 7 × waveNumber offsets each element so that
    // neighbours do not sway in step.
    const double base = static_cast<double>(e.scene ? e.scene->tickCounter : scene.tickCounter) + 7.0 * waveNumber(e);
    // The two edges the strips are measured along: top and bottom for x,
    // left and right for y.
    const float* a0 = &quad[0];                  // top-left
    const float* a1 = alongX ? &quad[2] : &quad[6];  // top-right or bottom-left
    const float* b0 = alongX ? &quad[6] : &quad[2];  // bottom-left or top-right
    const float* b1 = &quad[4];                  // bottom-right
    for (int g = 0; g < n; ++g) {
        // Each strip's start phase is 137 past the previous one, so strip g's end phase (q + 137)
        // equals strip g+1's start phase. Neighbouring strips therefore share edges with no gaps.
        // Example with n = 4: strip 1 spans about 0.25 to 0.5, shifted by amplitude × 0.001 × cos.
        const double q = g * 137.0 + base;
        float f0 = static_cast<float>(static_cast<double>(g) / n +
                                      tableCos(angleIndex(q * speed * 0.63)) * amplitude * 0.001);
        float f1 = static_cast<float>(static_cast<double>(g + 1) / n +
                                      tableCos(angleIndex((q + 137) * speed * 0.63)) * amplitude * 0.001);
        float t0 = std::clamp(static_cast<float>(static_cast<double>(g) / n +
                                                 tableSin(angleIndex(q * speed * 0.85)) * amplitude * 0.00026),
                              0.0f, 1.0f);
        float t1 = std::clamp(static_cast<float>(static_cast<double>(g + 1) / n +
                                                 tableSin(angleIndex((q + 137) * speed * 0.85)) * amplitude * 0.00026),
                              0.0f, 1.0f);
        // Texture coordinates always start at 0 and end at 1, while the outer positions are pinned
        // only when the kind bits ask for it.
        if (g == 0) {
            t0 = 0;
            if (pinFirst) f0 = 0;
        }
        if (g == n - 1) {
            t1 = 1;
            if (pinLast) f1 = 1;
        }
        const float p0x = lerp(a0[0], a1[0], f0), p0y = lerp(a0[1], a1[1], f0);
        const float p1x = lerp(a0[0], a1[0], f1), p1y = lerp(a0[1], a1[1], f1);
        const float p2x = lerp(b0[0], b1[0], f0), p2y = lerp(b0[1], b1[1], f0);
        const float p3x = lerp(b0[0], b1[0], f1), p3y = lerp(b0[1], b1[1], f1);
        float positions[8], uv[8];
        if (alongX) {
            // p0, p1 on the top edge; p2, p3 below them.
            const float pos[8] = {p0x, p0y, p1x, p1y, p3x, p3y, p2x, p2y};
            const float u0 = lerp(t.u0, t.u1, t0), u1 = lerp(t.u0, t.u1, t1);
            const float tex[8] = {u0, t.v0, u1, t.v0, u1, t.v1, u0, t.v1};
            std::copy(pos, pos + 8, positions);
            std::copy(tex, tex + 8, uv);
        } else {
            // p0, p1 down the left edge; p2, p3 down the right edge.
            const float pos[8] = {p0x, p0y, p2x, p2y, p3x, p3y, p1x, p1y};
            const float v0 = lerp(t.v0, t.v1, t0), v1 = lerp(t.v0, t.v1, t1);
            const float tex[8] = {t.u0, v0, t.u1, v0, t.u1, v1, t.u0, v1};
            std::copy(pos, pos + 8, positions);
            std::copy(tex, tex + 8, uv);
        }
        rendererDrawQuad(r, t.texture, positions, uv, colour, e.blendMode);
    }
}

struct Vec {
    float x = 0, y = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(Vec a, float k) { return {a.x * k, a.y * k}; }

// The unit vector of a difference; a difference of 0.001 or less stays.
Vec unit(Vec d) {
    // A length of 0.001 or less is returned unchanged to avoid dividing by almost zero.
    const float length = std::hypot(d.x, d.y);
    return length > 0.001f ? Vec{d.x / length, d.y / length} : d;
}

// The nine-cell stretch: corners keep their picture size (or follow the
// scale with |xstretch| 2 or more), edges stretch in one direction, the
// centre in both. Negative xstretch keeps the cells inside the quad;
// positive puts the quad in the centre cell and the border around it.
void drawNineCells(Renderer& r, const Element& e, const float quad[8], const PictureFrame& t, SDL_Color colour) {
    const Vec c0{quad[0], quad[1]}, c1{quad[2], quad[3]}, c2{quad[4], quad[5]}, c3{quad[6], quad[7]};
    const Vec e1 = unit(c1 - c0), e2 = unit(c2 - c1), e3 = unit(c3 - c2), e4 = unit(c0 - c3);
    const Vec top = c1 - c0, side = c3 - c0;
    // The border is a third of the image, capped at half the quad edge; an image 90 wide on a quad
    // 40 wide gives 20.
    const float textureH = std::min(t.imageWidth / 3, std::hypot(top.x, top.y) / 2);
    const float textureV = std::min(t.imageHeight / 3, std::hypot(side.x, side.y) / 2);
    const bool followScale = std::abs(static_cast<int>(e.xstretch)) >= 2;
    const float drawnH = followScale ? e.absSx * textureH : textureH;
    const float drawnV = followScale ? e.absSy * textureV : textureV;
    // e1 to e4 run clockwise along the edges, so the corners are offset along and across them.
    const Vec d1 = e1 * drawnH, d2 = e2 * drawnV, d3 = e3 * drawnH, d4 = e4 * drawnV;
    Vec p[4][4];
    // Both branches fill a 4×4 grid of points in row order from top to bottom; the nine cells are
    // the quads between neighbouring points.
    if (e.xstretch < 0) {
        const Vec rows[4][4] = {
            {c0, c0 + d1, c1 - d1, c1},
            {c0 - d4, c0 + d1 - d4, c1 - d1 - d4, c1 - d4},
            {c3 + d4, c3 + d1 + d4, c2 - d1 + d4, c2 + d4},
            {c3, c3 + d1, c2 - d1, c2},
        };
        std::copy(&rows[0][0], &rows[0][0] + 16, &p[0][0]);
    } else {
        const Vec rows[4][4] = {
            {c0 - d1 + d4, c0 + d4, c1 - d2, c1 + d1 - d2},
            {c0 - d1, c0, c1, c1 + d1},
            {c3 + d3, c3, c2, c2 - d3},
            {c3 + d3 - d4, c3 - d4, c2 + d2, c2 - d3 + d2},
        };
        std::copy(&rows[0][0], &rows[0][0] + 16, &p[0][0]);
    }
    // The border lines are in page coordinates so that atlas regions sample only their own area.
    const float us[4] = {t.left / t.pageWidth, (t.left + textureH) / t.pageWidth, (t.right - textureH) / t.pageWidth,
                         t.right / t.pageWidth};
    const float vs[4] = {t.top / t.pageHeight, (t.top + textureV) / t.pageHeight,
                         (t.bottom - textureV) / t.pageHeight, t.bottom / t.pageHeight};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const Vec a = p[row][column], b = p[row][column + 1], c = p[row + 1][column + 1],
                      d = p[row + 1][column];
            const float positions[8] = {a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y};
            const float uv[8] = {us[column], vs[row],     us[column + 1], vs[row],
                                 us[column + 1], vs[row + 1], us[column], vs[row + 1]};
            rendererDrawQuad(r, t.texture, positions, uv, colour, e.blendMode);
        }
    }
}

// The whole frame of the texture into the quad.
void drawFrameQuad(Renderer& r, const PictureFrame& t, const float quad[8], SDL_Color colour, int blend) {
    // The corner order matches the quad's top-left, top-right, bottom-right, bottom-left.
    const float uv[8] = {t.u0, t.v0, t.u1, t.v0, t.u1, t.v1, t.u0, t.v1};
    rendererDrawQuad(r, t.texture, quad, uv, colour, blend);
}

void drawPicture(Renderer& r, const Scene& scene, const Element& e, const float quad[8], SDL_Color colour) {
    const MImageAsset* image = elementImage(e);
    PictureFrame t;
    // The frame is picked from the rounded element time. Nothing is drawn when there is no image
    // or the texture is not ready.
    if (!image || !pictureFrame(*image, roundToInt64(e.time), t)) return;
    const ElementDefinition* d = e.definition;
    // The checks run in a fixed priority: wave along x, then along y, then nine cells, then the
    // plain quad. Waves need at least 2 strips.
    if (d && d->waveStripsX >= 2) return drawWaveStrips(r, scene, e, quad, t, colour, true);
    if (d && d->waveStripsY >= 2) return drawWaveStrips(r, scene, e, quad, t, colour, false);
    if (e.xstretch != 0) return drawNineCells(r, e, quad, t, colour);
    drawFrameQuad(r, t, quad, colour, e.blendMode);
}

void drawText(SceneDrawer& drawer, const Element& e, float drawAlpha) {
    const ElementTextHooks& hooks = drawer.text;
    // Both measure and draw hooks are required; fontExists is optional.
    if (!hooks.measure || !hooks.draw) return;
    if (hooks.fontExists && !hooks.fontExists(e.font)) return;
    elementText(drawer, e, drawer.textScratch);
    if (drawer.textScratch.empty()) return;
    const char* text = drawer.textScratch.c_str();

    const float x = e.absX + numberProperty(e, nm::text_offset_x);
    const float y = e.absY + numberProperty(e, nm::text_offset_y);
    const bool tinted = e.flags & kElementTinted;
    float rgb[3];
    for (int i = 0; i < 3; ++i) rgb[i] = e.textColour[i] / 255.0f * (tinted ? e.tint[i] / 255.0f : 1.0f);
    const Uint8 alpha = channel(drawAlpha);
    const SDL_Color colour{channel(rgb[0]), channel(rgb[1]), channel(rgb[2]), alpha};
    SDL_Color outline{0, 0, 0, alpha};
    // The outline is black, or half the text colour for the click target.
    if (&e == drawer.clickTarget) outline = {channel(rgb[0] / 2), channel(rgb[1] / 2), channel(rgb[2] / 2), alpha};

    const int chars = roundToInt(e.charsCount);
    // A count of 0 or below is passed on as -1.
    const int charsShown = chars > 0 ? chars : -1;
    const float fontHeight = numberProperty(e, nm::font_height);
    // Font heights below 1 become 0.
    const float lineHeight = fontHeight >= 1 ? fontHeight : 0.0f;
    float scaleX = drawer.settings.fontScaling ? e.absSx : 1.0f;
    float scaleY = drawer.settings.fontScaling ? e.absSy : 1.0f;
    scaleX *= drawer.settings.globalFontScaling;
    scaleY *= drawer.settings.globalFontScaling;

    float tw = 0, th = 0;
    hooks.measure(e.font, text, e.absW, lineHeight, scaleX, scaleY, tw, th);

    TextBox box;
    TextLineAlign align = TextLineLeft;
    // The units digit picks horizontal alignment and the tens digit picks vertical. Example: 32
    // gives box.x = x − tw/2 and box.y = y + (1 − anchorY) × absH − th.
    switch (e.alignment % 10) {
        case 2:
            box.x = x - tw / 2;
            box.width = tw;
            align = TextLineCentre;
            break;
        case 3:
            box.x = x - e.anchorX * e.absW;
            box.width = e.absW;
            align = TextLineRight;
            break;
        default:
            box.x = x - e.anchorX * e.absW;
            box.width = e.absW;
            break;
    }
    switch (e.alignment / 10 % 10) {
        case 1: box.y = y - e.anchorY * e.absH; break;
        case 2: box.y = y - th / 2; break;
        case 3: box.y = y + (1 - e.anchorY) * e.absH - th; break;
        default: box.y = y; break;
    }
    box.height = th;

    Renderer& r = *drawer.renderer;
    if (e.flags & kElementOutline) {
        // The outline is four copies offset one pixel diagonally, drawn before the text so that
        // the text covers them.
        static constexpr float kShifts[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
        for (const auto& shift : kShifts) {
            TextBox shifted = box;
            shifted.x += shift[0];
            shifted.y += shift[1];
            hooks.draw(r, e.font, text, shifted, outline, align, charsShown, lineHeight, scaleX, scaleY);
        }
    }
    hooks.draw(r, e.font, text, box, colour, align, charsShown, lineHeight, scaleX, scaleY);
}

void drawElement(SceneDrawer& drawer, SceneRegistry& registry, const Scene& scene, Element& e) {
    // An effectiveAlpha of 1024 is fully opaque. Example: 512 with a scene alpha of 0.5 gives
    // 0.25.
    const float drawAlpha = e.effectiveAlpha / 1024.0f * scene.sceneAlpha;
    if (drawThroughScript(registry, e, drawAlpha)) return;
    Renderer& r = *drawer.renderer;
    const ElementDefinition* d = e.definition;
    // Emitters are drawn before the alpha cut-off and are given only the scene alpha.
    if ((d && d->particleSystem) || e.emitter) {
        if (drawer.media.drawEmitter) drawer.media.drawEmitter(r, e, scene.sceneAlpha);
        return;
    }
    if (drawAlpha < 0.001f) return;

    const bool tinted = e.flags & kElementTinted;
    float rgb[3];
    // The colour values are fractions from 0 to 1, multiplied by the tint when the element is
    // tinted.
    for (int i = 0; i < 3; ++i) rgb[i] = e.values[ValueRed + i] * (tinted ? e.tint[i] / 255.0f : 1.0f);
    const SDL_Color colour{channel(rgb[0]), channel(rgb[1]), channel(rgb[2]), channel(drawAlpha)};
    float quad[8];
    elementQuad(e, quad);
    if (d && d->video) {
        if (drawer.media.drawVideo) drawer.media.drawVideo(r, e, quad, colour, e.blendMode);
    } else if (d && d->skeleton) {
        if (drawer.media.drawSkeleton) drawer.media.drawSkeleton(r, e, colour);
    } else {
        drawPicture(r, scene, e, quad, colour);
    }
    // Text is drawn after any video, skeleton or picture.
    drawText(drawer, e, drawAlpha);
}

void appendTextValue(const Value& v, std::string& out) {
    // Values of any other kind append nothing.
    if (v.isText() && v.atom) out.append(v.atom->view());
    else if (v.isNumber()) appendNumber(v.number, out);
}

}  // namespace

bool pictureFrame(const MImageAsset& image, int64_t ticks, PictureFrame& out) {
    // Atlas images draw from their page, offset by their region.
    const MImageAsset& page = image.atlasPage ? *image.atlasPage : image;
    if (!page.image.texture || page.image.width <= 0 || page.image.height <= 0) return false;
    out.texture = page.image.texture;
    out.pageWidth = static_cast<float>(page.image.width);
    out.pageHeight = static_cast<float>(page.image.height);
    out.imageWidth = static_cast<float>(image.width());
    out.imageHeight = static_cast<float>(image.height());
    const float offsetX = image.atlasPage ? static_cast<float>(image.regionX) : 0.0f;
    const float offsetY = image.atlasPage ? static_cast<float>(image.regionY) : 0.0f;
    // Example: a region at x 64 on a 256-wide page with frame x from 0 to 32 gives u0 0.25 and u1
    // 0.375.
    const FrameRectangle frame = frameRectangle(image, ticks);
    out.left = offsetX + frame.x[0];
    out.top = offsetY + frame.y[0];
    out.right = offsetX + frame.x[2];
    out.bottom = offsetY + frame.y[2];
    out.u0 = out.left / out.pageWidth;
    out.u1 = out.right / out.pageWidth;
    out.v0 = out.top / out.pageHeight;
    out.v1 = out.bottom / out.pageHeight;
    return true;
}
const Scene& drawingScene(SceneRegistry& registry
, const Scene& scene, const Element& e) {
    // cameraScene counts registry scenes from 1; 0 or an out-of-range value falls back to e's own
    // scene, then to the scene being drawn.
    if (e.cameraScene > 0 && static_cast<size_t>(e.cameraScene - 1) < registry.size())
        return registry.at(e.cameraScene - 1);
    return e.scene ? *e.scene : scene;
}

// Always a plain frame quad with the given blend; it does not take the wave or nine-cell paths.
void drawElementPicture(Renderer& r, const Element& e, const float quad[8], SDL_Color colour, int blend) {
    const MImageAsset* image = elementImage(e);
    PictureFrame t;
    if (!image || !pictureFrame(*image, roundToInt64(e.time), t)) return;
    drawFrameQuad(r, t, quad, colour, blend);
}

bool isOccluder(const SceneRegistry& registry, const Element& e) {
    // Only fully opaque, unrotated, normally blended, screen-covering elements qualify.
    if (!e.visible() || e.effectiveAlpha < 1024 || roundToInt(e.absAngle) != 0 || e.blendMode != 0) return false;
    if (!coversScreen(registry, e)) return false;
    // Beyond that, only the "clipping" element, the black or white solid, or a video without
    // stacked alpha count; plain images may be transparent.
    if (e.name == clippingName() || showsEngineImage(registry, e)) return true;
    const MAsset* video = e.definition ? e.definition->video : nullptr;
    return video && !isStackedAlphaVideo(*video);
}

void setSceneAlphaAndBlackness(SceneRegistry& registry, Scene& scene, float alpha, float blackness) {
    scene.sceneAlpha = alpha;
    scene.blacknessAlpha = blackness;
    // -1 means draw everything; the scan runs only when the scene is fully opaque.
    scene.firstToDraw = -1;
    if (alpha < 1) return;
    const size_t count = std::min(scene.elements.size(), static_cast<size_t>(kMaxSceneElements));
    for (size_t i = 0; i < count; ++i) {
        const Element* e = scene.elements[i];
        if (e && isOccluder(registry, *e)) {
            // The lowest index wins because higher indices are drawn first and lie behind it.
            scene.firstToDraw = static_cast<int32_t>(i);
            return;
        }
    }
}

void elementText(const SceneDrawer& drawer, const Element& e, std::string& out) {
    out.clear();
    const Atom* localized = nullptr;
    if (const Value* key = e.property(nm::text_key))
        if (key->isText() && key->atom && key->atom->length > 0 && drawer.localization)
            localized = drawer.localization->text(key->atom);
    const Value* text = e.property(nm::text);
    const ArrayRecord* lines = text ? objectOfKind<ArrayRecord>(*text, KindArray) : nullptr;
    const bool hasText = text && (text->isText() || text->isNumber() || lines);
    // With the merge setting, the localized text and the text are joined with no separator;
    // "Score: " and 42 give "Score: 42". Without it, the text property wins.
    if (localized && (!hasText || drawer.settings.mergeTextKeyAndText)) out.append(localized->view());
    if (!hasText) return;
    if (!lines) {
        appendTextValue(*text, out);
    } else {
        // Lines are joined with CRLF, appending stops once the cap is reached, and the final
        // resize trims any overshoot.
        for (int32_t i = 0; i < lines->count() && out.size() < kMaxElementTextBytes; ++i) {
            if (i > 0) out += "\r\n";
            appendTextValue(lines->items[static_cast<size_t>(i)], out);
        }
    }
    if (out.size() > kMaxElementTextBytes) out.resize(kMaxElementTextBytes);
}

void drawScene(SceneDrawer& drawer, SceneRegistry& registry, Scene& scene) {
    if (!drawer.renderer) return;
    Renderer& r = *drawer.renderer;
    const CameraTransform* savedCamera = r.camera;
    if (scene.blacknessAlpha > 0) {
        // The camera is cleared so that the fill covers the screen in screen coordinates.
        r.camera = nullptr;
        rendererFillRect(r, 0, 0, registry.screenWidth, registry.screenHeight,
                         {0, 0, 0, channel(scene.blacknessAlpha)});
    }

    const int32_t count = static_cast<int32_t>(std::min(scene.elements.size(), static_cast<size_t>(kMaxSceneElements)));
    // An unset or out-of-range firstToDraw starts from the last element.
    const int32_t first = scene.firstToDraw >= 0 && scene.firstToDraw < count ? scene.firstToDraw : count - 1;
    const Scene* cameraScene = nullptr;
    const Element* clipElement = nullptr;
    for (int32_t i = first; i >= 0; --i) {
        // A script renderer may have shortened the list.
        if (static_cast<size_t>(i) >= scene.elements.size()) continue;
        Element* e = scene.elements[static_cast<size_t>(i)];
        if (!e || !e->visible()) continue;
        const Scene& viewScene = drawingScene(registry, scene, *e);
        if (&viewScene != cameraScene) {
            drawer.camera = cameraTransformOf(viewScene.sceneCamera);
            r.camera = &drawer.camera;
            cameraScene = &viewScene;
        }
        const Element* clip = e->cropElement;
        // Without a crop element, an element with a crop offset above 0.001 clips to its own quad.
        if (!clip && (std::fabs(numberProperty(*e, nm::crop_offset_x)) > 0.001f ||
                      std::fabs(numberProperty(*e, nm::crop_offset_y)) > 0.001f))
            clip = e;
        if (clip != clipElement) {
            if (clip) setClip(drawer, registry, *e, *clip);
            else rendererClearClipRect(r);
            clipElement = clip;
        }
        drawElement(drawer, registry, scene, *e);
    }
    // The renderer's clip is cleared so that later drawing is not clipped.
    if (clipElement) rendererClearClipRect(r);

    if (drawer.media.drawFreeParticles) {
        // Free particles use the scene's own camera rather than that of the last element drawn.
        drawer.camera = cameraTransformOf(scene.sceneCamera);
        r.camera = &drawer.camera;
        drawer.media.drawFreeParticles(r, scene);
    }
    rendererFlush(r);
    r.camera = savedCamera;
}

}  // namespace mengine
